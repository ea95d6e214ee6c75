#include "CEEPromCatalogue.h"

#include <libintl.h>

#include <string>

#include "BatchExitStatus.h"
#include "CEEPromBuiltinTypes.h"
#include "FXMessageBoxEx.h"
#include "OrvStrings.h"

CEEPromCatalogue::CEEPromCatalogue(const char* fileName) : m_oTypes(fileName)
{
    m_oTypes.Load();
}

CEEPromTypes& CEEPromCatalogue::GetTypes()
{
    FillBuiltinEEPromTypes(m_oTypes);
    return m_oTypes;
}

bool CEEPromCatalogue::Save(FX::FXWindow* owner)
{
    // A signal may have settled the changes while a box of an earlier save was up.
    if (!m_bModified)
        return true;
    const bool saved = Save(m_oTypes, owner);
    if (saved)
        m_bModified = false;
    return saved;
}

bool CEEPromCatalogue::Save(CEEPromTypes& types, FX::FXWindow* owner)
{
    if (!types.GetLoadProblems().empty())
    {
        const std::string question = SubstituteText(
            gettext("The device definitions file <%s> is damaged:\nrecords that could not be read are lost when "
                    "it is written.\nWrite the device definitions shown over it?"),
            {types.GetFileName()});
        if (owner == nullptr || FXMessageBoxEx::question(owner, FX::MBOX_YES_NO, gettext("EEProm warning"),
                                                         question.c_str()) != FX::MBOX_CLICKED_YES)
        {
            ReportWarning(SubstituteText(gettext("The device definitions file <%s> is damaged and was not written."),
                                         {types.GetFileName()}));
            return false;
        }
        types.ForgetLoadProblems();
    }
    if (types.Save() != 0)
        return true;
    const std::string text = SubstituteText(gettext("File <%s> could not be saved."), {types.GetFileName()});
    ReportError(text);
    if (owner != nullptr)
        FXMessageBoxEx::error(owner, FX::MBOX_OK, gettext("File-Error"), text.c_str());
    return false;
}

void CEEPromCatalogue::ReportProblems(const CEEPromTypes& types, FX::FXWindow* owner)
{
    const auto& problems = types.GetLoadProblems();
    if (problems.empty())
        return;
    std::string text = SubstituteText(gettext("The device definitions file <%s> is damaged.\nIt is kept as it is "
                                              "and is not written over unless you agree."),
                                      {types.GetFileName()});
    ReportWarning(text);
    text += "\n";
    // A file of many damaged records would give a box taller than any screen.
    constexpr size_t kShownProblems = 10;
    for (size_t i = 0; i < problems.size() && i < kShownProblems; ++i)
    {
        ReportWarning(problems[i].Text(true));
        text += "\n" + problems[i].Text(true);
    }
    if (problems.size() > kShownProblems)
    {
        const std::string more =
            SubstituteText(gettext("... and %s more."), {std::to_string(problems.size() - kShownProblems)});
        ReportWarning(more);
        text += "\n" + more;
    }
    // The box's lines do not wrap: a long problem would make it wider than the screen.
    constexpr size_t kBoxLineWidth = 90;
    if (owner != nullptr)
        FXMessageBoxEx::warning(owner, FX::MBOX_OK, gettext("EEProm warning"), WrapLines(text, kBoxLineWidth).c_str());
}

bool CEEPromCatalogue::MayEnd(FX::FXWindow* owner)
{
    if (Save(owner) || !m_bModified)
        return true;
    const std::string question =
        SubstituteText(gettext("The changes to the device definitions could not be written to <%s>.\nQuit without "
                               "saving them?"),
                       {m_oTypes.GetFileName()});
    const bool end = FXMessageBoxEx::question(owner, FX::MBOX_YES_NO, gettext("EEProm warning"), question.c_str()) ==
                     FX::MBOX_CLICKED_YES;
    if (end && m_bModified)
        Discard();
    return !m_bModified;
}

void CEEPromCatalogue::EndUnasked()
{
    if (m_bModified && !Save(m_oTypes, nullptr))
        Discard();
    m_bModified = false;
}

void CEEPromCatalogue::Discard()
{
    ReportWarning(gettext("The changes to the device definitions were not saved."));
    m_bModified = false;
}
