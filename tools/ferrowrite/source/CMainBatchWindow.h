#pragma once

#include <fx.h>

#include <memory>

class CBatchJob;
class CProgrammerInfo;
class CProgressRelay;
class CSpiApp;
class CTerminationSignals;
class FXMessageChannel;

// The main window of a batch "read", "write", "verify" or "clear" with its window:
// creating it starts the job (CBatchJob) on a worker thread, and the job's end ends the
// event loop with the batch result. The worker's progress reaches the widgets through a
// message channel, on the GUI thread, at most about 30 times a second.
class CMainBatchWindow : public FX::FXMainWindow
{
    FXDECLARE(CMainBatchWindow)

public:
    enum
    {
        ID_ABOUT = FX::FXMainWindow::ID_LAST,
        ID_HELP,
        ID_CANCEL,
        ID_FINISHED,
        ID_LAST
    };

    explicit CMainBatchWindow(CSpiApp* app);
    // Cancels a running job and waits for its worker.
    ~CMainBatchWindow() override;

    // Shows the window unless "nowindow" and starts the job; a job that cannot start sets
    // the application's exit code.
    void create() override;

    // The job, once create has made it.
    CBatchJob* GetJob() const { return m_poJob.get(); }
    bool IsJobRunning() const;
    FX::FXString GetStatusText() const;
    CProgrammerInfo* GetProgrammerInfo() const { return m_pProgrammerInfo; }
    FX::FXProgressBar* GetProgressBar() const { return m_pProgressBar; }
    const CProgressRelay& GetProgressRelay() const { return *m_poRelay; }

    long OnCmdAbout(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdHelp(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdCancel(FX::FXObject*, FX::FXSelector, void*);
    long OnClose(FX::FXObject*, FX::FXSelector, void*);
    long OnFinished(FX::FXObject*, FX::FXSelector, void*);

protected:
    CMainBatchWindow() = default;

private:
    void StopWatchingTheEnd();

    CSpiApp* m_pApp = nullptr;
    std::unique_ptr<FX::FXToolBarShell> m_poToolBarShell;
    CProgrammerInfo* m_pProgrammerInfo = nullptr;
    FX::FXProgressBar* m_pProgressBar = nullptr;
    FX::FXLabel* m_pStatusLabel = nullptr;
    std::unique_ptr<FXMessageChannel> m_poChannel;
    std::unique_ptr<CProgressRelay> m_poRelay;
    // SIGTERM, SIGINT and SIGHUP cancel the job as the cancel button does.
    std::unique_ptr<CTerminationSignals> m_poSignals;
    // After the relay, which hears its worker.
    std::unique_ptr<CBatchJob> m_poJob;
    bool m_bWatchingTheEnd = false;
};
