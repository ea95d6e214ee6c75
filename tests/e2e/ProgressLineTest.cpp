// The progress line of a job without its window: on a terminal (a pseudo-terminal here) one
// line redrawn in place at most about ten times a second, ended before the report; on a
// pipe nothing beyond today's lines.

#include "BatchE2ESupport.h"
#include "SimGateway.h"
#include "SimMemoryPart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
struct TerminalRun
{
    int status = -1;
    // What the terminal received, byte for byte: a raw terminal adds no carriage returns.
    std::string shown;
    double seconds = 0;
};

// Runs argv with its standard error on a raw pseudo-terminal of 200 columns.
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    TerminalRun run;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 24;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        return run;
    termios mode{};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    ChildProcess job(argv, environment, slave);
    ::close(slave);
    const auto end = start + std::chrono::milliseconds(kChildDeadlineMs);
    // The terminal is read while the job writes, so that it never blocks on a full one; it
    // reads EIO once the job, its only writer, has gone.
    for (;;)
    {
        pollfd terminal{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() >= end || ::poll(&terminal, 1, 100) < 0)
            break;
        char buffer[4096];
        const ssize_t got = (terminal.revents & (POLLIN | POLLHUP)) ? ::read(master, buffer, sizeof buffer) : 0;
        if (got > 0)
            run.shown.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno != EINTR)
            break;
    }
    run.status = job.Wait();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(master);
    return run;
}

class ProgressLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSlowGateway(gateway, "M25P05"));
        part = gateway.MemoryPart();
    }

    std::vector<std::string> Job(const std::string& word, const std::string& file)
    {
        return {FerrowritePath(), word, "-ipaddress", gateway.Address(), "-eeprom", "M25P05", "-file", file,
                "-erasetype",     "2",  "-nowindow"};
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    SimMemoryPart* part = nullptr;
    // Each packet waits 20 ms for its answer: some seconds of writing.
    const std::vector<uint8_t> image = Pattern(8192, 4);
};

TEST_F(ProgressLineTest, TerminalShowsOneLineRedrawnInPlace)
{
    const std::string file = scratch.Write("image.hex", IntelHex(ToByteMap(0, image)));
    const TerminalRun run = RunOnTerminal(Job("write", file), EnvironmentWithoutDisplay(scratch.Path()));
    ASSERT_EQ(0, run.status) << run.shown;
    // Every draw starts at the line's start and erases what is left of the one before.
    const std::regex writing("\rWriting [0-9]+%  [0-9]+ of 8192 bytes  [0-9.]+ (B|KiB|MiB)/s  0:[0-9]{2} left\x1b\\[K");
    EXPECT_TRUE(std::regex_search(run.shown, writing)) << run.shown;
    EXPECT_THAT(run.shown, HasSubstr("\rVerifying "));
    // The last state, and the line ended: nothing else is shown.
    EXPECT_TRUE(std::regex_search(run.shown, std::regex("\rVerifying 100%  8192 of 8192 bytes[^\r\n]*\x1b\\[K\n$")))
        << run.shown;
    const auto draws = std::count(run.shown.begin(), run.shown.end(), '\r');
    EXPECT_GE(draws, 5) << run.shown;
    // About ten a second, and the final one.
    EXPECT_LE(draws, static_cast<long>(run.seconds * 10) + 3) << run.seconds << " s: " << run.shown;
}

// A failure's report, in German too, starts a line of its own after the progress line.
TEST_F(ProgressLineTest, ReportFollowsOnALineOfItsOwn)
{
    part->Preset(0, image);
    part->Preset(image.size() - 1, {static_cast<uint8_t>(~image.back())});
    std::filesystem::create_directories(scratch.File(".foxrc/Orvanta GmbH"));
    scratch.Write(".foxrc/Orvanta GmbH/Ferrowrite", "[SETTINGS]\nlocale=de\n");
    const std::string file = scratch.Write("image.hex", IntelHex(ToByteMap(0, image)));
    const TerminalRun run = RunOnTerminal(Job("verify", file), EnvironmentWithoutDisplay(scratch.Path()));
    EXPECT_EQ(162, run.status);
    EXPECT_THAT(run.shown, HasSubstr("\rPrüfen "));
    EXPECT_THAT(run.shown, HasSubstr("\x1b[K\nFerrowrite: result 0x2000000: "));
    EXPECT_TRUE(run.shown.ends_with(".\n")) << run.shown;
}

// On a pipe standard error holds what it held before: nothing at all for a job that succeeds.
TEST_F(ProgressLineTest, PipeShowsNoProgress)
{
    const std::string file = scratch.Write("image.hex", IntelHex(ToByteMap(0, image)));
    const ProcessResult run = RunWithoutDisplay(Job("write", file), scratch.Path());
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
}
} // namespace
