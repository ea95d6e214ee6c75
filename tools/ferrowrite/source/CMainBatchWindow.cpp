#include "CMainBatchWindow.h"

#include "CBatchJob.h"
#include "CProgrammerInfo.h"
#include "CProgressRelay.h"
#include "CSpiApp.h"
#include "CTerminationSignals.h"
#include "FXMessageChannel.h"

#include <fxkeys.h>
#include <libintl.h>

using namespace FX;

FXDEFMAP(CMainBatchWindow)
CMainBatchWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_ABOUT, CMainBatchWindow::OnCmdAbout),
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_HELP, CMainBatchWindow::OnCmdHelp),
    FXMAPFUNC(SEL_COMMAND, CMainBatchWindow::ID_CANCEL, CMainBatchWindow::OnCmdCancel),
    FXMAPFUNC(SEL_CLOSE, 0, CMainBatchWindow::OnClose),
    FXMAPFUNC(SEL_IO_READ, CMainBatchWindow::ID_FINISHED, CMainBatchWindow::OnFinished),
};

FXIMPLEMENT(CMainBatchWindow, FXMainWindow, CMainBatchWindowMap, ARRAYNUMBER(CMainBatchWindowMap))

namespace
{
const char kTitle[] = "Ferrowrite (Batch-Mode)";
} // namespace

CMainBatchWindow::CMainBatchWindow(CSpiApp* app)
    : FXMainWindow(app, kTitle, app->GetIcon(AppIcon::Window), app->GetIcon(AppIcon::SmallWindow), DECOR_ALL),
      m_pApp(app), m_poChannel(std::make_unique<FXMessageChannel>(app))
{
    m_poToolBarShell = std::make_unique<FXToolBarShell>(this, FRAME_RAISED);
    FXToolBar* toolBar = new FXToolBar(this, m_poToolBarShell.get(), LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
    const FXuint buttonStyle = BUTTON_TOOLBAR | FRAME_RAISED | ICON_ABOVE_TEXT;
    new FXButton(toolBar, gettext("\t\tAbout Ferrowrite."), app->GetIcon(AppIcon::About), this, ID_ABOUT, buttonStyle);
    new FXButton(toolBar, gettext("\t\tOnline Help of Ferrowrite."), app->GetIcon(AppIcon::Help), this, ID_HELP,
                 buttonStyle);
    new FXButton(toolBar, gettext("\tEsc\tCancel and quit."), app->GetIcon(AppIcon::Quit), this, ID_CANCEL,
                 buttonStyle);
    getAccelTable()->addAccel(MKUINT(KEY_Escape, 0), this, FXSEL(SEL_COMMAND, ID_CANCEL));
    new FXStatusBar(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);

    FXVerticalFrame* frame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, DEFAULT_SPACING,
                                                 DEFAULT_SPACING, DEFAULT_SPACING, DEFAULT_SPACING, 10, 10);
    m_pProgrammerInfo = new CProgrammerInfo(frame, app->GetJobMode());
    m_pProgrammerInfo->ShowFileName(app->GetBatchFile().c_str());
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXVerticalFrame* progress = new FXVerticalFrame(frame, LAYOUT_FILL_X);
    m_pProgressBar = new FXProgressBar(
        progress, nullptr, 0, PROGRESSBAR_PERCENTAGE | FRAME_SUNKEN | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 20);
    // Bottom-justified: of a report of several lines the last, the result, stays visible.
    m_pStatusLabel = new FXLabel(progress, "", nullptr,
                                 JUSTIFY_LEFT | JUSTIFY_BOTTOM | LAYOUT_FILL_X | LAYOUT_FIX_HEIGHT, 0, 0, 0, 30);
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
    m_poSignals.reset();
    StopWatchingTheEnd();
    // The worker reports to the relay: the job must be gone first.
    if (m_poJob)
        m_poJob->Cancel();
    m_poJob.reset();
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
    m_poJob = std::make_unique<CBatchJob>(m_pApp->GetEEPromTypes(), m_pApp->GetBatchJobRequest(),
                                          CTerminationSignals::GetCancelRequest());
    m_poJob->SetProgressSink(m_poRelay.get());
    getApp()->beginWaitCursor();
    const int result = m_poJob->Begin();
    getApp()->endWaitCursor();
    if (result == 0)
    {
        // The batch values become the saved settings.
        m_pApp->StoreJob(m_poJob->GetValues());
        // The job has the gateway: a second connection would come between its requests.
        m_pProgrammerInfo->EnableGatewayTools(false);
        getApp()->addInput(m_poJob->GetEndDescriptor(), INPUT_READ, this, ID_FINISHED);
        m_bWatchingTheEnd = true;
    }
    else if (!m_poJob->GetFailureText().empty())
        m_pStatusLabel->setText(m_poJob->GetFailureText().c_str());
    m_pApp->SetExitCode(result);
}

void CMainBatchWindow::StopWatchingTheEnd()
{
    if (m_bWatchingTheEnd)
        getApp()->removeInput(m_poJob->GetEndDescriptor(), INPUT_READ);
    m_bWatchingTheEnd = false;
}

bool CMainBatchWindow::IsJobRunning() const
{
    return m_poJob && m_poJob->IsRunning();
}

FXString CMainBatchWindow::GetStatusText() const
{
    return m_pStatusLabel->getText();
}

long CMainBatchWindow::OnFinished(FXObject*, FXSelector, void*)
{
    StopWatchingTheEnd();
    // The worker has made its last report: the relay holds the final one.
    m_poRelay->Flush();
    getApp()->beep();
    const int result = m_poJob->Conclude();
    if (!m_poJob->GetFailureText().empty())
        m_pStatusLabel->setText(m_poJob->GetFailureText().c_str());
    m_pProgrammerInfo->EnableGatewayTools(true);
    m_pApp->SetExitCode(result);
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
    if (m_poJob)
        m_poJob->Cancel();
    return 1;
}

long CMainBatchWindow::OnClose(FXObject* sender, FXSelector sel, void* ptr)
{
    // A running job ends through its own report, cancelled; the window stays until then.
    if (IsJobRunning())
    {
        m_poJob->Cancel();
        return 1;
    }
    return FXMainWindow::onCmdClose(sender, sel, ptr);
}
