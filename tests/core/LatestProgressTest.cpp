#include "CLatestProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
// The worker's reports of a write: a total, then an amount and a text per packet.
int ReportPackets(CLatestProgress& latest, int packets)
{
    int wakeUps = latest.SetTotal(packets) ? 1 : 0;
    for (int i = 1; i <= packets; ++i)
    {
        wakeUps += latest.AddProgress(1) ? 1 : 0;
        wakeUps += latest.SetStatusText(("packet " + std::to_string(i)).c_str()) ? 1 : 0;
    }
    return wakeUps;
}
} // namespace

TEST(LatestProgress, OneWakeUpUntilTheGuiFindsNothingNewAndTheLatestStateWins)
{
    CLatestProgress latest;
    CLatestProgress::State state;
    EXPECT_FALSE(latest.Take(state));

    EXPECT_EQ(1, ReportPackets(latest, 10000)) << "the GUI thread was woken for more than the first report";
    ASSERT_TRUE(latest.Take(state));
    EXPECT_EQ(10000, state.total);
    EXPECT_EQ(10000, state.done);
    EXPECT_EQ(1, state.totals);
    EXPECT_EQ("packet 10000", state.text);
    EXPECT_EQ(10000, state.texts);

    // Woken still: changes meanwhile wait for its next look.
    EXPECT_FALSE(latest.SetStatusText("verifying"));
    EXPECT_FALSE(latest.SetTotal(500));
    EXPECT_FALSE(latest.AddProgress(-1));
    EXPECT_FALSE(latest.AddProgress(256));
    ASSERT_TRUE(latest.Take(state));
    EXPECT_EQ(500, state.total);
    EXPECT_EQ(256, state.done) << "an amount of the previous phase or a negative one was counted";
    EXPECT_EQ(2, state.totals);
    EXPECT_EQ("verifying", state.text);

    // A look that finds nothing lets the next change wake the GUI thread again.
    EXPECT_FALSE(latest.Take(state));
    EXPECT_TRUE(latest.SetStatusText("verified"));
    EXPECT_FALSE(latest.AddProgress(244));
    ASSERT_TRUE(latest.Take(state));
    EXPECT_EQ(500, state.done);
    EXPECT_EQ("verified", state.text);
}

TEST(LatestProgress, GuiThreadThatLooksWhileTheWorkerReportsEndsWithTheFinalState)
{
    constexpr int kPackets = 100000;
    CLatestProgress latest;
    std::atomic<int> wakeUps{-1};
    std::thread worker([&] { wakeUps = ReportPackets(latest, kPackets); });
    // The GUI thread looks as fast as it can; only a look that found nothing lets the
    // worker wake it again.
    int idleLooks = 0;
    CLatestProgress::State state;
    bool workerDone = false;
    while (!workerDone)
    {
        workerDone = wakeUps >= 0;
        if (!latest.Take(state))
            ++idleLooks;
    }
    worker.join();
    while (latest.Take(state))
    {
    }
    EXPECT_EQ(kPackets, state.done);
    EXPECT_EQ("packet " + std::to_string(kPackets), state.text);
    EXPECT_LE(wakeUps, idleLooks + 1) << "the worker woke the GUI thread while it was awake";
}
