#pragma once

#include "IProgressSink.h"

#include <memory>
#include <string>

class CHexfile;
class CHexProgrammer;
class CProgrammerThread;

// Operation modes of the worker, the progress dialog and the programmer dialog.
enum ProgrammerMode : int
{
    PROGRAMMER_MODE_READ = 0,
    PROGRAMMER_MODE_WRITE = 1, // write, then verify
    PROGRAMMER_MODE_CLEAR = 2,
    PROGRAMMER_MODE_VERIFY = 3,
};

// What a window implements to run an engine operation on a worker thread and hear of
// its progress. The notifications arrive on the worker thread; the window hands them to
// its own thread.
class IProgressDialog : public IProgressSink
{
public:
    IProgressDialog();
    // Waits for a running worker. A window whose notifications the worker may
    // still call must call DeleteThread in its own destructor.
    ~IProgressDialog() override;
    IProgressDialog(const IProgressDialog&) = delete;
    IProgressDialog& operator=(const IProgressDialog&) = delete;

    // Just before Finished: the result in one line, with what failed where the engine
    // knows more than its result (the first byte a verify found different).
    virtual void SetResultLine(const std::string&) {}
    virtual void Finished(int) {}

    void SetMode(ProgrammerMode mode) { m_eMode = mode; }
    ProgrammerMode GetMode() const { return m_eMode; }

    // A new engine bound to image (may be null) that reports here, for the caller to
    // configure before Start. Replaces an engine that was never started.
    CHexProgrammer* CreateProgrammer(CHexfile* image);
    // Hands the engine to a new worker thread once the previous one has ended. On failure
    // the engine stays here.
    bool Start();
    // Sets the cancel flag of the running engine, or of the one waiting for Start;
    // does nothing once the engine is gone.
    void Cancel();
    // Waits for the worker thread to end and forgets it.
    void DeleteThread();

protected:
    ProgrammerMode m_eMode = PROGRAMMER_MODE_WRITE;

private:
    std::unique_ptr<CHexProgrammer> m_poProgrammer; // created, not yet started
    std::unique_ptr<CProgrammerThread> m_poThread;
};
