/*
 * Exercises the COrvThread life cycle through small subclasses: Start runs Init on the new thread
 * before returning, Run does the work, and Stop asks the thread to end and waits for it.
 * CTestThread counts runs and seen stop requests and signals m_oRunning when Run begins, so tests
 * can check that a start is refused while running, that a finished thread starts again, and that a
 * thread may stop itself. Further tests use a custom stack size and a run loop that sleeps on
 * WaitForStopRequest.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "COrvEvent.h"
#include "COrvThread.h"
#include "TestDeadline.h"

namespace
{
// Runs until asked to stop, or once when told to finish at once.
class CTestThread : public COrvThread
{
public:
    explicit CTestThread(bool finishAtOnce = false) : m_bFinishAtOnce(finishAtOnce) {}
    ~CTestThread() override { Stop(); }

    std::atomic<int> m_iInitValue{0};
    std::atomic<int> m_iRuns{0};
    std::atomic<int> m_iStopRequests{0};
    COrvEvent m_oRunning;
    COrvEvent m_oStopSelf;

protected:
    // Checked right after Start returns, showing that Start waited for Init on the new thread.
    void Init() override { m_iInitValue = 42; }

    void Run() override
    {
        ++m_iRuns;
        // Signalled on every run, so tests know Run has begun before they act.
        m_oRunning.Signal();
        if (m_bFinishAtOnce)
        {
            return;
        }
        for (;;)
        {
            // A zero wait only polls; when the test signals the event, the thread calls Stop on
            // itself, which must not wait for its own end.
            if (m_oStopSelf.Wait(0))
            {
                Stop();
            }
            // The loop ends only through a stop request, counted once per run.
            if (IsStopRequested())
            {
                ++m_iStopRequests;
                return;
            }
            SleepFor(0, 1);
        }
    }

private:
    const bool m_bFinishAtOnce;
};

::testing::AssertionResult ReachesState(const COrvThread& thread, ThreadState state)
{
    // Polls the state until the shared test deadline; on failure the message names both the wanted
    // and the actual state.
    if (WaitUntil([&] { return thread.GetState() == state; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the thread did not reach state " << state << " within " << kDeadlineMs
                                         << " ms; it is in state " << thread.GetState();
}
} // namespace

TEST(ThreadTest, StartReturnsAfterInitRanOnTheNewThread)
{
    CTestThread oThread;
    EXPECT_EQ(oThread.GetState(), THREAD_CREATED);
    ASSERT_TRUE(oThread.Start());
    EXPECT_EQ(oThread.m_iInitValue.load(), 42);
    EXPECT_NE(oThread.GetState(), THREAD_CREATED);
    oThread.Stop();
}

TEST(ThreadTest, StartOnRunningThreadIsRefused)
{
    CTestThread oThread;
    ASSERT_TRUE(oThread.Start());
    ASSERT_TRUE(oThread.m_oRunning.Wait(kDeadlineMs)) << "Run did not start";
    // A Start while Run is active fails and does not begin a second run.
    EXPECT_FALSE(oThread.Start());
    EXPECT_EQ(oThread.m_iRuns.load(), 1);
    oThread.Stop();
    // Stop returns only after Run has seen the request and returned.
    EXPECT_EQ(oThread.GetState(), THREAD_FINISHED);
    EXPECT_EQ(oThread.m_iStopRequests.load(), 1);
}

TEST(ThreadTest, StartAfterFinishRunsAgain)
{
    CTestThread oThread(true);
    ASSERT_TRUE(oThread.Start());
    ASSERT_TRUE(ReachesState(oThread, THREAD_FINISHED));
    // The finished thread is joined by the next Start, not leaked.
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    EXPECT_EQ(oThread.m_iRuns.load(), 2);
}

TEST(ThreadTest, StopRequestIsConsumedOnce)
{
    CTestThread oThread;
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    EXPECT_EQ(oThread.m_iStopRequests.load(), 1);
    // A request the thread never saw does not stop the next run.
    EXPECT_FALSE(oThread.IsStopRequested());
}

TEST(ThreadTest, StopWithoutThreadReturnsAtOnce)
{
    CTestThread oThread;
    oThread.Stop();
    // Stop on a never-started thread leaves it in the created state.
    EXPECT_EQ(oThread.GetState(), THREAD_CREATED);
}

TEST(ThreadTest, StopFromTheThreadItselfEndsItWithoutDeadlock)
{
    CTestThread oThread;
    ASSERT_TRUE(oThread.Start());
    oThread.m_oStopSelf.Signal();
    ASSERT_TRUE(ReachesState(oThread, THREAD_FINISHED));
    EXPECT_EQ(oThread.m_iStopRequests.load(), 1);
    // A Stop after the self-stop still returns, and the thread can then start again, giving a
    // second run.
    oThread.Stop();
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    EXPECT_EQ(oThread.m_iRuns.load(), 2);
}

TEST(ThreadTest, StartWithOwnStackSize)
{
    class CStackThread : public COrvThread
    {
    public:
        CStackThread() : COrvThread(256 * 1024) {}
        ~CStackThread() override { Stop(); }
        std::atomic<bool> m_bRan{false};

    protected:
        void Run() override
        {
            // 64 KiB on a 256 KiB stack; volatile keeps the write and the read from being dropped
            // by the optimizer.
            volatile char buffer[64 * 1024];
            buffer[0] = 1;
            m_bRan = buffer[0] == 1;
        }
    } oThread;
    ASSERT_TRUE(oThread.Start());
    oThread.Stop();
    EXPECT_TRUE(oThread.m_bRan.load());
}

// A run loop that sleeps through its period on the stop event ends as soon as
// it is stopped, not when an hour-long period is over (ctest's time-out would
// end the test first).
TEST(ThreadTest, TimedWaitOnTheStopEventEndsAtTheStopRequest)
{
    class CPeriodicThread : public COrvThread
    {
    public:
        ~CPeriodicThread() override { Stop(); }
        std::atomic<int> m_iTurns{0};
        COrvEvent m_oTurned;

    protected:
        void Run() override
        {
            do
            {
                // Each turn then waits up to an hour on the stop request; a stop ends that wait
                // and the loop.
                ++m_iTurns;
                m_oTurned.Signal();
            } while (!WaitForStopRequest(3600 * 1000));
        }
    };

    CPeriodicThread oThread;
    EXPECT_FALSE(oThread.WaitForStopRequest(1)) << "no request: the wait times out";
    ASSERT_TRUE(oThread.Start());
    ASSERT_TRUE(oThread.m_oTurned.Wait(kDeadlineMs)) << "the first turn did not run";
    oThread.Stop();
    EXPECT_EQ(oThread.GetState(), THREAD_FINISHED);
    // A single turn shows that the hour-long wait ended at the stop, not at its time-out.
    EXPECT_EQ(oThread.m_iTurns.load(), 1);
    EXPECT_FALSE(oThread.WaitForStopRequest(-1)) << "a negative time-out only polls";
}
