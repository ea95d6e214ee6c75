/*
 * The batch mode's main window runs one programmer job given on the command line and turns its
 * result into the process's exit code. create installs the termination-signal handling, shows the
 * window unless none was asked for, and calls StartJob, which checks the cancel request and the
 * memory type, loads the image for a write or prepares the output for a read, and starts the
 * worker. The worker's progress calls go to the relay, which feeds the progress bar and status
 * label; Finished sends the end result over the message channel to OnFinished, which saves a read
 * image, reports and ends the event loop. Conclude reports a job that ends before it starts.
 */
#include "CMainBatchWindow.h"

#include "BatchExitStatus.h"
#include "CHexProgrammer.h"
#include "CHexfile.h"
#include "COrvTrace.h"
#include "CProgrammerInfo.h"
#include "CProgressRelay.h"
#include "CSpiApp.h"
#include "CTerminationSignals.h"
#include "FXMessageChannel.h"
#include "OrvPaths.h"
#include "OrvStandardOutput.h"
#include "OrvStrings.h"
#include "ProgrammerJob.h"

#include <fxkeys.h>
#include <libintl.h>

#include <sstream>

using namespace FX;

FXDEFMAP(CMainBatchWindow)
CMainBatchWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_ABOUT, CMainBatchWindow::OnCmdAbout),
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_HELP, CMainBatchWindow::OnCmdHelp),
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_CANCEL, CMainBatchWindow::OnCmdCancel),
    FXMAPFUNC(SEL_CLOSE, 0, CMainBatchWindow::OnClose),
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_FINISHED, CMainBatchWindow::OnFinished),
};

FXIMPLEMENT(CMainBatchWindow, FXMainWindow, CMainBatchWindowMap, ARRAYNUMBER(CMainBatchWindowMap))

namespace
{
const char kTitle[] = "Ferrowrite (Batch-Mode)";

// Maps the batch command to the panel's and engine's mode: a read and a clear keep their own, and
// every other command counts as a write.
ProgrammerMode PanelMode(int command)
{
    switch (command)
    {
    case BATCH_READ:
        return PROGRAMMER_MODE_READ;
    case BATCH_CLEAR:
        return PROGRAMMER_MODE_CLEAR;
    default:
        return PROGRAMMER_MODE_WRITE;
    }
}

// The job's result for a result of loading or saving its image: a cancel, and data beyond
// the memory, end the job as the engine ends it for them.
int JobResult(int hexfileResult)
{
    switch (hexfileResult)
    {
    case CHexfile::resultCancelled:
        return PROGRAMMER_CANCELLED;
    case CHexfile::resultBeyondLimit:
        return PROGRAMMER_OUT_OF_RANGE;
    default:
        // Other results, 0 among them, pass unchanged, so a caller tells by comparing JobResult(r)
        // with r whether the image's own report text still applies.
        return hexfileResult;
    }
}

void TraceGlobal(const char* text, const std::string& detail = {})
{
    COrvTrace& trace = GetGlobalTrace();
    // The line is built only when TRACE_DEBUG2 tracing is on, and the server that call returns is
    // handed back to Write.
    if (COrvTraceServer* server = trace.IsEnabled(TRACE_DEBUG2))
    {
        std::ostringstream line;
        line << text << detail << ORV_TRACE_LOCATION;
        trace.Write(TRACE_DEBUG2, line, server);
    }
}

} // namespace

CMainBatchWindow::CMainBatchWindow(CSpiApp* app)
    : FXMainWindow(app, kTitle, app->GetIcon(AppIcon::Window), app->GetIcon(AppIcon::SmallWindow), DECOR_ALL),
      m_pApp(app), m_poChannel(std::make_unique<FXMessageChannel>(app))
{
    m_poToolBarShell = std::make_unique<FXToolBarShell>(this, FRAME_RAISED);
    FXToolBar* toolBar = new FXToolBar(this, m_poToolBarShell.get(), LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
    const FXuint buttonStyle = BUTTON_TOOLBAR | FRAME_RAISED | ICON_ABOVE_TEXT;
    // FOX splits a button text at tabs into label, tooltip and status-bar help: these buttons show
    // icons only, and the cancel button's tooltip names its key.
    new FXButton(toolBar, gettext("\t\tAbout Ferrowrite."), app->GetIcon(AppIcon::About), this, ID_ABOUT, buttonStyle);
    new FXButton(toolBar, gettext("\t\tOnline Help of Ferrowrite."), app->GetIcon(AppIcon::Help), this, ID_HELP,
                 buttonStyle);
    new FXButton(toolBar, gettext("\tEsc\tCancel and quit."), app->GetIcon(AppIcon::Quit), this, ID_CANCEL,
                 buttonStyle);
    // Escape sends the same ID_CANCEL as the cancel button, so the job can be stopped from the
    // keyboard.
    getAccelTable()->addAccel(MKUINT(KEY_Escape, 0), this, FXSEL(SEL_COMMAND, ID_CANCEL));
    new FXStatusBar(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);

    FXVerticalFrame* frame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, DEFAULT_SPACING,
                                                 DEFAULT_SPACING, DEFAULT_SPACING, DEFAULT_SPACING, 10, 10);
    m_pProgrammerInfo = new CProgrammerInfo(frame, PanelMode(app->GetCommand()));
    m_pProgrammerInfo->ShowFileName(app->GetBatchFile().c_str());
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXVerticalFrame* progress = new FXVerticalFrame(frame, LAYOUT_FILL_X);
    m_pProgressBar = new FXProgressBar(
        progress, nullptr, 0, PROGRESSBAR_PERCENTAGE | FRAME_SUNKEN | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 20);
    // Bottom-justified: of a report of several lines the last, the result, stays visible.
    m_pStatusLabel = new FXLabel(progress, "", nullptr,
                                 JUSTIFY_LEFT | JUSTIFY_BOTTOM | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 30);
    // The relay hands the latest state to this lambda; its flags say whether the total or the text
    // changed, so the bar's total and the label are set only then, while the progress is set each
    // time.
    m_poRelay =
        std::make_unique<CProgressRelay>(app, *m_poChannel,
                                         [this](const CLatestProgress::State& state, bool newTotal, bool newText)
                                         {
                                             if (newTotal)
                                                 m_pProgressBar->setTotal(static_cast<FXuint>(state.total));
                                             m_pProgressBar->setProgress(static_cast<FXuint>(state.done));
                                             if (newText)
                                                 m_pStatusLabel->setText(state.text.c_str());
                                         });
}

CMainBatchWindow::~CMainBatchWindow()
{
    // The signal handling goes first, so no signal sends ID_CANCEL to a window that is being taken
    // apart.
    m_poSignals.reset();
    // The worker reports to this window: it must be gone first.
    DeleteThread();
    // The image goes only after the thread, which works on it until it ends.
    m_poHexfile.reset();
    m_poToolBarShell.reset();
}

void CMainBatchWindow::create()
{
    FXMainWindow::create();
    // Before the job starts: a signal that came before it cancels it at once, a later one
    // cancels the load or, once the job runs, the job.
    m_poSignals = std::make_unique<CTerminationSignals>(getApp(), this, FXSEL(SEL_COMMAND, ID_CANCEL));
    if (!m_pApp->IsNoWindow())
        show(PLACEMENT_SCREEN);
    const int result = StartJob();
    // A started job gives 0 here; OnFinished later sets the job's end result as the exit code.
    m_pApp->SetExitCode(result);
}

int CMainBatchWindow::StartJob()
{
    // Asked to stop before it began: nothing is sent, nothing is written.
    if (CTerminationSignals::GetCancelRequest())
    {
        const std::string text = CHexProgrammer::ErrorText(PROGRAMMER_CANCELLED);
        Conclude(PROGRAMMER_CANCELLED, text, text);
        return PROGRAMMER_CANCELLED;
    }
    // Without a catalogue entry no programmer can be configured, so the job ends before any load,
    // with kUnknownMemoryType.
    if (!m_pProgrammerInfo->GetSelectedDevice())
    {
        const std::string text =
            gettext("The memory type is not in the catalogue: ") + m_pProgrammerInfo->GetDeviceName();
        Conclude(kUnknownMemoryType, text, text);
        return kUnknownMemoryType;
    }
    ReportSubstitutedValues();
    int result = 0;
    // A clear needs no image preparation. A nonzero result from a preparation has been concluded
    // already and keeps the job from starting.
    switch (m_pApp->GetCommand())
    {
    case BATCH_READ:
        result = PrepareRead();
        break;
    case BATCH_WRITE:
        result = PrepareWrite();
        break;
    default:
        break;
    }
    if (result == 0)
        result = SetUpAndStart(PanelMode(m_pApp->GetCommand()));
    return result;
}

void CMainBatchWindow::CreateHexfile()
{
    m_poHexfile = std::make_unique<CHexfile>();
    m_poHexfile->SetName("CMainBatchWindow:m_pHexfile");
    // Load and save watch the same cancel flag the signals set, so a signal during a long load
    // stops it.
    m_poHexfile->SetCancelRequest(&CTerminationSignals::GetCancelRequest());
}

int CMainBatchWindow::PrepareRead()
{
    CreateHexfile();
    m_poHexfile->SetFileName(m_pApp->GetBatchFile().c_str());
    // The job's console trace must not precede the image in standard output.
    TakeStandardOutputFor(FindSaveTarget(m_pApp->GetBatchFile()));
    return 0;
}

int CMainBatchWindow::PrepareWrite()
{
    CreateHexfile();
    // The memory is known before the load: an image that grows past it stops there. A type
    // the engine refuses is refused by the engine, with its own result.
    const CEEPromType& type = *m_pProgrammerInfo->GetSelectedDevice();
    if (CHexProgrammer::AcceptsType(type))
        m_poHexfile->SetLoadLimit(CHexProgrammer::LargestMemoryBytes(type));
    const std::string& file = m_pApp->GetBatchFile();
    getApp()->beginWaitCursor();
    TraceGlobal("Loading hexfile ", file);
    const int result = m_poHexfile->Load(file.c_str(), m_pApp->GetFileType());
    TraceGlobal("Hexfile loaded.");
    getApp()->endWaitCursor();
    // A failed load the image may keep is accepted only when IsNoCrcError is set; any other
    // failure ends the job here.
    if (result == 0 || (m_poHexfile->MayKeep(result) && m_pApp->IsNoCrcError()))
        return 0;
    // Example: a load stopped by a signal gives resultCancelled, which becomes
    // PROGRAMMER_CANCELLED; since that differs from the load's result, the report takes the
    // engine's error text instead of the image's report.
    const int jobResult = JobResult(result);
    Conclude(jobResult, m_poHexfile->GetErrorText(),
             jobResult == result ? m_poHexfile->GetReportText() : CHexProgrammer::ErrorText(jobResult));
    return jobResult;
}

int CMainBatchWindow::SetUpAndStart(ProgrammerMode mode)
{
    ProgrammerJob job = m_pProgrammerInfo->GetJob();
    // A batch clear erases the whole memory, whatever erase type the settings hold.
    if (mode == PROGRAMMER_MODE_CLEAR)
        job.eraseType = ERASE_TYPE_FULL;
    // OnFinished reads this mode back with GetMode to decide whether the image is saved.
    SetMode(mode);
    // A read covers the panel's range, which is the whole memory: the engine sizes the image
    // once the part has told its page mode.
    ConfigureProgrammer(*CreateProgrammer(m_poHexfile.get()), mode, job, *m_pProgrammerInfo->GetSelectedDevice());
    // The panel's settings are stored before the start, whether or not the thread then starts.
    m_pProgrammerInfo->StoreSettings();
    // While this is set, OnClose cancels instead of closing; OnFinished clears it.
    m_bJobRunning = Start();
    if (m_bJobRunning)
        return 0;
    const std::string text = gettext("The worker thread could not be started.");
    Conclude(kThreadNotStarted, text, text);
    return kThreadNotStarted;
}

void CMainBatchWindow::Conclude(int result, const std::string& text, const std::string& report)
{
    if (!text.empty())
        m_pStatusLabel->setText(text.c_str());
    // The result is reported in every case; the status label changes only for a non-empty text.
    ReportBatchResult(static_cast<unsigned>(result), report);
}

void CMainBatchWindow::ReportSubstitutedValues() const
{
    const CProgrammerInfo& panel = *m_pProgrammerInfo;
    // For each option, the value the command line named and the one the panel settled on for the
    // device.
    const struct
    {
        const char* option;
        const char* name;
        int named;
        int used;
    } values[] = {
        {"clock", gettext("clock mode"), m_pApp->GetClockMode(), panel.GetClockMode()},
        {"level", gettext("signal level"), m_pApp->GetSignalLevel(), panel.GetSignalLevel()},
        {"volt", gettext("support voltage"), m_pApp->GetVoltage(), panel.GetVoltage()},
    };
    std::string named;
    std::string used;
    for (const auto& value : values)
    {
        // Only options given on the command line that the panel changed are listed; e.g. clock 3
        // asked and 1 used gives "clock mode 3" and "clock mode 1" in one warning.
        if (!m_pApp->IsOptionGiven(value.option) || value.named == value.used)
            continue;
        const std::string separator = named.empty() ? "" : ", ";
        named += separator + value.name + " " + std::to_string(value.named);
        used += separator + value.name + " " + std::to_string(value.used);
    }
    if (!named.empty())
        ReportWarning(SubstituteText(gettext("%s does not offer %s; the job runs with %s."),
                                     {panel.GetDeviceName(), named, used}));
}

FXString CMainBatchWindow::GetStatusText() const
{
    return m_pStatusLabel->getText();
}

void CMainBatchWindow::SetTotal(int bytes)
{
    m_poRelay->SetTotal(bytes);
}

void CMainBatchWindow::AddProgress(int bytes)
{
    m_poRelay->AddProgress(bytes);
}

void CMainBatchWindow::SetStatusText(const char* text)
{
    m_poRelay->SetStatusText(text);
}

void CMainBatchWindow::Finished(int result)
{
    // Called by the worker; the result travels over the message channel, so OnFinished handles it
    // on the window's thread.
    m_poChannel->message(this, FXSEL(SEL_COMMAND, ID_FINISHED), &result, sizeof result);
}

long CMainBatchWindow::OnFinished(FXObject*, FXSelector, void* ptr)
{
    int result = *static_cast<int*>(ptr);
    // The worker has reported its last; once it has ended, nothing else touches the image.
    DeleteThread();
    // Flushed after the thread is gone, so what the worker reported last reaches the bar and label
    // before the result.
    m_poRelay->Flush();
    m_bJobRunning = false;
    getApp()->beep();
    std::string text = CHexProgrammer::ErrorText(result);
    // Only a successful read has an image to save; for the other modes the engine's text is the
    // report.
    if (GetMode() == PROGRAMMER_MODE_READ && result == 0)
    {
        // In the format the file type names, by the format table's rule (FormatToWrite).
        const int saved = m_poHexfile->Save(m_poHexfile->GetFileName().c_str(), m_pApp->GetFileType());
        // A save stopped by a signal becomes PROGRAMMER_CANCELLED with the engine's text; any
        // other save result, 0 included, keeps the image's report.
        result = JobResult(saved);
        text = result == saved ? m_poHexfile->GetReportText() : CHexProgrammer::ErrorText(result);
        if (result != 0)
            m_pStatusLabel->setText(m_poHexfile->GetErrorText().c_str());
    }
    ReportBatchResult(static_cast<unsigned>(result), text);
    m_pApp->SetExitCode(result);
    // Ends the event loop, which returns result to the caller of run.
    getApp()->exit(result);
    return 1;
}

long CMainBatchWindow::OnCmdAbout(FXObject*, FXSelector, void*)
{
    m_pApp->ShowAbout();
    return 1;
}

long CMainBatchWindow::OnCmdHelp(FXObject*, FXSelector, void*)
{
    m_pApp->ShowHelp();
    return 1;
}

long CMainBatchWindow::OnCmdCancel(FXObject*, FXSelector, void*)
{
    Cancel();
    return 1;
}

long CMainBatchWindow::OnClose(FXObject* sender, FXSelector sel, void* ptr)
{
    // A running job ends through its own report, cancelled; the window stays until then.
    if (m_bJobRunning)
    {
        Cancel();
        return 1;
    }
    // With no job running (before its start, after its end, or when it never started) the window
    // closes as usual.
    return FXMainWindow::onCmdClose(sender, sel, ptr);
}
