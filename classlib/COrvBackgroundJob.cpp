#include "COrvBackgroundJob.h"

#include <chrono>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
// The owner waits for a job about as long as a piece of a stream takes, longer than
// a sleeping thread takes to wake. The thread itself sleeps between jobs: spinning, it
// would slow down an owner on the other half of its core.
constexpr std::chrono::microseconds OwnerSpin{200};

// Lets a spinning thread give way to the other thread of its core.
void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
} // namespace

COrvBackgroundJob::~COrvBackgroundJob()
{
    try
    {
        Wait();
    }
    catch (...)
    {
        // Nobody is left to tell.
    }
    m_bQuit = true;
    Notify();
    // Run reads members of this class: the thread ends before they do.
    Stop();
}

bool COrvBackgroundJob::AwaitIdle() const
{
    const auto until = std::chrono::steady_clock::now() + OwnerSpin;
    for (unsigned i = 1;; ++i)
    {
        if (!m_bBusy.load(std::memory_order_acquire))
            return true;
        Relax();
        if (i % 16 == 0 && std::chrono::steady_clock::now() > until)
            return false;
    }
}

void COrvBackgroundJob::Notify()
{
    // Taking the lock orders the change before a waiter's look at it.
    const std::lock_guard<std::mutex> lock(m_oMutex);
    m_oChanged.notify_all();
}

void COrvBackgroundJob::Start(std::function<void()> job)
{
    Wait();
    if (!m_bThread)
        m_bThread = COrvThread::Start();
    if (!m_bThread)
    {
        job();
        return;
    }
    m_oJob = std::move(job);
    m_bBusy = true;
    m_bPosted.store(true, std::memory_order_release);
    Notify();
}

void COrvBackgroundJob::Wait()
{
    if (m_bBusy && !AwaitIdle())
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        m_oChanged.wait(lock, [this] { return !m_bBusy; });
    }
    if (m_pFailure)
        std::rethrow_exception(std::exchange(m_pFailure, nullptr));
}

void COrvBackgroundJob::Run()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_oMutex);
            m_oChanged.wait(lock, [this] { return m_bQuit || m_bPosted; });
        }
        if (m_bQuit)
            return;
        m_bPosted = false;
        try
        {
            m_oJob();
        }
        catch (...)
        {
            m_pFailure = std::current_exception();
        }
        m_oJob = nullptr;
        m_bBusy.store(false, std::memory_order_release);
        Notify();
    }
}
