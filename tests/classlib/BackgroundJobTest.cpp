// One job at a time on a thread of its own: in order, while the owner goes on, with
// what a job throws coming back to the owner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "COrvBackgroundJob.h"

TEST(BackgroundJob, JobsRunInOrderOnAnotherThreadWhileTheOwnerGoesOn)
{
    COrvBackgroundJob job;
    std::vector<int> done;
    std::atomic<bool> release{false};
    std::thread::id ranOn;
    job.Start(
        [&]
        {
            ranOn = std::this_thread::get_id();
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            done.push_back(1);
        });
    // The owner is not held up by a job that waits.
    release = true;
    for (int i = 2; i <= 200; ++i)
        job.Start([&done, i] { done.push_back(i); });
    job.Wait();
    EXPECT_NE(ranOn, std::this_thread::get_id());
    ASSERT_EQ(done.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(done[i], i + 1);
}

TEST(BackgroundJob, WaitRethrowsWhatAJobThrewOnceAndTheNextJobStillRuns)
{
    COrvBackgroundJob job;
    job.Start([] { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(job.Wait(), std::runtime_error);
    EXPECT_NO_THROW(job.Wait());
    bool ran = false;
    job.Start([&] { ran = true; });
    job.Wait();
    EXPECT_TRUE(ran);
}

TEST(BackgroundJob, DestructionWaitsForTheRunningJob)
{
    std::atomic<bool> finished{false};
    {
        COrvBackgroundJob job;
        job.Start(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                finished = true;
            });
    }
    EXPECT_TRUE(finished);
    // What a job throws while nobody waits any more is dropped.
    {
        COrvBackgroundJob job;
        job.Start([] { throw std::runtime_error("late"); });
    }
}
