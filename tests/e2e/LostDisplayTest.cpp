// The X server ends under the real program, on a display of the test's own: a job without
// its window never used it, a job with its window runs on to its end without it, and the
// main window ends as a signal ends it. Nothing aborts, and no file is lost.

#include "BatchE2ESupport.h"
#include "SimGateway.h"
#include "SimMemoryPart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
// $1 program, $2 its directory (HOME too), then the program's arguments. The display's
// server is ended by the test (its process id in x.pid) or, without arguments, once the
// main window shows.
const char kArguments[] = "ferro=$1; dir=$2; shift 2";
const char kBody[] = R"sh(
HOME=$dir "$ferro" "$@" & f=$!
if [ $# -eq 0 ]; then
  timeout $((20 * slowdown)) xdotool search --sync --onlyvisible --name '^Ferrowrite$' >/dev/null ||
    fail "no main window within $((20 * slowdown)) s"
  kill $x
fi
echo $x > "$dir/x.pid"
)sh";

class LostDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = CopyProgramInto(scratch.Path());
        scratch.Write("Trace.ini", "[Trace]\nSaveMsg=1\nInfo=1\nError=1\n");
    }

    ChildProcess Start(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"/bin/sh", "-c",    OwnDisplayScript(kArguments, kBody),
                                         "sh",      program, scratch.Path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess(argv, EnvironmentWith("HOME", scratch.Path()));
    }

    // The script's report: "status=<the program's exit status>", or what went wrong.
    static std::string Outcome(ChildProcess& script)
    {
        std::string outcome;
        for (std::string line = script.ReadLine(); !line.empty(); line = script.ReadLine())
            outcome += line + "\n";
        script.Wait();
        return outcome;
    }

    // Runs a write of 8 KiB with the options against a gateway that answers each transfer
    // 20 ms late, and ends the display's server while the job writes.
    void EndTheDisplayUnderAWrite(const std::vector<std::string>& options)
    {
        SimGateway gateway;
        ASSERT_TRUE(StartSlowGateway(gateway, "M25P05"));
        const std::vector<uint8_t> image = Pattern(8192, 6);
        const std::string file = scratch.Write("image.hex", IntelHex(ToByteMap(0, image)));
        std::vector<std::string> arguments = {"write", "-ipaddress", gateway.Address(), "-eeprom", "M25P05",
                                              "-file", file};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ChildProcess script = Start(arguments);
        const auto writing = [&]
        {
            const std::vector<SimTelegram> received = gateway.Received();
            return std::count_if(received.begin(), received.end(),
                                 [](const SimTelegram& telegram)
                                 { return telegram.command == SimCommand::kSpiDataReq; }) > 20 &&
                   std::filesystem::exists(scratch.File("x.pid"));
        };
        ASSERT_TRUE(WaitUntil(writing)) << "the write did not begin";
        const pid_t server = std::stoi(ReadFile(scratch.File("x.pid")));
        ASSERT_GT(server, 0);
        ::kill(server, SIGTERM);
        EXPECT_THAT(Outcome(script), HasSubstr("status=0"));
        EXPECT_EQ(image, gateway.MemoryPart()->Peek(0, image.size()));
        EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), gateway.Received().back().command);
        EXPECT_THAT(Log(), HasSubstr("Anwendung Ferrowrite wird beendet."));
    }

    std::string Log() const { return DailyLogs(scratch.Path()); }

    ScratchDirectory scratch;
    std::string program;
};

TEST_F(LostDisplayTest, JobWithoutItsWindowNeverUsedIt)
{
    EndTheDisplayUnderAWrite({"-nowindow"});
}

TEST_F(LostDisplayTest, JobWithItsWindowRunsToItsEnd)
{
    EndTheDisplayUnderAWrite({});
}

// As a signal ends it: status 0, the settings kept, the catalogue not written.
TEST_F(LostDisplayTest, MainWindowEndsAsASignalEndsIt)
{
    std::filesystem::create_directories(scratch.File(".foxrc/Orvanta GmbH"));
    scratch.Write(".foxrc/Orvanta GmbH/Ferrowrite", "[SETTINGS]\nipaddress=10.9.8.7\ndevice=AT25256\n");
    ChildProcess script = Start({});
    EXPECT_THAT(Outcome(script), HasSubstr("status=0"));
    const std::string settings = ReadFile(scratch.File(".foxrc/Orvanta GmbH/Ferrowrite"));
    EXPECT_THAT(settings, HasSubstr("ipaddress=10.9.8.7"));
    EXPECT_THAT(settings, HasSubstr("device=AT25256"));
    EXPECT_FALSE(std::filesystem::exists(scratch.File("Ferrowrite.ini")));
    EXPECT_THAT(Log(), HasSubstr("Anwendung Ferrowrite wird beendet."));
}
} // namespace
