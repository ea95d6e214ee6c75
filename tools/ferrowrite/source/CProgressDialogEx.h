#pragma once

#include <fx.h>

#include "IProgressDialog.h"

#include <memory>
#include <string>

class CProgressRelay;
class FXMessageChannel;

// The modal dialog that shows one programming operation while the worker thread runs
// it: a bar, the latest status text and one button that first cancels, then closes.
// The worker's reports reach the widgets only through a message channel, on the GUI
// thread, its progress at most about 30 times a second.
class CProgressDialogEx : public FX::FXProgressDialog, public IProgressDialog
{
    FXDECLARE(CProgressDialogEx)

public:
    enum
    {
        ID_FINISHED = FX::FXProgressDialog::ID_LAST,
        ID_LAST
    };

    // GetResult before the operation has reported its end.
    static constexpr int kNoResult = -1;

    // mode: 0 read, 1 write then verify, 2 clear, 3 verify.
    CProgressDialogEx(FX::FXWindow* owner, ProgrammerMode mode);
    // Cancels a running operation and waits for its worker before any member goes.
    ~CProgressDialogEx() override;

    // Shows the dialog, starts the worker of the programmer created before and runs the
    // modal loop until the user closes the dialog; 0 when closed by the button.
    FX::FXuint execute(FX::FXuint placement = FX::PLACEMENT_CURSOR) override;
    // Sets the message and grows the dialog to show it whole.
    void ShowMessage(const char* text);
    // "&Accept" for true, "&Cancel" for false.
    void SetButtonCaption(bool accept);

    // Worker thread.
    void SetTotal(int bytes) override;
    void AddProgress(int bytes) override;
    void SetStatusText(const char* text) override;
    void Finished(int result) override;

    bool IsRunning() const { return m_bRunning; }
    // The operation's result once its end has reached the dialog, else kNoResult.
    int GetResult() const { return m_nResult; }
    FX::FXButton* GetButton() const { return cancel; }
    FX::FXProgressBar* GetProgressBar() const { return progress; }
    const CProgressRelay& GetProgressRelay() const { return *m_poRelay; }

    long OnCmdCancel(FX::FXObject*, FX::FXSelector, void*);
    long OnFinishedMessage(FX::FXObject*, FX::FXSelector, void*);

protected:
    CProgressDialogEx() = default;

private:
    std::unique_ptr<FXMessageChannel> m_poChannel;
    std::unique_ptr<CProgressRelay> m_poRelay;

    bool m_bRunning = false;
    int m_nResult = kNoResult;
};
