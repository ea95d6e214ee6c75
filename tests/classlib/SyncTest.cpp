/*
 * Checks COrvEvent, COrvMutex and COrvLock within one thread and across threads. An event keeps
 * one pending signal until a single Wait takes it, and Reset drops it. Wait and Lock take a time
 * in milliseconds, with 0 only polling. The same thread may lock a mutex again and must unlock it
 * as often, and Lock returns 0 on success. kDeadlineMs and WaitUntil bound every wait, so a
 * failing case ends instead of hanging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "COrvEvent.h"
#include "COrvLock.h"
#include "COrvMutex.h"
#include "TestDeadline.h"

TEST(EventTest, PendingSignalIsConsumedByOneWait)
{
    COrvEvent oEvent;
    // Wait(0) polls without blocking. The one signal is taken by the first Wait, and the second
    // finds nothing.
    EXPECT_FALSE(oEvent.Wait(0));
    EXPECT_TRUE(oEvent.Signal());
    EXPECT_TRUE(oEvent.Wait(0));
    EXPECT_FALSE(oEvent.Wait(0));
}

TEST(EventTest, ResetClearsPendingSignal)
{
    COrvEvent oEvent;
    oEvent.Signal();
    oEvent.Reset();
    // After Reset, a 10 ms wait times out.
    EXPECT_FALSE(oEvent.Wait(10));
}

TEST(EventTest, SignalReleasesWaiterOnAnotherThread)
{
    COrvEvent oRequest;
    COrvEvent oReply;
    std::thread oPeer(
        [&]
        {
            // The peer replies only after it receives the request, so the reply proves that the
            // signal crossed threads.
            if (oRequest.Wait(kDeadlineMs))
            {
                oReply.Signal();
            }
        });
    oRequest.Signal();
    EXPECT_TRUE(oReply.Wait(kDeadlineMs)) << "the peer's reply did not come";
    oPeer.join();
}

TEST(EventTest, EachSignalReleasesExactlyOneWaiter)
{
    COrvEvent oEvent;
    std::atomic<int> iReleased{0};
    std::thread oFirst([&] { iReleased += oEvent.Wait(kDeadlineMs) ? 1 : 0; });
    std::thread oSecond([&] { iReleased += oEvent.Wait(kDeadlineMs) ? 1 : 0; });
    // The second signal is sent only once one waiter is released, so two signals cannot fold into
    // one pending signal. The final Wait(0) shows that none is left over.
    oEvent.Signal();
    EXPECT_TRUE(WaitUntil([&] { return iReleased.load() != 0; })) << "the first signal released no waiter";
    oEvent.Signal();
    oFirst.join();
    oSecond.join();
    EXPECT_EQ(iReleased.load(), 2);
    EXPECT_FALSE(oEvent.Wait(0));
}

// Hand-offs in both directions, the peer first polling and then sleeping: a
// signal lost between a poll and the sleep leaves a round unanswered.
TEST(EventTest, NoSignalIsLostBetweenPollingAndSleeping)
{
    constexpr int kRounds = 10000;
    COrvEvent oPing;
    COrvEvent oPong;
    std::thread oPeer(
        [&]
        {
            // A poll first, then a sleeping wait. A timeout stops the peer's loop, so a lost
            // signal ends the test rather than hanging it.
            for (int i = 0; i < kRounds && (oPing.Wait(0) || oPing.Wait(kDeadlineMs)); ++i)
            {
                oPong.Signal();
            }
        });
    int iAnswered = 0;
    for (int i = 0; i < kRounds; ++i)
    {
        oPing.Signal();
        if (!oPong.Wait(kDeadlineMs))
        {
            ADD_FAILURE() << "round " << i << " was not answered: a signal was lost";
            break;
        }
        ++iAnswered;
    }
    oPeer.join();
    EXPECT_EQ(iAnswered, kRounds);
}

TEST(EventTest, TimedWaitWithoutSignalTimesOut)
{
    COrvEvent oEvent;
    EXPECT_FALSE(oEvent.Wait(20));
}

TEST(MutexTest, HolderLocksAgainAndOthersWaitForTheLastUnlock)
{
    COrvMutex oMutex;
    // The second Lock by the holder succeeds, and two Unlock calls are needed.
    ASSERT_EQ(oMutex.Lock(-1), 0);
    ASSERT_EQ(oMutex.Lock(-1), 0);

    COrvEvent oTried;
    COrvEvent oUnlockedOnce;
    std::atomic<int> iFirstTry{-1};
    std::atomic<int> iSecondTry{-1};
    std::atomic<bool> bAcquired{false};
    std::thread oOther(
        [&]
        {
            iFirstTry = oMutex.Lock(0);
            oTried.Signal();
            oUnlockedOnce.Wait(kDeadlineMs);
            // Runs after the first Unlock. The mutex is still held once, so this fails, and the
            // timed Lock below succeeds only after the second Unlock.
            iSecondTry = oMutex.Lock(0);
            if (oMutex.Lock(kDeadlineMs) == 0)
            {
                bAcquired = true;
                oMutex.Unlock();
            }
        });
    EXPECT_TRUE(oTried.Wait(kDeadlineMs)) << "the other thread did not try the lock";
    EXPECT_NE(iFirstTry.load(), 0);
    EXPECT_TRUE(oMutex.Unlock());
    oUnlockedOnce.Signal();
    EXPECT_TRUE(WaitUntil([&] { return iSecondTry.load() != -1; })) << "the other thread did not try again";
    EXPECT_NE(iSecondTry.load(), 0);
    EXPECT_FALSE(bAcquired.load());
    EXPECT_TRUE(oMutex.Unlock());
    oOther.join();
    EXPECT_TRUE(bAcquired.load());
}

TEST(MutexTest, TimedLockFailsWhileAnotherThreadHoldsIt)
{
    COrvMutex oMutex;
    COrvEvent oLocked;
    COrvEvent oDone;
    std::thread oHolder(
        [&]
        {
            oMutex.Lock(-1);
            oLocked.Signal();
            oDone.Wait(kDeadlineMs);
            oMutex.Unlock();
        });
    EXPECT_TRUE(oLocked.Wait(kDeadlineMs)) << "the holder did not take the mutex";
    // Fails within 20 ms while the holder thread keeps the mutex, and succeeds after the holder
    // has unlocked it.
    EXPECT_NE(oMutex.Lock(20), 0);
    oDone.Signal();
    oHolder.join();
    EXPECT_EQ(oMutex.Lock(20), 0);
    EXPECT_TRUE(oMutex.Unlock());
}

TEST(MutexTest, UnlockWithoutOwnershipFails)
{
    COrvMutex oMutex;
    // Unlock without a matching Lock returns false.
    EXPECT_FALSE(oMutex.Unlock());
}

TEST(LockTest, GuardsForItsScopeOnly)
{
    COrvMutex oMutex;
    std::atomic<int> iTry{-1};
    {
        // While oLock lives, another thread cannot take the mutex. After the scope ends, it can,
        // and it unlocks it again.
        COrvLock oLock(oMutex);
        std::thread([&] { iTry = oMutex.Lock(0); }).join();
        EXPECT_NE(iTry.load(), 0);
    }
    std::thread(
        [&]
        {
            iTry = oMutex.Lock(0);
            oMutex.Unlock();
        })
        .join();
    EXPECT_EQ(iTry.load(), 0);
}
