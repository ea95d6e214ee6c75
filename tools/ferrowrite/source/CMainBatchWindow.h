#pragma once

#include <fx.h>

#include "IProgressDialog.h"

#include <memory>
#include <string>

class CHexfile;
class CProgrammerInfo;
class CProgressRelay;
class CSpiApp;
class CTerminationSignals;
class FXMessageChannel;

// The main window of a batch "read", "write" or "clear": creating it starts the job on
// a worker thread, and the job's end ends the event loop with the batch result. The
// worker's reports reach the widgets through a message channel, on the GUI thread, its
// progress at most about 30 times a second.
class CMainBatchWindow : public FX::FXMainWindow, public IProgressDialog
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

    // Result of a job whose worker thread could not be started.
    static constexpr int kThreadNotStarted = 255;
    // Result of a job whose memory type the catalogue lacks.
    static constexpr int kUnknownMemoryType = 160;

    explicit CMainBatchWindow(CSpiApp* app);
    ~CMainBatchWindow() override;

    // Shows the window unless "nowindow" and starts the job; a job that cannot start sets
    // the application's exit code.
    void create() override;

    // Worker thread: handed to the GUI thread, the end after the last progress.
    void SetTotal(int bytes) override;
    void AddProgress(int bytes) override;
    void SetStatusText(const char* text) override;
    void Finished(int result) override;

    bool IsJobRunning() const { return m_bJobRunning; }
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
    int StartJob();
    // The job's image, which hears the cancel request of a signal while it loads or saves.
    void CreateHexfile();
    int PrepareRead();
    int PrepareWrite();
    int SetUpAndStart(ProgrammerMode mode);
    // Reports a job that could not start: status line and the one line on standard error.
    void Conclude(int result, const std::string& text, const std::string& report);
    // Says on standard error which values that options named the job runs without.
    void ReportSubstitutedValues() const;

    CSpiApp* m_pApp = nullptr;
    std::unique_ptr<FX::FXToolBarShell> m_poToolBarShell;
    CProgrammerInfo* m_pProgrammerInfo = nullptr;
    FX::FXProgressBar* m_pProgressBar = nullptr;
    FX::FXLabel* m_pStatusLabel = nullptr;
    std::unique_ptr<CHexfile> m_poHexfile;
    std::unique_ptr<FXMessageChannel> m_poChannel;
    std::unique_ptr<CProgressRelay> m_poRelay;
    // SIGTERM, SIGINT and SIGHUP cancel the job as the cancel button does.
    std::unique_ptr<CTerminationSignals> m_poSignals;
    bool m_bJobRunning = false;
};
