// The toolkit-free parts of a batch job: the values a memory type offers, a job from its
// start to its conclusion against the simulated gateway (saved image, cancel, a cancel
// request before the start), "set" ended at once by a cancel, and the progress line.

#include "CBatchJob.h"
#include "CEEPromBuiltinTypes.h"
#include "CEEPromTypes.h"
#include "CSetCommand.h"
#include "CTerminalProgress.h"
#include "ProgrammerTestSupport.h"
#include "ScratchDirectory.h"
#include "SimGateway.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace
{
// Whether descriptor becomes readable within the tests' deadline.
bool Readable(int descriptor)
{
    // poll returns 1 only when this one descriptor has an event, so a timeout (0) and an error
    // (-1) both read as not readable.
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, kDeadlineMs) == 1;
}

// Each case runs a chosen set of values through WithOffered for a type and a mode, then checks the
// level, voltage, clock and erase type that come out, together with the device name.
TEST(JobValuesTest, TypeOffersDecide)
{
    const CEEPromType flash = BuiltinType("M25P80");
    const CEEPromType fram = BuiltinType("FM25CL64S");
    // The flash type offers level 0 first, and the cases below expect 0 wherever the chosen level
    // is not offered.
    ASSERT_EQ(OfferedSignalLevels(flash).front(), 0);
    // The FRAM type offers no erase command at all, which is what the two FRAM cases depend on.
    ASSERT_FALSE(fram.HasBulkErase() || fram.HasSectorErase() || fram.HasBlockErase() || fram.HasPageErase());
    const struct
    {
        const char* what;
        CEEPromType type;
        ProgrammerMode mode;
        JobChoice chosen;
        int level;
        int voltage;
        int clock;
        int erase;
    } cases[] = {
        {"offered values stay",
         flash,
         PROGRAMMER_MODE_WRITE,
         {0, 1, OfferedClockModes(flash).back(), 1},
         0,
         1,
         OfferedClockModes(flash).back(),
         1},
        {"what is not offered becomes the first offered",
         flash,
         PROGRAMMER_MODE_WRITE,
         {257, 7, 9, 0},
         0,
         0,
         OfferedClockModes(flash).front(),
         0},
        {"the level decides the support voltage",
         flash,
         PROGRAMMER_MODE_READ,
         {OfferedSignalLevels(flash).back(), 1, 0, 0},
         OfferedSignalLevels(flash).back(),
         SupportVoltageFor(OfferedSignalLevels(flash).back(), 1),
         OfferedClockModes(flash).front(),
         0},
        {"a write without erase commands erases nothing",
         fram,
         PROGRAMMER_MODE_WRITE,
         {0, 0, 0, 0},
         0,
         0,
         OfferedClockModes(fram).front(),
         ERASE_TYPE_NONE},
        {"an erase type that erases nothing stays",
         flash,
         PROGRAMMER_MODE_WRITE,
         {0, 0, 0, 7},
         0,
         0,
         OfferedClockModes(flash).front(),
         7},
        {"a clear has the type's one erase type",
         fram,
         PROGRAMMER_MODE_CLEAR,
         {0, 0, 0, 0},
         0,
         0,
         OfferedClockModes(fram).front(),
         ERASE_TYPE_VALUE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Take the second case: level 257, voltage 7 and clock 9 are not offered by the flash
        // type, so they become 0, 0 and the first clock mode, while erase 0 stays.
        const ProgrammerJob job = WithOffered(ProgrammerJob{}, c.chosen, c.type, c.mode);
        EXPECT_EQ(job.signalLevel, c.level);
        EXPECT_EQ(job.voltage, c.voltage);
        EXPECT_EQ(job.clockMode, c.clock);
        EXPECT_EQ(job.eraseType, c.erase);
        // In every case, whatever the mode, the job must read the whole memory of its type.
        EXPECT_TRUE(job.ReadsWholeMemory(c.type));
        EXPECT_EQ(job.deviceName, c.type.GetName());
    }
    // Level 2 with 1 asked gives 0, while level 3 with 0 asked gives 1.
    EXPECT_EQ(SupportVoltageFor(2, 1), 0);
    EXPECT_EQ(SupportVoltageFor(3, 0), 1);
}

// Each test gets a fresh catalogue filled with the built-in types and a simulated gateway holding
// an M95128 part, both set up before any job is built.
class BatchJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CBatchJob looks its device name up in this catalogue, so an empty catalogue would make
        // every job fail with kUnknownMemoryType.
        FillBuiltinEEPromTypes(catalogue);
        part = &gateway.SetMemoryPart("M95128");
        // Port 0 lets the gateway pick a free port, and Request reads it back through Port().
        ASSERT_TRUE(gateway.StartOnFreeLoopback(0)) << gateway.LastError();
    }

    // Builds a binary-file request aimed at this fixture's gateway and its M95128 part, with the
    // step timeout passed through Scaled.
    BatchJobRequest Request(ProgrammerMode mode, const std::string& file)
    {
        BatchJobRequest request;
        request.mode = mode;
        request.values = ProgrammerJob{.address = gateway.Address(),
                                       .port = gateway.Port(),
                                       .deviceName = "M95128",
                                       .baudRate = 100000,
                                       .stepTimeoutMs = Scaled(10000)};
        request.file = file;
        request.fileType = CHexfile::formatBinary;
        return request;
    }

    ScratchDirectory scratch;
    CEEPromTypes catalogue{scratch.File("none.ini").c_str()};
    SimGateway gateway;
    SimMemoryPart* part = nullptr;
    // Every job built here shares this flag, and setting it before Begin makes Begin return
    // PROGRAMMER_CANCELLED without connecting.
    std::atomic<bool> cancelRequest{false};
};

TEST_F(BatchJobTest, ReadRunsToItsEndAndSavesTheImage)
{
    // Fill the part with a pattern so the saved file can be compared with it byte by byte.
    part->Preset(0, Pattern(part->Size(), 5));
    const std::string file = scratch.File("read.bin");
    CBatchJob job(catalogue, Request(PROGRAMMER_MODE_READ, file), cancelRequest);
    // Begin returns 0 once the job has started, and the end of the job is signalled on the end
    // descriptor, which is polled before Conclude.
    ASSERT_EQ(0, job.Begin());
    EXPECT_TRUE(job.IsRunning());
    ASSERT_TRUE(Readable(job.GetEndDescriptor())) << "the job did not end";
    // Conclude is called only after the end descriptor has become readable, and it leaves the job
    // no longer running.
    EXPECT_EQ(0, job.Conclude());
    EXPECT_FALSE(job.IsRunning());
    EXPECT_EQ(part->Contents(), ReadBytes(file));
    // readEnd is the last address read, so a whole-memory read ends at the part size minus one.
    EXPECT_EQ(job.GetValues().readEnd, part->Size() - 1);
}

TEST_F(BatchJobTest, CancelledJobLeavesNoFile)
{
    SimFault slow;
    slow.kind = SimFaultKind::LateReply;
    slow.delay = std::chrono::milliseconds(20);
    // Every SPI data request is answered 20 ms late for the rest of the test, so the read is still
    // going when the cancel arrives.
    gateway.InjectFault(SimCommand::kSpiDataReq, slow, SimGateway::kForever);
    const std::string file = scratch.File("read.bin");
    CBatchJob job(catalogue, Request(PROGRAMMER_MODE_READ, file), cancelRequest);
    ASSERT_EQ(0, job.Begin());
    // Waiting until the gateway has received four telegrams places the cancel in the middle of the
    // job rather than before it starts.
    ASSERT_TRUE(gateway.WaitForReceived(4, std::chrono::milliseconds(kDeadlineMs)));
    job.Cancel();
    ASSERT_TRUE(Readable(job.GetEndDescriptor())) << "the cancelled job did not end";
    EXPECT_EQ(PROGRAMMER_CANCELLED, job.Conclude());
    // A cancelled read leaves no partial image behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    // Even a cancelled job closes the SPI device, so the last telegram received is the SPI close.
    EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), gateway.Received().back().command);
}

// Asked to stop before it began, or named a type the catalogue lacks: nothing is sent.
TEST_F(BatchJobTest, JobThatCannotStartSendsNothing)
{
    BatchJobRequest unknown = Request(PROGRAMMER_MODE_CLEAR, "");
    unknown.values.deviceName = "NoSuchPart";
    CBatchJob missing(catalogue, unknown, cancelRequest);
    EXPECT_EQ(CBatchJob::kUnknownMemoryType, missing.Begin());
    EXPECT_EQ(catalogue.UnknownNameText("NoSuchPart"), missing.GetFailureText());

    // The flag is set before the second job is constructed, so that job sees the cancel as soon as
    // Begin is called.
    cancelRequest = true;
    CBatchJob cancelled(catalogue, Request(PROGRAMMER_MODE_CLEAR, ""), cancelRequest);
    EXPECT_EQ(PROGRAMMER_CANCELLED, cancelled.Begin());
    EXPECT_FALSE(cancelled.IsRunning());
    // Neither job connected to the gateway.
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

// A cancel while OPEN waits for an answer that never comes ends "set" at once, without
// the values.
TEST_F(BatchJobTest, SetEndsAtOnceOnACancel)
{
    // A gateway of its own whose SPI OPEN is never answered, so the set command waits on OPEN
    // until it is cancelled.
    SimGateway silent;
    SimFault never;
    never.kind = SimFaultKind::NoReply;
    const uint16_t open = SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen);
    silent.InjectFault(open, never, SimGateway::kForever);
    ASSERT_TRUE(silent.StartOnFreeLoopback(5002)) << silent.LastError();
    CSetCommand command({.address = silent.Address(), .baudRate = 100000}, cancelRequest);
    command.Begin();
    // Once OPEN has arrived, the command is waiting for an answer that will never come.
    ASSERT_TRUE(silent.WaitForReceived(1, std::chrono::milliseconds(kDeadlineMs)));
    // The clock is read just before the cancel, so the check below measures only how long the
    // cancel takes.
    const auto cancelled = std::chrono::steady_clock::now();
    cancelRequest = true;
    command.Cancel();
    ASSERT_TRUE(Readable(command.GetEndDescriptor()));
    EXPECT_EQ(PROGRAMMER_CANCELLED, command.Finish());
    // The command must end within a scaled 1.5 s of the cancel instead of waiting on the silent
    // gateway.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, Scaled(std::chrono::milliseconds(1500)));
    // No SetGlobals telegram may reach the gateway, so a cancelled set sends none of its values.
    for (const SimTelegram& telegram : silent.Received())
        EXPECT_NE(SimCommand::kSpiSetGlobals, telegram.command);
}

// The rate is the fourth argument divided by the seconds, and the time left is the remaining bytes
// divided by that rate.
TEST(TerminalProgressTest, LineTellsStepPercentBytesRateAndTimeLeft)
{
    // An erase step shows neither percent nor bytes, only the elapsed 3.2 s, written as 0:03.
    EXPECT_EQ("Erasing  0:03", CTerminalProgress::Line(ProgrammerStep::Erasing, 0, 1024, 0, 3.2));
    // No rate before half a second, nor without bytes.
    EXPECT_EQ("Writing 0%  0 of 1024 bytes", CTerminalProgress::Line(ProgrammerStep::Writing, 0, 1024, 0, 2.0));
    EXPECT_EQ("Reading 50%  512 of 1024 bytes", CTerminalProgress::Line(ProgrammerStep::Reading, 512, 1024, 512, 0.4));
    // 512 bytes in 0.5 s is 1024 B/s, shown as 1.0 KiB/s, and the remaining 512 bytes need 0.5 s,
    // shown as 0:01.
    EXPECT_EQ("Verifying 50%  512 of 1024 bytes  1.0 KiB/s  0:01 left",
              CTerminalProgress::Line(ProgrammerStep::Verifying, 512, 1024, 512, 0.5));
    // 2097152 B/s is 2.0 MiB/s, and the 12582912 bytes that remain take 6 s at that rate.
    EXPECT_EQ("Reading 25%  4194304 of 16777216 bytes  2.0 MiB/s  0:06 left",
              CTerminalProgress::Line(ProgrammerStep::Reading, 4194304, 16777216, 2097152, 1.0));
    // 4194304 bytes left at 1024 B/s is 4096 s, which takes the hour form 1:08:16, while 1024 of
    // 4195328 bytes rounds down to 0%.
    EXPECT_EQ("Reading 0%  1024 of 4195328 bytes  1.0 KiB/s  1:08:16 left",
              CTerminalProgress::Line(ProgrammerStep::Reading, 1024, 4195328, 1024, 1.0));
    // A position past the total is shown as the total and 100%, and a rate under 1 KiB/s is given
    // in plain bytes.
    EXPECT_EQ("Writing 100%  1024 of 1024 bytes  200 B/s  0:00 left",
              CTerminalProgress::Line(ProgrammerStep::Writing, 2048, 1024, 200, 1.0));
}
} // namespace
