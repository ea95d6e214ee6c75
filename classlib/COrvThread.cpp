#include "COrvThread.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace
{
// The thread object whose Run the calling thread executes, so that Stop can
// tell a request from the thread itself.
thread_local COrvThread* t_poCurrentThread = nullptr;
} // namespace

COrvThread::COrvThread(unsigned stackSize) : m_uStackSize(stackSize) {}

COrvThread::~COrvThread()
{
    Stop();
}

bool COrvThread::Start()
{
    const ThreadState eState = m_eState.load();
    if (eState == THREAD_STARTING || eState == THREAD_RUNNING)
    {
        return false;
    }
    // A finished thread that nobody stopped still has to be joined.
    Join();
    m_eState = THREAD_STARTING;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (m_uStackSize != 0)
    {
        pthread_attr_setstacksize(&attributes, m_uStackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : m_uStackSize);
    }
    const int result = pthread_create(&m_hThread, &attributes, &COrvThread::ThreadProc, this);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        m_eState = THREAD_FINISHED;
        return false;
    }
    m_bHasThread = true;
    m_oStartedEvent.Wait(-1);
    return true;
}

void COrvThread::Stop()
{
    // The thread cannot wait for its own end.
    if (t_poCurrentThread == this)
    {
        m_oStopEvent.Signal();
        return;
    }
    if (!m_bHasThread)
    {
        return;
    }
    m_oStopEvent.Signal();
    Join();
}

void COrvThread::Join()
{
    if (!m_bHasThread)
    {
        return;
    }
    pthread_join(m_hThread, nullptr);
    m_bHasThread = false;
    // A request that the thread never consumed must not stop the next one.
    m_oStopEvent.Reset();
}

bool COrvThread::IsStopRequested()
{
    return m_oStopEvent.Wait(0);
}

bool COrvThread::WaitForStopRequest(int timeoutMs)
{
    return m_oStopEvent.Wait(timeoutMs < 0 ? 0 : timeoutMs);
}

void* COrvThread::ThreadProc(void* argument)
{
    COrvThread* poThread = static_cast<COrvThread*>(argument);
    t_poCurrentThread = poThread;
    poThread->Init();
    poThread->m_oStartedEvent.Signal();
    poThread->m_eState = THREAD_RUNNING;
    poThread->Run();
    poThread->m_eState = THREAD_FINISHED;
    return nullptr;
}

void SleepFor(int seconds, int milliseconds)
{
    const long long totalMs = static_cast<long long>(seconds) * 1000 + milliseconds;
    if (totalMs <= 0)
    {
        return;
    }
    timespec remaining{static_cast<time_t>(totalMs / 1000), static_cast<long>(totalMs % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}
