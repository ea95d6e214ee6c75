#pragma once

#include <fx.h>

#include <atomic>
#include <chrono>
#include <functional>

// SIGTERM, SIGINT and SIGHUP ask the program to stop instead of ending it on the spot: a
// job that is asked to end closes its connection and leaves no file half written, and
// the main window closes as Quit closes it. The handlers, installed by main before
// anything else, stay to the process's exit, so that no signal ever ends the program by
// its default action; after a job's result is settled a signal changes nothing. The
// handler only sets the cancel request and writes a byte into a pipe; the event loop of
// the window that attached watches it, and the window then hears a command, as a cancel
// button sends it.
class CTerminationSignals : public FX::FXObject
{
    FXDECLARE(CTerminationSignals)

public:
    enum
    {
        ID_IO_READ = 1,
    };

    // Once per process, first thing in main. Lets through the signals that the command
    // starting the program holds back until then. A signal ignored when the program
    // starts stays ignored: one that came while it was held back is dropped.
    static void Install();

    // Attaches target, on the GUI thread: every signal since Install sends it selector
    // there, one that came before as well, once the event loop runs. One object at a time.
    CTerminationSignals(FX::FXApp* app, FX::FXObject* target, FX::FXSelector selector);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    long OnIORead(FX::FXObject*, FX::FXSelector, void*);

    // The equivalent for a run without the toolkit's event loop: waits on this thread until
    // end is readable (at once for -1). Every signal since Install, one that came before as
    // well, calls cancel; tick, when given, is called every period meanwhile.
    static void AwaitWithoutToolkit(int end, const std::function<void()>& cancel,
                                    const std::function<void()>& tick = {},
                                    std::chrono::milliseconds period = std::chrono::milliseconds(0));

    // Set by the first signal and kept: what runs outside the event loop (a load before
    // it, a save inside a handler, a job that has not started) polls it and ends as
    // cancelled.
    static const std::atomic<bool>& GetCancelRequest();

protected:
    CTerminationSignals() = default;

private:
    static void OnSignal(int number);

    FX::FXApp* m_pApp = nullptr;
    FX::FXObject* m_pTarget = nullptr;
    FX::FXSelector m_nSelector = 0;
    bool m_bAttached = false;
};
