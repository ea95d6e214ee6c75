#pragma once

#include "COrvMutex.h"
#include "COrvThread.h"
#include "IProgressDialog.h"

#include <memory>

class CHexProgrammer;

// Runs one engine operation and deletes the engine at its end.
class CProgrammerThread : public COrvThread
{
public:
    CProgrammerThread(std::unique_ptr<CHexProgrammer> programmer, ProgrammerMode mode);
    // Waits for the operation to end; an owner that wants it stopped cancels first.
    ~CProgrammerThread() override;

    // Sets the engine's cancel flag while the engine exists.
    void Cancel();
    // The engine back, for a thread that could not be started.
    std::unique_ptr<CHexProgrammer> TakeProgrammer();

protected:
    void Run() override;

private:
    int RunOperation(CHexProgrammer& programmer);

    // Guards the engine's lifetime against Cancel from another thread.
    COrvMutex m_oMutex;
    std::unique_ptr<CHexProgrammer> m_poProgrammer;
    const ProgrammerMode m_eMode;
};
