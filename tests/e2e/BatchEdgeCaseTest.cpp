// Batch jobs as users run them, at their edges: gateway faults in the middle of a job,
// unusual files and option values, and the one-line report on standard error.

#include "BatchE2ESupport.h"

#include "BatchExitStatus.h"
#include "SimGateway.h"
#include "TestDeadline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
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

class BatchEdgeCaseTest : public ::testing::Test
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

class BatchLoadFailureTest : public BatchEdgeCaseTest, public ::testing::WithParamInterface<LoadFailure>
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
                                           LoadFailure{"Empty", "", 147},
                                           LoadFailure{"RecordType", ":0400000001020304F2\n:00000006FA\n", 144},
                                           LoadFailure{"Checksum", ":0400000001020304F3\n", 146},
                                           LoadFailure{"Joined", ":0400000001020304F2:0400100011121314A2\n", 145}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line states the failure: no question of a dialog, and a file that was read is
// not one that "could not be opened".
TEST_F(BatchEdgeCaseTest, LoadFailureLineStatesTheFailure)
{
    const struct
    {
        const char* content;
        const char* says;
    } cases[] = {
        {":00000006FA\n", ": Invalid record type in data line: :00000006FA."},
        {":0400000001020304F3\n", ": Invalid checksum in data line: :0400000001020304F3."},
        {"", " holds no data."},
    };
    for (const auto& c : cases)
    {
        const std::string path = File("image.hex", c.content);
        const ProcessResult result = RunJob("write", {"-file", path});
        EXPECT_THAT(result.err, HasSubstr("File <" + path + ">" + c.says)) << result.err;
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("could not be opened"))) << result.err;
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("Ignore error?"))) << result.err;
    }
}

// A file's bytes must not drive the terminal the line goes to.
TEST_F(BatchEdgeCaseTest, LoadFailureLineShowsControlCharactersAsEscapes)
{
    const std::string path = File("image.hex", ":0400000001020304F2\x1b]0;owned\x07\xff\n");
    const ProcessResult result = RunJob("write", {"-file", path});
    EXPECT_EQ(145, result.status);
    EXPECT_THAT(result.err, HasSubstr(":0400000001020304F2\\x1b]0;owned\\x07\\xff."));
    EXPECT_EQ(std::string::npos, result.err.find('\x1b'));
    EXPECT_EQ(145u, ReportedResult(result.err));
}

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

class BatchGatewayFaultTest : public BatchEdgeCaseTest, public ::testing::WithParamInterface<FaultCase>
{
};

// A fault in the middle of a read fails the job with its mapped status and leaves the
// file that was there, as does an answer with one received byte more than were clocked
// out; frames split across writes are no fault, and a made-up confirmation sent ahead
// of its request is never taken for its answer.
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
                                           FaultCase{"SplitWrites", SimFaultKind::SplitWrites, false},
                                           FaultCase{"ExtraByte", SimFaultKind::ExtraByte, true},
                                           FaultCase{"ForgedNext", SimFaultKind::ForgedNext, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An address that no host can have is refused with its line and never stored: the
// settings file stays readable for the next run, which still has the stored address.
TEST_F(BatchEdgeCaseTest, AnAddressNoHostCanHaveIsNeverStored)
{
    const std::string settings = scratch.File(".foxrc/Orvanta GmbH/Ferrowrite");
    ASSERT_EQ(0, RunJob("read", {"-file", scratch.File("first.bin"), "-filetype", "3"}).status);
    for (const std::string& address : {std::string(3000, 'a'), std::string("10.0.0.1 10.0.0.2")})
    {
        const ProcessResult refused = e2e::Run({FerrowritePath(), "read", "-ipaddress", address, "-eeprom", "M95010",
                                                "-nowindow", "-file", scratch.File("refused.bin"), "-filetype", "3"},
                                               scratch.Path());
        EXPECT_NE(0, refused.status);
        EXPECT_THAT(refused.err, HasSubstr("Ferrowrite: error: The gateway address must be a host name or address of "
                                           "at most 255 characters, without blanks or control characters.\n"));
        EXPECT_THAT(ReadFile(settings), HasSubstr("ipaddress=" + gateway.Address() + "\n"));

        // The next run takes the stored address and reads the file without complaint.
        const ProcessResult next = e2e::Run({FerrowritePath(), "read", "-eeprom", "M95010", "-nowindow", "-file",
                                             scratch.File("next.bin"), "-filetype", "3"},
                                            scratch.Path());
        EXPECT_EQ(0, next.status) << next.err;
        EXPECT_EQ("", next.err);
    }
}

// A standard-mode DataFlash whose status answer carries one byte more than was clocked
// out would be taken for one in its binary page mode, every page read short: the read
// fails instead, and nothing is saved.
TEST(BatchDataFlashTest, StatusAnswerWithAByteTooManyFailsTheRead)
{
    ScratchDirectory scratch;
    SimGateway gateway;
    gateway.SetMemoryPart("AT45DB041D", SimPageMode::Standard);
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    SimFault extra;
    extra.kind = SimFaultKind::ExtraByte;
    extra.extraByte = 0xFF;
    gateway.InjectFault(SimCommand::kSpiDataReq, extra);
    const std::string path = scratch.File("read.bin");
    const ProcessResult result = e2e::Run({FerrowritePath(), "read", "-ipaddress", gateway.Address(), "-eeprom",
                                           "AT45DB041D", "-nowindow", "-file", path, "-filetype", "3"},
                                          scratch.Path());
    const unsigned reported = ReportedResult(result.err);
    EXPECT_NE(0u, reported);
    EXPECT_EQ(BatchExitStatus(reported), result.status);
    EXPECT_NE(0, ::access(path.c_str(), F_OK)) << "nothing saved";
    const std::vector<SimTelegram> received = gateway.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), received.back().command);
}

// A read saved over another user's file leaves that user's file with its mode, the
// new contents in it.
TEST_F(BatchEdgeCaseTest, ReadSavedOverAFileKeepsItsOwnerAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const std::vector<uint8_t> contents = Pattern(128, 6);
    gateway.MemoryPart()->Preset(0, contents);
    const std::string path = File("theirs.bin", "the previous file");
    ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    const ProcessResult result = RunJob("read", {"-file", path, "-filetype", "3"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(std::string(contents.begin(), contents.end()), ReadFile(path));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid);
    EXPECT_EQ(65534u, st.st_gid);
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

// A read into a named pipe feeds the program at its other end; the pipe is not
// replaced by a regular file (nor would /dev/null or /dev/stdout be).
TEST_F(BatchEdgeCaseTest, ReadIntoANamedPipeWritesThroughIt)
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
TEST_F(BatchEdgeCaseTest, NegativeBaudrateTakesTheDefault)
{
    const ProcessResult result =
        RunJob("write", {"-file", File("image.hex", ":0400000001020304F2\n"), "-baudrate", "-5"});
    ASSERT_EQ(0, result.status) << result.err;
    ASSERT_TRUE(gateway.LastSpiGlobals().has_value());
    EXPECT_EQ(100000u, gateway.LastSpiGlobals()->baudRate);
}

// Every file type has its rule: a load reads a type beyond 3 as S-records, so an Intel
// HEX file is refused and nothing is written.
TEST_F(BatchEdgeCaseTest, FileTypeBeyondThreeLoadsAsSRecords)
{
    const ProcessResult srecord =
        RunJob("write", {"-file", File("image.s19", "S107000001020304EE\n"), "-filetype", "9"});
    ASSERT_EQ(0, srecord.status) << srecord.err;
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), gateway.MemoryPart()->Peek(0, 4));

    const size_t connections = gateway.AcceptedConnections();
    const ProcessResult intel =
        RunJob("write", {"-file", File("image.hex", ":0400100011121314A2\n"), "-filetype", "9"});
    EXPECT_EQ(145, intel.status);
    EXPECT_EQ(connections, gateway.AcceptedConnections());
}

// A device time-out of 0 would fail every step at once; it takes the default.
TEST_F(BatchEdgeCaseTest, DeviceTimeoutOfZeroProgramsNormally)
{
    const ProcessResult result =
        RunJob("write", {"-file", File("image.hex", ":0400000001020304F2\n"), "-devicetimeout", "0"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), gateway.MemoryPart()->Peek(0, 4));
}

// A mistyped option is named; the job goes on with the default it leaves.
TEST_F(BatchEdgeCaseTest, UnknownOptionIsNamedAndTheJobGoesOn)
{
    const ProcessResult result =
        RunJob("write", {"-file", File("image.hex", ":0400000001020304F2\n"), "-eprom", "M25P80"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("Ferrowrite: warning: Unknown or repeated option ignored: -eprom\n", result.err);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), gateway.MemoryPart()->Peek(0, 4));
}

// M95010 offers clock modes 0 and 3 only: the job runs with what the panel shows and
// says so.
TEST_F(BatchEdgeCaseTest, ClockModeTheTypeLacksIsNamed)
{
    const ProcessResult result =
        RunJob("write", {"-file", File("image.hex", ":0400000001020304F2\n"), "-clock", "2", "-level", "1"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("Ferrowrite: warning: M95010 does not offer clock mode 2; the job runs with clock mode 0.\n", result.err);
    ASSERT_TRUE(gateway.LastSpiGlobals().has_value());
    EXPECT_EQ(0u, gateway.LastSpiGlobals()->clockMode);
    EXPECT_EQ(1u, gateway.LastSpiGlobals()->signalLevel);
}

// A read must not replace a file its user may not write: 128, and the file stays.
TEST_F(BatchEdgeCaseTest, ReadOnlyTargetOfAReadStaysAsItWas)
{
    gateway.MemoryPart()->Preset(0, Pattern(128, 2));
    const std::string path = File("ro.hex", "the previous file");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
    const ProcessResult result = RunAsOrdinaryUser(
        {FerrowritePath(), "read", "-ipaddress", gateway.Address(), "-eeprom", "M95010", "-nowindow", "-file", path},
        scratch);
    EXPECT_EQ(128, result.status) << result.err;
    EXPECT_EQ(128u, ReportedResult(result.err));
    EXPECT_THAT(result.err, HasSubstr("File <" + path + "> could not be opened: Permission denied\n"));
    EXPECT_EQ("the previous file", ReadFile(path));
}

// A file the user may write, in a sticky folder that lets nobody but its owner replace
// it, is written in place as a shell's redirection writes it, and keeps its owner and
// mode; one the user may not write stays as it was.
TEST_F(BatchEdgeCaseTest, AnotherUsersFileInAStickyFolderIsWrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const std::vector<uint8_t> contents = Pattern(128, 8);
    gateway.MemoryPart()->Preset(0, contents);
    const std::string folder = scratch.File("sticky");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(folder.c_str(), 01777));
    const uid_t other = kOrdinaryUser - 1;
    const struct
    {
        mode_t mode;
        int status;
        const char* said;
    } cases[] = {{0666, 0, ""}, {0644, 128, "could not be opened: Permission denied"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const std::string path = File("sticky/theirs.bin", "the previous, longer file of another user");
        ASSERT_EQ(0, ::chown(path.c_str(), other, other));
        ASSERT_EQ(0, ::chmod(path.c_str(), c.mode));
        const ProcessResult result =
            RunAsOrdinaryUser({FerrowritePath(), "read", "-ipaddress", gateway.Address(), "-eeprom", "M95010",
                               "-nowindow", "-file", path, "-filetype", "3"},
                              scratch);
        EXPECT_EQ(c.status, result.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.said));
        EXPECT_EQ(c.status == 0 ? std::string(contents.begin(), contents.end())
                                : "the previous, longer file of another user",
                  ReadFile(path));
        struct stat st;
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_EQ(other, st.st_uid);
        EXPECT_EQ(c.mode, st.st_mode & 07777);
        EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder), {})) << "nothing left beside it";
    }
}

// Under detection an indented record is written as the record it is, and an S-record in
// lower case is refused before the gateway hears of it: never are their characters written.
TEST_F(BatchEdgeCaseTest, DetectedIndentedOrLowerCaseRecordsAreWrittenAsRecordsOrRefused)
{
    const struct
    {
        const char* name;
        const char* content;
        int status;
    } cases[] = {
        {"Intel HEX indented by blanks", "  :0400000001020304F2\n  :00000001FF\n", 0},
        {"Intel HEX indented by a tab", "\t:0400000001020304f2\r\n", 0},
        {"S-records indented", " \tS107000001020304EE\n \tS9030000FC\n", 0},
        {"S-records in lower case", "s107000001020304ee\ns9030000fc\n", 145},
    };
    for (const auto& c : cases)
    {
        gateway.MemoryPart()->Preset(0, std::vector<uint8_t>(16, 0xFF));
        const size_t connections = gateway.AcceptedConnections();
        const ProcessResult result = RunJob("write", {"-file", File("image.hex", c.content), "-filetype", "0"});
        EXPECT_EQ(c.status, result.status) << c.name << ": " << result.err;
        const std::vector<uint8_t> written =
            c.status == 0 ? std::vector<uint8_t>{1, 2, 3, 4} : std::vector<uint8_t>(4, 0xFF);
        EXPECT_EQ(written, gateway.MemoryPart()->Peek(0, 4)) << c.name;
        if (c.status != 0)
        {
            EXPECT_EQ(connections, gateway.AcceptedConnections()) << c.name;
        }
    }
}

// A comment line is skipped whatever its length.
TEST_F(BatchEdgeCaseTest, LongCommentLineIsSkipped)
{
    const std::string text = ":0400000001020304F2\n;" + std::string(1500, 'x') + "\n:0400100011121314A2\n";
    const ProcessResult result = RunJob("write", {"-file", File("image.hex", text)});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ((std::vector<uint8_t>{0x11, 0x12, 0x13, 0x14}), gateway.MemoryPart()->Peek(0x10, 4));
}

} // namespace

namespace
{
// SIGTERM and SIGINT cancel a running read as the cancel button does: the cancelled
// result, its line, CLOSE to the gateway, and the previous file with no temporary
// file beside it.
TEST(BatchSignalTest, TerminationDuringAReadCancelsTheJob)
{
    for (const int number : {SIGTERM, SIGINT})
    {
        ScratchDirectory scratch;
        SimGateway gateway;
        ASSERT_TRUE(StartSlowGateway(gateway, "M25P80")) << gateway.LastError();
        const std::string path = scratch.Write("read.hex", "the previous file");
        const std::string errPath = scratch.File("stderr");
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(err, 0);
        ChildProcess job({FerrowritePath(), "read", "-ipaddress", gateway.Address(), "-eeprom", "M25P80", "-nowindow",
                          "-file", path},
                         EnvironmentWith("HOME", scratch.Path()), err);
        ::close(err);
        ASSERT_TRUE(gateway.WaitForReceived(10, Scaled(std::chrono::seconds(20)))) << "the read did not start";
        job.Signal(number);
        EXPECT_EQ(163, job.WaitFor(kChildDeadlineMs)) << "signal " << number;
        EXPECT_EQ(0x3000000u, ReportedResult(ReadFile(errPath)));

        const std::vector<SimTelegram> received = gateway.Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), received.back().command);
        EXPECT_EQ("the previous file", ReadFile(path));
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            EXPECT_NE(".tmp", entry.path().extension().string()) << entry.path();
    }
}
} // namespace

namespace
{
// A read saved where no plain file is: a descriptor that the shell hands over, a pipe
// whose reader has gone, a link that leads nowhere yet.
class BatchOutputTest : public ::testing::Test
{
protected:
    // memory: a part whose image as Intel HEX fills a pipe, or a small one read as binary.
    void StartGateway(const char* memory)
    {
        m_sMemory = memory;
        gateway.SetMemoryPart(memory);
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        gateway.MemoryPart()->Preset(0, image);
    }

    // The read job as "$@" of a shell script run in the scratch directory.
    ProcessResult Shell(const std::string& script, const char* fileType = "3")
    {
        return e2e::Run({"/bin/bash", "-c", "cd \"$0\" && " + script, scratch.Path(), FerrowritePath(), "read",
                         "-ipaddress", gateway.Address(), "-eeprom", m_sMemory, "-nowindow", "-filetype", fileType},
                        scratch.Path());
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    const std::vector<uint8_t> image = Pattern(128, 7);
    const std::string imageText = std::string(image.begin(), image.end());
    std::string m_sMemory;
};

// An output that names a descriptor the shell opened is written into that descriptor as
// it stands: appending stays appending, an emptied file gets the image alone, and
// nothing is renamed over the file behind it. One the program was not given open for
// writing could not be opened, and nothing is made.
TEST_F(BatchOutputTest, ADescriptorOfTheShellIsWrittenAsItStands)
{
    StartGateway("M95010");
    const struct
    {
        const char* name;
        const char* script;
        int status;
        const char* earlier; // what out holds before the image; null: out is left alone
    } cases[] = {
        {"appended /dev/stdout", "\"$@\" -file /dev/stdout >> out", 0, "earlier\n"},
        {"emptied /dev/stdout", "\"$@\" -file /dev/stdout > out", 0, ""},
        {"appended /dev/stderr", "\"$@\" -file /dev/stderr 2>> out", 0, "earlier\n"},
        {"/dev/fd/3", "\"$@\" -file /dev/fd/3 3>> out", 0, "earlier\n"},
        {"/proc/self/fd/1", "\"$@\" -file /proc/self/fd/1 >> out", 0, "earlier\n"},
        {"its own process id", "exec \"$@\" -file /proc/$$/fd/1 >> out", 0, "earlier\n"},
        {"a link to a link to /dev/stdout", "ln -sf /dev/stdout a && ln -sf a b && \"$@\" -file b >> out", 0,
         "earlier\n"},
        {"a closed descriptor", "\"$@\" -file /dev/fd/7", 128, nullptr},
        {"a closed standard output", "\"$@\" -file /dev/stdout >&-", 128, nullptr},
        {"standard input, open for reading", "\"$@\" -file /dev/stdin < out", 128, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string out = WriteFile(scratch.File("out"), "earlier\n");
        const ProcessResult result = Shell(c.script);
        ASSERT_EQ(c.status, result.status) << result.err;
        if (c.status == 0)
            EXPECT_EQ("", result.err);
        else
        {
            EXPECT_EQ(static_cast<unsigned>(c.status), ReportedResult(result.err));
            EXPECT_THAT(result.err, HasSubstr("could not be opened: Bad file descriptor\n"));
        }
        EXPECT_EQ(c.earlier ? c.earlier + imageText : "earlier\n", ReadFile(out));
        EXPECT_FALSE(std::filesystem::is_symlink(out));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("b")));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ((std::set<std::string>{".foxrc", "a", "b", "out"}), names) << "nothing made beside out";
}

// A pipe whose reader has gone: the open succeeded, the write failed, so the image could
// not be saved, and the line says why.
TEST_F(BatchOutputTest, APipeWhoseReaderHasGoneCouldNotBeSaved)
{
    // 64 KiB as Intel HEX: more than a pipe holds, so that the reader leaves mid-way.
    StartGateway("M25P05");
    const struct
    {
        const char* name;
        const char* script;
        const char* file;
    } cases[] = {
        {"standard output", "\"$@\" -file /dev/stdout | head -c 100 > /dev/null; echo \"status=${PIPESTATUS[0]}\" >&3",
         "/dev/stdout"},
        {"named pipe", "mkfifo fifo && { head -c 100 fifo > /dev/null & }; \"$@\" -file fifo; echo \"status=$?\" >&3",
         "fifo"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ProcessResult result = Shell(std::string("exec 3>&1; ") + c.script, "1");
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("status=129\n", result.out) << result.err;
        EXPECT_EQ(0x81u, ReportedResult(result.err));
        EXPECT_THAT(result.err, HasSubstr(std::string("File <") + c.file + "> could not be saved. Broken pipe"));
    }
}

// SIGTERM while the image waits for room in a full pipe that the shell handed over: the
// job ends cancelled, as it does while a named pipe waits for its reader.
TEST_F(BatchOutputTest, TerminationWhileAFullPipeBlocksTheSaveCancelsTheJob)
{
    StartGateway("M25P05");
    const std::string errPath = scratch.File("stderr");
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    ChildProcess job({FerrowritePath(), "read", "-ipaddress", gateway.Address(), "-eeprom", "M25P05", "-nowindow",
                      "-file", "/dev/stdout", "-filetype", "1"},
                     EnvironmentWith("HOME", scratch.Path()), err);
    ::close(err);
    const int capacity = ::fcntl(job.Output(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            int waiting = 0;
            return ::ioctl(job.Output(), FIONREAD, &waiting) == 0 && waiting > capacity - PIPE_BUF;
        }))
        << "the image did not fill the pipe";
    job.Signal(SIGTERM);
    EXPECT_EQ(163, job.WaitFor(20000));
    EXPECT_EQ(0x3000000u, ReportedResult(ReadFile(errPath)));
}

// A file-size limit fails the save as a full disk does: 129 naming the limit, the file
// as it was and nothing left beside it. The settings, which stay below the limit, are
// saved.
TEST_F(BatchOutputTest, AFileSizeLimitFailsTheSaveAsAFullDiskDoes)
{
    // 64 KiB, more than a file may grow to under a limit of 20 KiB.
    StartGateway("M25P05");
    for (const bool existing : {false, true})
    {
        SCOPED_TRACE(existing ? "an existing file" : "a new file");
        std::filesystem::remove(scratch.File("img.bin"));
        if (existing)
            WriteFile(scratch.File("img.bin"), "old\n");
        const ProcessResult result = Shell("ulimit -f 20 && \"$@\" -file img.bin");
        EXPECT_EQ(129, result.status);
        EXPECT_EQ("Ferrowrite: result 0x81: File <img.bin> could not be saved. File too large\n", result.err);
        if (existing)
        {
            EXPECT_EQ("old\n", ReadFile(scratch.File("img.bin")));
        }
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            names.insert(entry.path().filename().string());
        const std::set<std::string> left =
            existing ? std::set<std::string>{".foxrc", "img.bin"} : std::set<std::string>{".foxrc"};
        EXPECT_EQ(left, names);
        EXPECT_TRUE(std::filesystem::is_regular_file(scratch.File(".foxrc/Orvanta GmbH/Ferrowrite")));
    }
}

// Another process's descriptor leads where the system's open leads: once its file is
// deleted, to that file itself, never to a new file named after its link's text.
TEST_F(BatchOutputTest, AnotherProcesssDescriptorOfADeletedFileIsWrittenThrough)
{
    StartGateway("M95010");
    const ProcessResult result =
        Shell("exec 3<>g && echo old >&3 && rm g && \"$@\" -file /proc/$$/fd/3 && cat /proc/$$/fd/3 > back");
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(imageText, ReadFile(scratch.File("back")));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ((std::set<std::string>{".foxrc", "back"}), names) << "no file made after the link's text";
}

// A file that cannot be opened is named with the system's reason.
TEST_F(BatchOutputTest, AFileThatCannotBeOpenedIsNamedWithTheReason)
{
    StartGateway("M95010");
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char* what;
        const char* script;
        const char* file;
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {"a folder that is not there", "\"$@\" -file missing/img.bin", "missing/img.bin", "No such file or directory",
         false},
        {"a loop of links", "ln -s loop loop && \"$@\" -file loop", "loop", "Too many levels of symbolic links", false},
        {"a link another user planted in a sticky folder",
         "mkdir -m 1777 shared && echo mine > mine && ln -s ../mine shared/img.bin && chown -h 65534:65534 "
         "shared/img.bin && \"$@\" -file shared/img.bin",
         "shared/img.bin", "Permission denied", true},
        {"a read-only file system",
         "mkdir ro && unshare -m -- sh -c 'mount -t tmpfs -o ro tmpfs ro && exec \"$@\"' sh \"$@\" -file ro/img.bin",
         "ro/img.bin", "Read-only file system", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root)
            continue;
        const ProcessResult result = Shell(c.script);
        EXPECT_EQ(128, result.status);
        EXPECT_EQ(std::string("Ferrowrite: result 0x80: File <") + c.file + "> could not be opened: " + c.reason + "\n",
                  result.err);
    }
    if (root)
    {
        EXPECT_EQ("mine\n", ReadFile(scratch.File("mine")));
    }
}

// A link that leads nowhere yet stays a link, and the image is made where it leads, as a
// shell's redirection makes it; a link that can lead to no file stays as it is, and the
// image could not be opened.
TEST_F(BatchOutputTest, ALinkThatLeadsNowhereYetStaysALink)
{
    StartGateway("M95010");
    std::filesystem::create_directory(scratch.File("sub"));
    const struct
    {
        const char* link;
        const char* text;
        const char* made; // null: the save is refused
    } cases[] = {
        {"sub/up", "../made.bin", "made.bin"},
        {"chain", "sub/up", "made.bin"},
        {"in-missing-folder", "missing/x.bin", nullptr},
        {"loop", "loop", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.link);
        std::filesystem::remove(scratch.File("made.bin"));
        const std::string link = scratch.File(c.link);
        std::filesystem::create_symlink(c.text, link);
        const ProcessResult result = Shell("\"$@\" -file '" + link + "'");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(c.text, std::filesystem::read_symlink(link).string());
        if (c.made)
        {
            EXPECT_EQ(0, result.status) << result.err;
            EXPECT_EQ(imageText, ReadFile(scratch.File(c.made)));
        }
        else
        {
            EXPECT_EQ(128, result.status);
            EXPECT_EQ(0x80u, ReportedResult(result.err));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.File("missing")));
}
} // namespace
