#include "COrvBackgroundJob.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
// The owner waits for a job about as long as a piece of a stream takes, longer than
// a sleeping thread takes to wake.
constexpr std::chrono::microseconds OwnerSpin{200};
// The thread looks out for a next job that its owner hands on as soon as this one is
// done; an owner that has other work first finds it asleep.
constexpr std::chrono::microseconds ThreadSpin{30};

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

bool COrvBackgroundJob::Await(const std::atomic<bool>& flag, bool value, std::chrono::microseconds spin)
{
    const auto until = std::chrono::steady_clock::now() + spin;
    for (unsigned i = 1;; ++i)
    {
        if (flag.load(std::memory_order_acquire) == value)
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
    if (m_bBusy && !Await(m_bBusy, false, OwnerSpin))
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
        if (!Await(m_bPosted, true, ThreadSpin))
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
