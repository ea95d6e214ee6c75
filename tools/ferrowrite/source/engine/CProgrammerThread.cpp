/*
 * Runs one engine operation on its own thread and owns the engine until the run ends. Run borrows
 * a raw pointer under the mutex, runs the operation the mode selects, and passes the result to the
 * engine's Finish. It then takes the engine and destroys it. Cancel and TakeProgrammer reach the
 * engine only under the same mutex, so neither can touch it once it is taken.
 */
#include "CProgrammerThread.h"

#include "CHexProgrammer.h"
#include "COrvLock.h"
#include "IProgressDialog.h"

#include <libintl.h>

CProgrammerThread::CProgrammerThread(std::unique_ptr<CHexProgrammer> programmer, ProgrammerMode mode)
    : m_poProgrammer(std::move(programmer)), m_eMode(mode)
{
}

CProgrammerThread::~CProgrammerThread()
{
    Stop();
}

void CProgrammerThread::Cancel()
{
    COrvLock lock(m_oMutex);
    if (m_poProgrammer)
        m_poProgrammer->Cancel();
}

std::unique_ptr<CHexProgrammer> CProgrammerThread::TakeProgrammer()
{
    COrvLock lock(m_oMutex);
    return std::move(m_poProgrammer);
}

int CProgrammerThread::RunOperation(CHexProgrammer& programmer)
{
    switch (m_eMode)
    {
    case PROGRAMMER_MODE_READ:
        programmer.OnProgress(0, gettext("Start reading ... "));
        return programmer.Read();
    case PROGRAMMER_MODE_WRITE:
    {
        programmer.OnProgress(0, gettext("Start writing ... "));
        const int result = programmer.Write();
        // A write is verified only when it succeeded; otherwise the write's code is the result.
        return result == 0 ? programmer.Verify() : result;
    }
    case PROGRAMMER_MODE_CLEAR:
        programmer.OnProgress(0, gettext("Start clearing ... "));
        return programmer.Clear();
    case PROGRAMMER_MODE_VERIFY:
        return programmer.Verify();
    default:
        // An unknown mode does nothing and reports success.
        return 0;
    }
}

void CProgrammerThread::Run()
{
    CHexProgrammer* programmer = nullptr;
    {
        COrvLock lock(m_oMutex);
        programmer = m_poProgrammer.get();
    }
    if (!programmer)
        return;
    // Only this thread deletes the engine, so it stays valid outside the lock.
    programmer->ResetTimes();
    programmer->Finish(RunOperation(*programmer));
    // Destroyed outside the lock: closing the connection may take the client's time-out.
    TakeProgrammer().reset();
}
