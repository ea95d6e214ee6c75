// Batch jobs as users run them, at their edges: gateway faults in the middle of a job,
// unusual files and option values, and the one-line report on standard error.

#include "BatchE2ESupport.h"

#include "BatchExitStatus.h"
#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
// The result that the report on standard error names; the report is exactly one line.
unsigned ReportedResult(const std::string& err)
{
    unsigned result = 0;
    EXPECT_EQ(1, std::sscanf(err.c_str(), "Ferrowrite: result 0x%x: ", &result)) << err;
    EXPECT_EQ(err.size() - 1, err.find('\n')) << "one line: " << err;
    return result;
}

class BatchQaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.SetMemoryPart("M95010");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    }

    ProcessResult RunJob(const std::string& command, std::vector<std::string> options)
    {
        std::vector<std::string> argv = {FerrowritePath(), command,  "-ipaddress", gateway.Address(),
                                         "-eeprom",        "M95010", "-nowindow"};
        argv.insert(argv.end(), options.begin(), options.end());
        return e2e::Run(argv, scratch.Path());
    }

    std::string File(const std::string& name, const std::string& content)
    {
        const std::string path = scratch.File(name);
        WriteFile(path, content);
        return path;
    }

    ScratchDirectory scratch;
    SimGateway gateway;
};

struct LoadFailure
{
    const char* name;
    const char* content;
    int status;
};

void PrintTo(const LoadFailure& c, std::ostream* out)
{
    *out << c.name;
}

class BatchLoadFailureTest : public BatchQaTest, public ::testing::WithParamInterface<LoadFailure>
{
};

// The hex file's texts span several lines; standard error still gets one.
TEST_P(BatchLoadFailureTest, IsReportedOnOneLine)
{
    const LoadFailure& c = GetParam();
    const ProcessResult result = RunJob("write", {"-file", File("image file.hex", c.content)});
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(static_cast<unsigned>(c.status), ReportedResult(result.err));
    EXPECT_THAT(result.err, HasSubstr("image file.hex"));
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

INSTANTIATE_TEST_SUITE_P(Files, BatchLoadFailureTest,
                         ::testing::Values(LoadFailure{"Truncated", ":0400000001020304F2\n:1000100010111213\n", 145},
                                           LoadFailure{"Empty", "", 147}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase
{
    const char* name;
    SimFaultKind kind;
    bool fails;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class BatchGatewayFaultTest : public BatchQaTest, public ::testing::WithParamInterface<FaultCase>
{
};

// A fault in the middle of a read fails the job with its mapped status and leaves the
// file that was there; frames split across writes are no fault.
TEST_P(BatchGatewayFaultTest, ReadKeepsTheOldFileUnlessItSucceeds)
{
    const FaultCase& c = GetParam();
    const std::vector<uint8_t> contents = Pattern(128, 9);
    gateway.MemoryPart()->Preset(0, contents);
    const std::string path = File("read.bin", "the previous file");
    SimFault fault;
    fault.kind = c.kind;
    fault.returnCode = 0x05;
    fault.chunkSize = 3;
    gateway.InjectFault(SimCommand::kSpiDataReq, fault, 40);
    const ProcessResult result = RunJob("read", {"-file", path, "-filetype", "3"});
    if (!c.fails)
    {
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(std::string(contents.begin(), contents.end()), ReadFile(path));
        return;
    }
    const unsigned reported = ReportedResult(result.err);
    EXPECT_NE(0u, reported);
    EXPECT_EQ(BatchExitStatus(reported), result.status);
    EXPECT_EQ("the previous file", ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchGatewayFaultTest,
                         ::testing::Values(FaultCase{"ReturnCode", SimFaultKind::ReturnCode, true},
                                           FaultCase{"WrongCheck", SimFaultKind::WrongCheck, true},
                                           FaultCase{"CloseConnection", SimFaultKind::CloseConnection, true},
                                           FaultCase{"SplitWrites", SimFaultKind::SplitWrites, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read into a named pipe feeds the program at its other end; the pipe is not
// replaced by a regular file (nor would /dev/null or /dev/stdout be).
TEST_F(BatchQaTest, ReadIntoANamedPipeWritesThroughIt)
{
    const std::vector<uint8_t> contents = Pattern(128, 4);
    gateway.MemoryPart()->Preset(0, contents);
    const std::string path = scratch.File("pipe");
    ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ProcessResult result = RunJob("read", {"-file", path, "-filetype", "3"});
    char received[256];
    const ssize_t got = ::read(reader, received, sizeof received);
    ::close(reader);
    ASSERT_EQ(0, result.status) << result.err;
    struct stat st;
    ASSERT_EQ(0, ::lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(std::string(contents.begin(), contents.end()),
              std::string(received, got > 0 ? static_cast<size_t>(got) : 0));
}

// A negative baud rate is no SPI clock: it must not reach the gateway as 4294967291.
TEST_F(BatchQaTest, NegativeBaudrateTakesTheDefault)
{
    const ProcessResult result =
        RunJob("write", {"-file", File("image.hex", ":0400000001020304F2\n"), "-baudrate", "-5"});
    ASSERT_EQ(0, result.status) << result.err;
    ASSERT_TRUE(gateway.LastSpiGlobals().has_value());
    EXPECT_EQ(100000u, gateway.LastSpiGlobals()->baudRate);
}

// A file type that no format has is the option's default, Intel HEX, not a reading
// as S-records that reports a checksum error.
TEST_F(BatchQaTest, UnknownFileTypeTakesTheDefault)
{
    const ProcessResult result =
        RunJob("write", {"-file", File("image.hex", ":0400000001020304F2\n"), "-filetype", "9"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), gateway.MemoryPart()->Peek(0, 4));
}

// A comment line is skipped whatever its length.
TEST_F(BatchQaTest, LongCommentLineIsSkipped)
{
    const std::string text = ":0400000001020304F2\n;" + std::string(1500, 'x') + "\n:0400100011121314A2\n";
    const ProcessResult result = RunJob("write", {"-file", File("image.hex", text)});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x12, 0x13, 0x14}), gateway.MemoryPart()->Peek(0x10, 4));
}

} // namespace
