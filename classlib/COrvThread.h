#pragma once

#include <pthread.h>

#include <atomic>

#include "COrvEvent.h"

enum ThreadState : int
{
    THREAD_CREATED = 0,
    THREAD_STARTING = 1,
    THREAD_RUNNING = 2,
    THREAD_FINISHED = 3,
};

// Base of every thread of the system. A subclass whose Run uses its own
// members must call Stop in its own destructor: the base destructor runs
// only after those members are gone.
class COrvThread
{
public:
    explicit COrvThread(unsigned stackSize = 0);
    virtual ~COrvThread();

    COrvThread(const COrvThread&) = delete;
    COrvThread& operator=(const COrvThread&) = delete;

    // Returns once Init has run on the new thread; false while a thread is
    // starting or running, or when none could be created.
    bool Start();
    // Asks the thread to stop and waits for its end. Called from the thread
    // itself it only posts the request; the owner's next Stop joins.
    void Stop();
    // Consumes a pending stop request.
    bool IsStopRequested();
    // Sleeps up to timeoutMs (a negative value only polls), or until a stop
    // request arrives, which it consumes; true when it did. Lets a run loop
    // with a long period stop promptly.
    bool WaitForStopRequest(int timeoutMs);

    ThreadState GetState() const { return m_eState.load(); }

protected:
    virtual void Run() = 0;
    virtual void Init() {}

private:
    static void* ThreadProc(void* argument);
    void Join();

    pthread_t m_hThread{};
    bool m_bHasThread = false;
    unsigned m_uStackSize;
    COrvEvent m_oStopEvent;
    COrvEvent m_oStartedEvent;
    std::atomic<ThreadState> m_eState{THREAD_CREATED};
};

// Sleeps the calling thread for seconds * 1000 + milliseconds ms.
void SleepFor(int seconds, int milliseconds);
