#include "CHexfileWindow.h"

#include <libintl.h>

#include <algorithm>
#include <chrono>

#include "CCharsetConverter.h"
#include "CDlgEditByte.h"
#include "CDlgOptimizeHexfile.h"
#include "CFixedFileDialog.h"
#include "CHexDumpText.h"
#include "CHexOptimizer.h"
#include "CHexfile.h"
#include "CProgrammerWindow.h"
#include "CSaveWaitDialog.h"
#include "HexFilePatterns.h"
#include "IProgressDialog.h"
#include "CSpiApp.h"
#include "FXMessageBoxEx.h"
#include "OrvStrings.h"

using namespace FX;

FXDEFMAP(CHexfileWindow)
CHexfileWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE, CHexfileWindow::OnCmdClose),
    FXMAPFUNC(SEL_COMMAND, FXMDIChild::ID_MDI_MENUCLOSE, CHexfileWindow::OnCmdClose),
    FXMAPFUNC(SEL_COMMAND, CHexfileWindow::ID_WRITE_DATA, CHexfileWindow::OnCmdWrite),
    FXMAPFUNC(SEL_COMMAND, CHexfileWindow::ID_VERIFY_DATA, CHexfileWindow::OnCmdVerify),
    FXMAPFUNC(SEL_COMMAND, CHexfileWindow::ID_INFO, CHexfileWindow::OnCmdInfo),
    FXMAPFUNC(SEL_COMMAND, CHexfileWindow::ID_EDIT_BYTE, CHexfileWindow::OnCmdEditByte),
    FXMAPFUNC(SEL_COMMAND, CHexfileWindow::ID_SAVE_AS, CHexfileWindow::OnCmdSaveAs),
    FXMAPFUNC(SEL_TIMEOUT, CHexfileWindow::ID_TIMEOUT_LOAD, CHexfileWindow::OnTimeoutLoad),
    FXMAPFUNC(SEL_COMMAND, CHexfileWindow::ID_OPTIMIZE, CHexfileWindow::OnCmdOptimize),
    FXMAPFUNCS(SEL_UPDATE, CHexfileWindow::ID_WRITE_DATA, CHexfileWindow::ID_SAVE_AS, CHexfileWindow::OnUpdEnable),
    FXMAPFUNC(SEL_UPDATE, CHexfileWindow::ID_OPTIMIZE, CHexfileWindow::OnUpdEnable),
};

FXIMPLEMENT(CHexfileWindow, FXMDIChild, CHexfileWindowMap, ARRAYNUMBER(CHexfileWindowMap))

namespace
{
// The first slice shows a screenful at once and more than most images hold.
constexpr int64_t kFirstSliceLines = 16000;
constexpr FXuint kFirstDelayMs = 100;
// The later slices are sized to take about kSliceBudgetMs each, so that menus stay
// responsive; the widget's cost per line is not constant, so the size follows
// the time measured, within these bounds.
constexpr double kSliceBudgetMs = 30.0;
constexpr int64_t kMinSliceLines = 1000;
constexpr int64_t kMaxSliceLines = 64000;
constexpr FXuint kSliceDelayMs = 5;

// Enough of a selection for the edit dialog's label, which shows a short piece.
constexpr FXint kSelectionTaken = 256;

// Before the name in the title of an image that is in no file as shown.
constexpr const char* kUnsavedMark = "*";
} // namespace

CHexfileWindow::CHexfileWindow(CHexfile* model, FXMDIClient* client, FXIcon* icon, FXPopup* menu)
    : FXMDIChild(client, gettext("<unsaved data>"), icon, menu, 0, 20, 20, 750, 400), m_pApp(&CSpiApp::Of(client)),
      m_pHexfile(model), m_pClient(client), m_pIcon(icon), m_pWindowMenu(menu)
{
    auto* frame = new FXHorizontalFrame(this, FRAME_SUNKEN | LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0);
    // No target: the text's focus messages would come back to this window, which
    // hands the focus down to the text again, without end.
    m_pText = new FXText(frame, nullptr, 0, TEXT_READONLY | LAYOUT_FILL_X | LAYOUT_FILL_Y);
    if (m_pHexfile)
        StartDump();
}

CHexfileWindow::~CHexfileWindow()
{
    // However the window goes, no slice may arrive for it afterwards.
    getApp()->removeTimeout(this, ID_TIMEOUT_LOAD);
}

void CHexfileWindow::setFont(FXFont* font)
{
    m_pFont = font;
    if (font)
        m_pText->setFont(font);
}

void CHexfileWindow::StartDump()
{
    getApp()->removeTimeout(this, ID_TIMEOUT_LOAD);
    m_poDump = std::make_unique<CHexDumpText>(*m_pHexfile, m_pApp->GetBytesPerLine());
    std::string text;
    m_poDump->Append(text, kFirstSliceLines);
    // The whole text is set once: later slices append at the end, which leaves the
    // cursor at the top and keeps each append's cost to its own lines.
    m_pText->setText(text.data(), static_cast<FXint>(text.size()));
    m_bLoading = !m_poDump->IsComplete();
    m_iSliceLines = kMinSliceLines;
    if (m_bLoading)
        getApp()->addTimeout(this, ID_TIMEOUT_LOAD, kFirstDelayMs);
    UpdateTitle();
}

double CHexfileWindow::AppendSlice(int64_t lines)
{
    const auto start = std::chrono::steady_clock::now();
    std::string slice;
    slice.reserve(static_cast<size_t>(lines * m_poDump->GetLineLength()));
    m_poDump->Append(slice, lines);
    m_pText->appendText(slice.data(), static_cast<FXint>(slice.size()));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long CHexfileWindow::OnTimeoutLoad(FXObject*, FXSelector, void*)
{
    if (!m_bLoading)
        return 1;
    const double elapsedMs = std::max(AppendSlice(m_iSliceLines), 1.0);
    // Grow at most twice per slice, so that one slow measurement cannot make a
    // slice that blocks the window for long.
    const auto scaled = static_cast<int64_t>(static_cast<double>(m_iSliceLines) * kSliceBudgetMs / elapsedMs);
    m_iSliceLines = std::clamp(std::min(scaled, 2 * m_iSliceLines), kMinSliceLines, kMaxSliceLines);
    if (m_poDump->IsComplete())
    {
        m_bLoading = false;
        UpdateTitle();
    }
    else
    {
        getApp()->addTimeout(this, ID_TIMEOUT_LOAD, kSliceDelayMs);
    }
    return 1;
}

void CHexfileWindow::UpdateTitle()
{
    const std::string& name = m_pHexfile->GetFileName();
    std::string title =
        name.empty() ? gettext("<unsaved data>") : CCharsetConverter::Instance().ShownName(name.c_str());
    if (m_bUnsaved)
        title = kUnsavedMark + title;
    if (m_bLoading)
        title += gettext(" Loading in progress");
    setTitle(title.c_str());
}

void CHexfileWindow::MarkUnsaved()
{
    m_bUnsaved = true;
    if (m_pHexfile)
        UpdateTitle();
}

bool CHexfileWindow::MayClose()
{
    if (!m_bUnsaved || !m_pHexfile)
        return true;
    // The user sees which image the question is about.
    m_pClient->setActiveChild(this, true);
    const std::string question =
        SubstituteText(gettext("The hex data <%s> have not been saved.\nSave them before the window closes?"),
                       {CCharsetConverter::Instance().ShownName(m_pHexfile->GetFileName().c_str())});
    switch (FXMessageBoxEx::saveDiscardCancel(this, gettext("Unsaved data"), question.c_str()))
    {
    case MBOX_CLICKED_SAVE:
        return SaveAs();
    case MBOX_CLICKED_NO:
        return true;
    default:
        // Cancel, the box's close, or a signal that ended every loop.
        return false;
    }
}

long CHexfileWindow::OnCmdClose(FXObject* sender, FXSelector selector, void* data)
{
    if (m_bLoading)
    {
        FXMessageBoxEx::information(this, MBOX_OK, gettext("Window can't close"),
                                    gettext("Loading of hexfile in progress!"));
        return 1;
    }
    if (!MayClose())
        return 1;
    return FXMDIChild::onCmdClose(sender, selector, data);
}

long CHexfileWindow::OnCmdInfo(FXObject*, FXSelector, void*)
{
    if (m_pHexfile)
        FXMessageBoxEx::information(this, MBOX_OK, gettext("Hex data info"), m_pHexfile->GetInfo().c_str());
    return 1;
}

long CHexfileWindow::OnCmdSaveAs(FXObject*, FXSelector, void*)
{
    SaveAs();
    return 1;
}

bool CHexfileWindow::SaveAs()
{
    if (!m_pHexfile)
        return false;
    CFixedFileDialog dialog(this, gettext("Save hex data as"));
    dialog.setSelectMode(SELECTFILE_ANY);
    dialog.setPatternList(SavePatterns().c_str());
    dialog.setMatchMode(FILEMATCH_FILE_NAME | FILEMATCH_NOESCAPE | FILEMATCH_CASEFOLD);
    dialog.setCurrentPattern(m_iSavePattern);
    dialog.setIcon(m_pApp->GetIcon(AppIcon::SmallWindow));
    if (!dialog.execute(PLACEMENT_CURSOR))
        return false;
    m_iSavePattern = dialog.getCurrentPattern();
    const int format = SavePatternFormat(m_iSavePattern);
    // The path goes to the file system as the dialog gives it: the platform's own
    // UTF-8, never cut short by a conversion.
    const int result = CSaveWaitDialog::Save(this, *m_pHexfile, dialog.getFilename().text(), format);
    if (result != CHexfile::resultOk)
    {
        if (result != CHexfile::resultCancelled)
            FXMessageBoxEx::error(this, MBOX_OK, gettext("File-Error"), m_pHexfile->GetErrorText().c_str());
        return false;
    }
    m_bUnsaved = false;
    UpdateTitle();
    return true;
}

long CHexfileWindow::OnUpdEnable(FXObject* sender, FXSelector, void*)
{
    sender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
    return 1;
}

void CHexfileWindow::RunProgrammer(ProgrammerMode mode)
{
    if (!m_pHexfile)
        return;
    CProgrammerWindow dialog(this, m_pHexfile.get(), mode);
    dialog.execute(PLACEMENT_OWNER);
}

long CHexfileWindow::OnCmdWrite(FXObject*, FXSelector, void*)
{
    RunProgrammer(PROGRAMMER_MODE_WRITE);
    return 1;
}

long CHexfileWindow::OnCmdVerify(FXObject*, FXSelector, void*)
{
    RunProgrammer(PROGRAMMER_MODE_VERIFY);
    return 1;
}

long CHexfileWindow::OnCmdEditByte(FXObject*, FXSelector, void*)
{
    if (!m_pHexfile)
        return 1;
    CAppSettings& settings = m_pApp->GetSettings();
    const FXint selStart = m_pText->getSelStartPos();
    const FXint selEnd = m_pText->getSelEndPos();
    FXString selection;
    if (selEnd > selStart)
        m_pText->extractText(selection, selStart, std::min(selEnd - selStart, kSelectionTaken));
    CDlgEditByte dialog(this, *m_pHexfile, static_cast<FXuint>(settings.LoadNumber(Setting::LastEditOffset)), selection,
                        selStart, selEnd);
    if (!dialog.execute(PLACEMENT_OWNER))
        return 1;
    settings.SetNumber(Setting::LastEditOffset, dialog.GetOffset());
    const size_t blocks = m_pHexfile->GetBlocks().size();
    const int64_t minAddress = m_pHexfile->GetMinAddress();
    const int64_t maxAddress = m_pHexfile->GetMaxAddress();
    const FXuchar before = m_pHexfile->GetByte(dialog.GetOffset());
    const auto sizeBefore = m_pHexfile->GetTotalSize();
    m_pHexfile->SetByte(dialog.GetOffset(), dialog.GetValue());
    ShowEditedByte(dialog.GetOffset(), blocks, minAddress, maxAddress);
    // A byte accepted as it was changes nothing; one put into a gap adds to the image.
    if (before != dialog.GetValue() || m_pHexfile->GetTotalSize() != sizeBefore)
        MarkUnsaved();
    return 1;
}

void CHexfileWindow::ShowEditedByte(int64_t address, size_t blocksBefore, int64_t minBefore, int64_t maxBefore)
{
    int64_t position = 0;
    int64_t lineAddress = 0;
    const bool shown = m_poDump->FindLine(address, position, lineAddress);
    const bool added = m_pHexfile->GetBlocks().size() != blocksBefore;
    // A new block outside the lines written so far is not in the dump's plan.
    if (m_pHexfile->GetMinAddress() != minBefore || m_pHexfile->GetMaxAddress() != maxBefore ||
        (added && (m_bLoading || !shown)))
    {
        StartDump();
        return;
    }
    if (!shown)
        return;
    const int bytesPerLine = m_poDump->GetBytesPerLine();
    const std::string line = CHexDumpText::Dump(*m_pHexfile, bytesPerLine, lineAddress, lineAddress + bytesPerLine - 1);
    m_pText->replaceText(static_cast<FXint>(position), static_cast<FXint>(line.size()), line.data(),
                         static_cast<FXint>(line.size()));
}

long CHexfileWindow::OnCmdOptimize(FXObject*, FXSelector, void*)
{
    if (!m_pHexfile)
        return 1;
    CDlgOptimizeHexfile dialog(this, static_cast<uint32_t>(m_pHexfile->GetMaxAddress()));
    if (!dialog.execute(PLACEMENT_CURSOR))
        return 1;
    std::unique_ptr<CHexfile> optimized =
        dialog.IsCutValue() ? CHexOptimizer::CutValue(*m_pHexfile, dialog.GetSearchValue(), dialog.GetMinLength())
                            : CHexOptimizer::CutRange(*m_pHexfile, dialog.GetStartAddress(), dialog.GetEndAddress());
    optimized->SetName("CHexfileWindow:m_pHexfile");
    optimized->SetFileName(CHexOptimizer::OptimizedName(m_pHexfile->GetFileName()).c_str());
    auto* window = new CHexfileWindow(optimized.release(), m_pClient, m_pIcon, m_pWindowMenu);
    window->MarkUnsaved();
    window->setFont(m_pFont);
    window->create();
    m_pClient->setActiveChild(window);
    return 1;
}
