// Batch jobs whose image files are unusual: joined records, devices and /proc files,
// images far larger than the memory under an address-space limit, and signals while a
// file is loaded or saved.

#include "BatchE2ESupport.h"

#include "Sanitizers.h"
#include "SimGateway.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "SilentListener.h"
#include "TestDeadline.h"

using namespace e2e;

namespace
{
constexpr const char* kMemory = "M95128";
constexpr size_t kMemoryBytes = 16384;
constexpr const char* kLimit1_5G = "--as=1610612736";
constexpr const char* kLimit700M = "--as=734003200";

unsigned ReportedResult(const std::string& err)
{
    unsigned result = 0;
    EXPECT_EQ(1, std::sscanf(err.c_str(), "Ferrowrite: result 0x%x: ", &result)) << err;
    return result;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class BatchBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.SetMemoryPart(kMemory);
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    }

    std::vector<std::string> Job(const std::string& command, const std::vector<std::string>& options)
    {
        std::vector<std::string> argv = {FerrowritePath(), command, "-ipaddress", gateway.Address(),
                                         "-eeprom",        kMemory, "-nowindow"};
        argv.insert(argv.end(), options.begin(), options.end());
        return argv;
    }

    // The job under an address-space limit.
    std::vector<std::string> Limited(const char* limit, const std::vector<std::string>& job)
    {
        std::vector<std::string> argv = {"/usr/bin/prlimit", limit, "--"};
        argv.insert(argv.end(), job.begin(), job.end());
        return argv;
    }

    ScratchDirectory scratch;
    SimGateway gateway;
};

// Two S-records joined on one line: a bad line, and nothing reaches the part.
TEST_F(BatchBoundsTest, JoinedSRecordsWriteNothing)
{
    const std::string path = scratch.Write("joined.s19", "S10500001234B4S1050002ABCD80\n");
    const ProcessResult result = e2e::Run(Job("write", {"-file", path, "-filetype", "2"}), scratch.Path());
    EXPECT_EQ(145, result.status) << result.err;
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

// A /proc file reports a size of 0; its bytes reach the part all the same (or, on a
// machine whose /proc/cpuinfo outgrows the part, it is refused as any larger image).
TEST_F(BatchBoundsTest, ProcFileAsABinaryImageArrivesInThePart)
{
    for (const char* file : {"/proc/version", "/proc/cpuinfo"})
    {
        gateway.MemoryPart()->Preset(0, std::vector<uint8_t>(kMemoryBytes, 0xFF));
        const std::string expected = ReadFile(file);
        const ProcessResult result = e2e::Run(Job("write", {"-file", file, "-filetype", "3"}), scratch.Path());
        if (expected.size() > kMemoryBytes)
        {
            EXPECT_EQ(165, result.status) << file << ": " << result.err;
            continue;
        }
        ASSERT_EQ(0, result.status) << file << ": " << result.err;
        const std::vector<uint8_t> memory = gateway.MemoryPart()->Contents();
        const std::string stable = expected.substr(0, expected.find("MHz")); // the clock changes between reads
        ASSERT_GE(memory.size(), stable.size());
        EXPECT_EQ(stable, std::string(memory.begin(), memory.begin() + static_cast<long>(stable.size()))) << file;
    }
}

// Images far larger than the memory end with the memory's result within seconds, in
// bounded memory: under a limit of 1.5 GiB, and 700 MB for the sparse text.
TEST_F(BatchBoundsTest, ImagesLargerThanTheMemoryEndEarlyInBoundedMemory)
{
#if defined(FERRO_TEST_ASAN)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limits allow";
#endif
    const std::string huge = scratch.Write("huge.bin", "");
    ASSERT_EQ(0, ::truncate(huge.c_str(), off_t{4000} << 20)); // sparse: no disk
    ByteMap sparse;
    for (uint32_t page = 0; page < 140000; ++page)
        sparse[page << 12] = 0xAA;
    const std::string sparsePath = scratch.Write("sparse.hex", IntelHex(sparse));
    const std::string job = "'" + FerrowritePath() + "' write -ipaddress " + gateway.Address() + " -eeprom " + kMemory +
                            " -nowindow -file /dev/stdin -filetype 3";
    const struct
    {
        const char* name;
        std::vector<std::string> argv;
    } cases[] = {
        {"/dev/zero", Limited(kLimit1_5G, Job("write", {"-file", "/dev/zero", "-filetype", "3"}))},
        {"/dev/urandom detected", Limited(kLimit1_5G, Job("write", {"-file", "/dev/urandom", "-filetype", "0"}))},
        {"4000 MB file", Limited(kLimit1_5G, Job("write", {"-file", huge, "-filetype", "3"}))},
        {"2 GB through a pipe",
         {"/bin/sh", "-c",
          std::string("head -c 2000000000 /dev/zero | exec /usr/bin/prlimit ") + kLimit1_5G + " -- " + job}},
        {"140,000 sparse pages", Limited(kLimit700M, Job("write", {"-file", sparsePath}))},
    };
    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult result = e2e::Run(c.argv, scratch.Path());
        EXPECT_EQ(165, result.status) << c.name << ": " << result.err;
        EXPECT_EQ(0x5000000u, ReportedResult(result.err)) << c.name;
        EXPECT_LT(SecondsSince(start), Scaled(10.0)) << c.name;
    }
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

// Whether the process holds path open.
bool HoldsOpen(pid_t pid, const std::string& path)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            return true;
    }
    return false;
}

struct Cancelled
{
    int status = -1;
    double seconds = 0; // from the signal to the end
    std::string err;
};

// Starts the job, signals it once ready() holds and waits for its end.
template <typename Ready>
Cancelled SignalWhen(const std::vector<std::string>& argv, const ScratchDirectory& scratch, Ready&& ready,
                     int number = SIGTERM)
{
    const std::string errPath = scratch.File("stderr");
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(err, 0);
    ChildProcess job(argv, EnvironmentWith("HOME", scratch.Path()), err);
    ::close(err);
    EXPECT_TRUE(WaitUntil([&] { return ready(job.Pid()); })) << argv.back();
    job.Signal(number);
    const auto start = std::chrono::steady_clock::now();
    Cancelled result;
    result.status = job.WaitFor(kChildDeadlineMs);
    result.seconds = SecondsSince(start);
    result.err = ReadFile(errPath);
    return result;
}

// SIGTERM while a load reads for ever or waits for a writer, and while a save waits
// for a reader: the job ends cancelled within about a second, with its line, and the
// pipe stays a pipe with no temporary file beside it.
TEST_F(BatchBoundsTest, TerminationWhileAFileIsLoadedOrSavedCancelsTheJob)
{
    const std::string pipe = scratch.File("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    const auto loading = [](const std::string& path) { return [path](pid_t pid) { return HoldsOpen(pid, path); }; };
    const auto closed = [this](pid_t)
    {
        const std::vector<SimTelegram> received = gateway.Received();
        return !received.empty() &&
               received.back().command == SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose);
    };
    const Cancelled cases[] = {
        SignalWhen(Job("write", {"-file", "/dev/urandom", "-filetype", "1"}), scratch, loading("/dev/urandom")),
        SignalWhen(Job("write", {"-file", pipe}), scratch, loading(pipe)),
        SignalWhen(Job("read", {"-file", pipe, "-filetype", "1"}), scratch, closed),
    };
    for (const Cancelled& c : cases)
    {
        EXPECT_EQ(163, c.status) << c.err;
        EXPECT_EQ(0x3000000u, ReportedResult(c.err));
        EXPECT_LT(c.seconds, Scaled(3.0)) << "about a second";
    }
    struct stat st;
    ASSERT_EQ(0, ::lstat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        EXPECT_NE(".tmp", entry.path().extension().string()) << entry.path();
}
} // namespace

namespace
{
// SIGTERM while the job waits for the gateway to open the device: cancelled as well,
// and the gateway still gets its CLOSE.
TEST_F(BatchBoundsTest, TerminationWhileConnectingCancelsTheJob)
{
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen), SimFault{}, SimGateway::kForever);
    const std::string image = scratch.Write("image.bin", "0123456789");
    const Cancelled c = SignalWhen(Job("write", {"-file", image, "-filetype", "3"}), scratch,
                                   [this](pid_t) { return !gateway.Received().empty(); });
    EXPECT_EQ(163, c.status) << c.err;
    EXPECT_EQ(0x3000000u, ReportedResult(c.err));
    EXPECT_LT(c.seconds, Scaled(3.0)) << "about a second";
    const std::vector<SimTelegram> received = gateway.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), received.back().command);
}
} // namespace

namespace
{
bool HasTemporaryFile(const ScratchDirectory& scratch)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path(), error))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

// A read of a 16 MiB part into an Intel HEX file, a save of some 46 MB.
std::vector<std::string> LargeRead(const SimGateway& gateway, const std::string& path)
{
    return {FerrowritePath(), "read",  "-ipaddress", gateway.Address(), "-eeprom", "M25P128",
            "-nowindow",      "-file", path,         "-filetype",       "1"};
}

// A hang-up during the save of a read image ends the job as SIGTERM does: cancelled, the
// gateway closed, the previous file kept and no temporary file left beside it.
TEST(BatchSaveSignalTest, HangUpOrTerminationDuringASaveCancelsIt)
{
    for (const int number : {SIGHUP, SIGTERM})
    {
        ScratchDirectory scratch;
        SimGateway gateway;
        gateway.SetMemoryPart("M25P128");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        const std::string path = scratch.Write("read.hex", "the previous file");
        const Cancelled c = SignalWhen(
            LargeRead(gateway, path), scratch, [&](pid_t) { return HasTemporaryFile(scratch); }, number);
        EXPECT_EQ(163, c.status) << "signal " << number << ": " << c.err;
        EXPECT_EQ(0x3000000u, ReportedResult(c.err)) << "signal " << number;
        EXPECT_EQ("the previous file", ReadFile(path)) << "signal " << number;
        EXPECT_FALSE(HasTemporaryFile(scratch)) << "signal " << number;
        const std::vector<SimTelegram> received = gateway.Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), received.back().command)
            << "signal " << number;
    }
}

// SIGTERM again and again from some point of a read job up to its exit: the status is
// the cancelled job's, or once the image is saved the job's own, never the signal's.
TEST(BatchSaveSignalTest, TerminationUpToTheExitNeverKillsTheJob)
{
    const struct
    {
        const char* from;
        bool saved; // from the moment the image has replaced the file
        int status;
    } starts[] = {{"reading", false, 163}, {"saved", true, 0}};
    // The end of a job is short: a few rounds, so that signals meet each of its steps.
    for (int round = 0; round < 3; ++round)
        for (const auto& start : starts)
        {
            ScratchDirectory scratch;
            SimGateway gateway;
            ASSERT_TRUE(StartSlowGateway(gateway, "M95128")) << gateway.LastError();
            const std::string path = scratch.Write("read.hex", "the previous file");
            const std::string errPath = scratch.File("stderr");
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(err, 0);
            ChildProcess job({FerrowritePath(), "read", "-ipaddress", gateway.Address(), "-eeprom", "M95128",
                              "-nowindow", "-file", path},
                             EnvironmentWith("HOME", scratch.Path()), err);
            ::close(err);
            ASSERT_TRUE(WaitUntil(
                [&] { return start.saved ? ReadFile(path) != "the previous file" : gateway.Received().size() >= 3; }))
                << start.from;
            int status = -1;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
            while (status < 0 && std::chrono::steady_clock::now() < end)
            {
                job.Signal(SIGTERM);
                status = job.WaitFor(1);
            }
            if (status < 0)
                status = job.Wait();
            EXPECT_EQ(start.status, status) << start.from << ": " << ReadFile(errPath);
        }
}

// A signal while the gateway's address does not answer the connect ends the job at once,
// not after the connect's time-out.
TEST(BatchConnectSignalTest, TerminationDuringTheConnectEndsItAtOnce)
{
    ScratchDirectory scratch;
    const std::string address = SimFreeLoopbackAddress(5002);
    ASSERT_FALSE(address.empty());
    const SilentListener listener(address, 5002);
    ASSERT_TRUE(listener.IsListening());
    const auto waiting = [&](pid_t) { return listener.HasConnectWaiting(); };
    const std::string image = scratch.Write("image.bin", "0123456789");
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
    {
        const Cancelled c = SignalWhen({FerrowritePath(), "write", "-ipaddress", address, "-eeprom", kMemory,
                                        "-nowindow", "-file", image, "-filetype", "3"},
                                       scratch, waiting, number);
        EXPECT_EQ(163, c.status) << "signal " << number << ": " << c.err;
        EXPECT_EQ(0x3000000u, ReportedResult(c.err)) << "signal " << number;
        EXPECT_LT(c.seconds, Scaled(1.0)) << "signal " << number << ": within 0.2 s";
    }
}
} // namespace
