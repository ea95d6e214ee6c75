// SIGTERM, SIGINT and SIGHUP to the real program's main window, on a display of the
// test's own (other tests map windows of the same title on the shared one): the window
// closes as File > Quit closes it, after cancelling a running read as its Cancel button
// does, so the log gets its end line, the settings reach their file and the gateway
// gets its CLOSE.

#include "BatchE2ESupport.h"
#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
// $1 program, $2 its directory (HOME too), $3 signal name, $4 "read" to start a read from
// the tool bar first.
const char kArguments[] = "ferro=$1; dir=$2; signal=$3; job=$4";
const char kBody[] = R"sh(
HOME=$dir env --default-signal=INT "$ferro" & f=$!
main=$(timeout $((20 * slowdown)) xdotool search --sync --onlyvisible --name '^Ferrowrite$' | head -n 1)
[ -n "$main" ] || fail "no main window within $((20 * slowdown)) s"
if [ "$job" = read ]; then
  # The tool bar's Read button, then Return on the dialog's default button.
  focus "$main"; xdotool mousemove --window "$main" 144 44 click 1
  dialog=$(timeout $((20 * slowdown)) xdotool search --sync --onlyvisible --name '^Read data from EEPROM$' | head -n 1)
  [ -n "$dialog" ] || fail "no read dialog within $((20 * slowdown)) s"
  focus "$dialog"; xdotool key Return
  end=$(($(now) + 20 * slowdown))
  until cat "$dir"/*.log 2>/dev/null | grep -q 'SET_GLOBALS requested'; do
    [ "$(now)" -lt $end ] || fail "the read did not start within $((20 * slowdown)) s"
    sleep 0.05
  done
  sleep 0.3
fi
kill -s "$signal" $f
)sh";

constexpr const char* kEndLine = "Anwendung Ferrowrite wird beendet.";

// The program copied into its own directory with a trace configuration, so that its log
// lands there and no other test's run writes one.
class MainWindowSignalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = CopyProgramInto(scratch.Path());
        scratch.Write("Trace.ini", "[Trace]\nSaveMsg=1\nInfo=1\nError=1\n");
    }

    ProcessResult Run(const char* signal, const char* job)
    {
        return e2e::Run(
            {"/bin/sh", "-c", OwnDisplayScript(kArguments, kBody), "sh", program, scratch.Path(), signal, job},
            scratch.Path());
    }

    std::string Log() const { return DailyLogs(scratch.Path()); }

    std::string Settings() const { return ReadFile(scratch.File(".foxrc/Orvanta GmbH/Ferrowrite")); }

    ScratchDirectory scratch;
    std::string program;
};

TEST_F(MainWindowSignalTest, EachSignalClosesTheWindowAsQuitDoes)
{
    for (const char* signal : {"TERM", "INT", "HUP"})
    {
        std::filesystem::remove_all(scratch.File(".foxrc"));
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            if (entry.path().extension() == ".log")
                std::filesystem::remove(entry.path());
        const ProcessResult result = Run(signal, "idle");
        EXPECT_THAT(result.out, HasSubstr("status=0")) << signal << "\n" << result.out << result.err;
        EXPECT_THAT(Log(), HasSubstr(kEndLine)) << signal;
    }
}

TEST_F(MainWindowSignalTest, TerminationDuringAReadCancelsItAndSavesTheSettings)
{
    SimGateway gateway;
    ASSERT_TRUE(StartSlowGateway(gateway, "M25P80")) << gateway.LastError();
    std::filesystem::create_directories(scratch.File(".foxrc/Orvanta GmbH"));
    scratch.Write(".foxrc/Orvanta GmbH/Ferrowrite",
                  "[SETTINGS]\nipaddress=" + gateway.Address() + "\ndevice=M25P80\nSPIBaudrate=250000\n");

    const ProcessResult result = Run("TERM", "read");

    EXPECT_THAT(result.out, HasSubstr("status=0")) << result.err;
    const std::vector<SimTelegram> received = gateway.Received();
    ASSERT_GT(received.size(), 3u);
    EXPECT_EQ(SimCommand::kSpiDataReq, received[received.size() - 2].command) << "cancelled while reading";
    EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), received.back().command);
    EXPECT_THAT(Log(), HasSubstr(kEndLine));
    // What the read stored when it started reached the file.
    EXPECT_THAT(Settings(), HasSubstr("SPIBaudrate=250000\n"));
    EXPECT_THAT(Settings(), HasSubstr("SPIEraseType="));
}
} // namespace
