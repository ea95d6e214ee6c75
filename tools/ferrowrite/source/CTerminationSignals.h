#pragma once

#include <fx.h>

#include <atomic>
#include <csignal>

// Turns SIGTERM and SIGINT (and SIGHUP where asked) into a command to a target on the GUI thread, as a cancel
// button sends it, instead of ending the process on the spot: a job that is asked to
// end closes its connection and leaves no file half written. The signal handler only
// sets the cancel request and writes a byte into a pipe that the event loop watches.
// One object at a time; the previous dispositions come back when it goes.
class CTerminationSignals : public FX::FXObject
{
    FXDECLARE(CTerminationSignals)

public:
    enum
    {
        ID_IO_READ = 1,
    };

    // hangUp: SIGHUP too, for a window whose terminal may go.
    CTerminationSignals(FX::FXApp* app, FX::FXObject* target, FX::FXSelector selector, bool hangUp = false);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    long OnIORead(FX::FXObject*, FX::FXSelector, void*);

    // Set by the first signal and kept: what runs outside the event loop (a load before
    // it, a save inside a handler) polls it and ends as cancelled.
    static const std::atomic<bool>& GetCancelRequest();

    // The handlers stay when this object goes, up to the process's exit, where a signal
    // then changes nothing: a job whose result is settled ends with it, never by the
    // signal's default action.
    void KeepHandlersToTheEnd() { m_bKeepHandlers = true; }

protected:
    CTerminationSignals() = default;

private:
    static void OnSignal(int number);

    FX::FXApp* m_pApp = nullptr;
    FX::FXObject* m_pTarget = nullptr;
    FX::FXSelector m_nSelector = 0;
    int m_iReadEnd = -1;
    int m_iWriteEnd = -1;
    struct sigaction m_oPreviousTerm = {};
    struct sigaction m_oPreviousInt = {};
    bool m_bHangUp = false;
    struct sigaction m_oPreviousHup = {};
    bool m_bKeepHandlers = false;
};
