/*
 * Runs the step each time an event is signalled, until the destructor sets the stop flag.
 */
#include "COrvWakeableThread.h"

COrvWakeableThread::~COrvWakeableThread()
{
    // The flag is set before the signal so Run sees it on waking.
    m_bStop = true;
    m_oWakeUp.Signal();
    Stop();
}

void COrvWakeableThread::Run()
{
    int iWaitMs = -1;
    for (;;)
    {
        m_oWakeUp.Wait(iWaitMs);
        if (m_bStop)
        {
            return;
        }
        iWaitMs = m_oStep();
    }
}
