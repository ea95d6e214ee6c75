#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "COrvEvent.h"
#include "COrvLock.h"
#include "COrvMutex.h"

TEST(EventTest, PendingSignalIsConsumedByOneWait)
{
    COrvEvent oEvent;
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
    EXPECT_FALSE(oEvent.Wait(10));
}

TEST(EventTest, SignalReleasesWaiterOnAnotherThread)
{
    COrvEvent oRequest;
    COrvEvent oReply;
    std::thread oPeer(
        [&]
        {
            if (oRequest.Wait(-1))
            {
                oReply.Signal();
            }
        });
    oRequest.Signal();
    EXPECT_TRUE(oReply.Wait(-1));
    oPeer.join();
}

TEST(EventTest, EachSignalReleasesExactlyOneWaiter)
{
    COrvEvent oEvent;
    std::atomic<int> iReleased{0};
    std::thread oFirst([&] { iReleased += oEvent.Wait(-1) ? 1 : 0; });
    std::thread oSecond([&] { iReleased += oEvent.Wait(-1) ? 1 : 0; });
    oEvent.Signal();
    while (iReleased.load() == 0)
    {
        std::this_thread::yield();
    }
    oEvent.Signal();
    oFirst.join();
    oSecond.join();
    EXPECT_EQ(iReleased.load(), 2);
    EXPECT_FALSE(oEvent.Wait(0));
}

// Hand-offs in both directions, the peer first polling and then sleeping
// without limit: a signal lost between a poll and the sleep hangs the test.
TEST(EventTest, NoSignalIsLostBetweenPollingAndSleeping)
{
    constexpr int kRounds = 10000;
    COrvEvent oPing;
    COrvEvent oPong;
    std::thread oPeer(
        [&]
        {
            for (int i = 0; i < kRounds && (oPing.Wait(0) || oPing.Wait(-1)); ++i)
            {
                oPong.Signal();
            }
        });
    int iAnswered = 0;
    for (int i = 0; i < kRounds; ++i)
    {
        oPing.Signal();
        iAnswered += oPong.Wait(-1) ? 1 : 0;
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
            oUnlockedOnce.Wait(-1);
            iSecondTry = oMutex.Lock(0);
            if (oMutex.Lock(-1) == 0)
            {
                bAcquired = true;
                oMutex.Unlock();
            }
        });
    oTried.Wait(-1);
    EXPECT_NE(iFirstTry.load(), 0);
    EXPECT_TRUE(oMutex.Unlock());
    oUnlockedOnce.Signal();
    while (iSecondTry.load() == -1)
    {
        std::this_thread::yield();
    }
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
            oDone.Wait(-1);
            oMutex.Unlock();
        });
    oLocked.Wait(-1);
    EXPECT_NE(oMutex.Lock(20), 0);
    oDone.Signal();
    oHolder.join();
    EXPECT_EQ(oMutex.Lock(20), 0);
    EXPECT_TRUE(oMutex.Unlock());
}

TEST(MutexTest, UnlockWithoutOwnershipFails)
{
    COrvMutex oMutex;
    EXPECT_FALSE(oMutex.Unlock());
}

TEST(LockTest, GuardsForItsScopeOnly)
{
    COrvMutex oMutex;
    std::atomic<int> iTry{-1};
    {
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
