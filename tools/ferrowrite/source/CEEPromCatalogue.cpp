/*
 * Owns the device type catalogue loaded from a file and handles saving it. Write asks before
 * writing over a file that loaded with problems, reports a failed write, and returns whether it
 * wrote, declined or failed. Save keeps m_bModified and m_eLastSave in step with that outcome.
 * MayEnd asks whether to quit without the changes when saving did not succeed, and EndUnasked
 * gives up unsaved changes without asking. ReportProblems logs and shows either a refusal or the
 * list of load problems.
 */
#include "CEEPromCatalogue.h"

#include <libintl.h>

#include <string>

#include "BatchExitStatus.h"
#include "CEEPromBuiltinTypes.h"
#include "FXMessageBoxEx.h"
#include "OrvStrings.h"

namespace
{
// The box's lines do not wrap: a long text would make it wider than the screen.
constexpr size_t kBoxLineWidth = 90;
} // namespace

// The file is read as soon as the catalogue is made.
CEEPromCatalogue::CEEPromCatalogue(const char* fileName) : m_oTypes(fileName)
{
    m_oTypes.Load();
}

CEEPromTypes& CEEPromCatalogue::GetTypes()
{
    // The built-in types are filled in on every call before the types are handed out.
    FillBuiltinEEPromTypes(m_oTypes);
    return m_oTypes;
}

bool CEEPromCatalogue::Save(FX::FXWindow* owner)
{
    // A signal may have settled the changes while a box of an earlier save was up.
    if (!m_bModified)
        return true;
    // m_eLastSave lets MayEnd word its question by whether the user declined or the write failed.
    m_eLastSave = Write(m_oTypes, owner);
    if (m_eLastSave == Outcome::written)
        m_bModified = false;
    // True when written. After a decline or a failure the result is false and the changes stay
    // pending.
    return !m_bModified;
}

CEEPromCatalogue::Outcome CEEPromCatalogue::Write(CEEPromTypes& types, FX::FXWindow* owner)
{
    if (!types.GetLoadProblems().empty())
    {
        // What a save does to such a file: the list exchange replaces the records from
        // Device1 on and keeps every other line, cut at a zero byte.
        const std::string question = SubstituteText(
            gettext("The device definitions file <%s> is damaged.\nIf it is written, its type records are replaced by "
                    "the device definitions shown: a record that did not read as it stands is written as shown, with "
                    "default values in the fields that could not be read, and a record after a gap in the numbers "
                    "can be written over. Other lines are kept, but not what follows a zero byte.\nWrite the device "
                    "definitions shown over it?"),
            {types.GetFileName()});
        // With no owner window no question can be asked, so a damaged file is not written over.
        // The refusal is still logged.
        if (owner == nullptr ||
            FXMessageBoxEx::question(owner, FX::MBOX_YES_NO, gettext("EEProm warning"),
                                     WrapLines(question, kBoxLineWidth).c_str()) != FX::MBOX_CLICKED_YES)
        {
            ReportWarning(SubstituteText(gettext("The device definitions file <%s> is damaged and was not written."),
                                         {types.GetFileName()}));
            return Outcome::declined;
        }
        // Once the user agrees, the problems are forgotten, so the next save does not ask again.
        types.ForgetLoadProblems();
    }
    // A non-zero result from the types' Save counts as written.
    if (types.Save() != 0)
        return Outcome::written;
    const std::string text =
        SubstituteText(gettext("File <%s> could not be saved: %s"), {types.GetFileName(), types.GetSaveProblem()});
    ReportError(text);
    if (owner != nullptr)
        FXMessageBoxEx::error(owner, FX::MBOX_OK, gettext("File-Error"), text.c_str());
    return Outcome::failed;
}

void CEEPromCatalogue::ReportProblems(const CEEPromTypes& types, FX::FXWindow* owner)
{
    // A refusal is shown on its own, and the load problems are then not listed.
    if (const auto& refusal = types.GetRefusal())
    {
        const std::string text = refusal->Text(true);
        ReportWarning(text);
        if (owner != nullptr)
            FXMessageBoxEx::warning(owner, FX::MBOX_OK, gettext("EEProm warning"),
                                    WrapLines(text, kBoxLineWidth).c_str());
        return;
    }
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
    // Each listed problem goes both to the log and into the box. Example: with 13 problems, 10 are
    // listed and the text ends with "... and 3 more."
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
    if (owner != nullptr)
        FXMessageBoxEx::warning(owner, FX::MBOX_OK, gettext("EEProm warning"), WrapLines(text, kBoxLineWidth).c_str());
}

bool CEEPromCatalogue::MayEnd(FX::FXWindow* owner)
{
    if (Save(owner))
        return true;
    const std::string question = SubstituteText(
        m_eLastSave == Outcome::declined
            ? gettext("You chose not to write the changes to the device definitions over the damaged file <%s>.\n"
                      "Quit without saving them?")
            : gettext("The changes to the device definitions could not be written to <%s>.\nQuit without saving "
                      "them?"),
        {m_oTypes.GetFileName()});
    // Yes discards the changes. No keeps them pending and makes the result false, so the caller
    // does not end.
    const bool end = FXMessageBoxEx::question(owner, FX::MBOX_YES_NO, gettext("EEProm warning"),
                                              WrapLines(question, kBoxLineWidth).c_str()) == FX::MBOX_CLICKED_YES;
    // Rechecked after the question, as the changes may have been settled while the box was up.
    if (end && m_bModified)
        Discard();
    return !m_bModified;
}

void CEEPromCatalogue::EndUnasked()
{
    // The changes are given up with a warning only when the two-argument save does not succeed.
    // Either way, the catalogue ends unmodified.
    if (m_bModified && !Save(m_oTypes, nullptr))
        Discard();
    m_bModified = false;
}

void CEEPromCatalogue::Discard()
{
    ReportWarning(gettext("The changes to the device definitions were not saved."));
    m_bModified = false;
}
