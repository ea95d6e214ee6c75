#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

#include "COrvThread.h"

// Runs one job at a time on a thread of its own, so that whoever hands it a piece of
// work (read the next part of a file, write the last one) goes on meanwhile. The
// thread starts with the first job; what a job throws comes back from Wait.
//
// Jobs of a stream come every few dozen microseconds, about as long as waking a
// sleeping thread takes: the owner looks out for the end of a job a little while
// before it sleeps.
class COrvBackgroundJob : public COrvThread
{
public:
    COrvBackgroundJob() = default;
    // Waits for a running job; what it throws is dropped.
    ~COrvBackgroundJob() override;

    // Waits for the job before, then hands on this one. Where no thread can be
    // started, the job runs at once.
    void Start(std::function<void()> job);
    // Returns once no job runs, and rethrows what the last one threw.
    void Wait();

protected:
    void Run() override;

private:
    // Spins a short while for the job to end; true when it did.
    bool AwaitIdle() const;
    void Notify();

    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    // Written by the owner before m_bPosted is set, read by the thread after.
    std::function<void()> m_oJob;
    std::atomic<bool> m_bPosted{false};
    // From Start until the job is done.
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bQuit{false};
    bool m_bThread = false;
    std::exception_ptr m_pFailure;
};
