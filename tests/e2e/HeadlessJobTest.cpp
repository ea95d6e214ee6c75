// The jobs of the real program on a machine without a display: no DISPLAY (or one that
// cannot be reached) and no xvfb-run. They run as with -nowindow, with the same results,
// files, settings, log lines and signal handling; only the main window needs the display,
// and says so in one line.

#include "BatchE2ESupport.h"
#include "SimGateway.h"
#include "SimMemoryPart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
// No X server listens there: abstract sockets belong to the test's network namespace, and
// no one takes a display number this high.
const char kUnreachableDisplay[] = ":64999";

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The program copied into a folder of its own, with a daily log, so that its log lines
// can be read.
class HeadlessJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = CopyProgramInto(scratch.File("program"));
        scratch.Write("program/Trace.ini", "[Trace]\nSaveMsg=1\nInfo=1\nError=1\n");
    }

    std::string Log() const { return DailyLogs(scratch.File("program")); }

    std::string Settings() const { return ReadFile(scratch.File(".foxrc/Orvanta GmbH/Ferrowrite")); }

    ScratchDirectory scratch;
    std::string program;
};

// Each job word, with and without -nowindow, with DISPLAY unset or unreachable: the part
// holds what the job did, the settings and the log are written, and nothing of the toolkit
// shows.
TEST_F(HeadlessJobTest, EveryJobRunsWithoutADisplay)
{
    SimGateway gateway;
    SimMemoryPart& part = gateway.SetMemoryPart("M25P05");
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const std::vector<uint8_t> image = Pattern(part.Size(), 3);
    const std::string imageFile = scratch.Write("image.bin", std::string(image.begin(), image.end()));
    const std::string readFile = scratch.File("read.bin");
    const std::vector<std::string> target = {"-ipaddress", gateway.Address(), "-eeprom", "M25P05"};
    const struct
    {
        std::vector<std::string> words;
        const char* display;
    } runs[] = {
        {{"write", "-file", imageFile, "-filetype", "3"}, ""},
        {{"verify", "-file", imageFile, "-filetype", "3", "-nowindow"}, kUnreachableDisplay},
        {{"read", "-file", readFile, "-filetype", "3"}, kUnreachableDisplay},
        {{"clear", "-nowindow"}, ""},
    };
    for (const auto& run : runs)
    {
        std::vector<std::string> argv = {program, run.words[0]};
        argv.insert(argv.end(), target.begin(), target.end());
        argv.insert(argv.end(), run.words.begin() + 1, run.words.end());
        const ProcessResult result = RunWithoutDisplay(argv, scratch.Path(), run.display);
        EXPECT_EQ(0, result.status) << run.words[0] << ": " << result.err;
        EXPECT_EQ("", result.err) << run.words[0];
        if (run.words[0] == "write")
        {
            EXPECT_EQ(image, part.Contents());
        }
    }
    EXPECT_EQ(image, ReadBytes(readFile)) << "the read saved what the write wrote";
    EXPECT_EQ(std::vector<uint8_t>(part.Size(), 0xFF), part.Contents()) << "the clear erased the part";

    const ProcessResult set = RunWithoutDisplay(
        {program, "set", "-ipaddress", gateway.Address(), "-baudrate", "400000", "-level", "2"}, scratch.Path());
    EXPECT_EQ(0, set.status) << set.err;
    EXPECT_EQ(gateway.LastSpiGlobals(), (SimSpiGlobals{400000, 2, 0, 0}));

    // The values the jobs used are the stored settings; every run logged its start and end.
    EXPECT_THAT(Settings(), HasSubstr("device=M25P05"));
    EXPECT_THAT(Settings(), HasSubstr("ipaddress=" + gateway.Address()));
    const std::string log = Log();
    EXPECT_EQ(5u, Count(log, "Anwendung Ferrowrite wird gestartet.")) << log;
    EXPECT_EQ(5u, Count(log, "Anwendung Ferrowrite wird beendet.")) << log;
}

// A signal cancels a job without a display as the window's cancel button does: the gateway
// gets its CLOSE, and no file is left.
TEST_F(HeadlessJobTest, SignalCancelsAJobWithoutADisplay)
{
    SimGateway gateway;
    ASSERT_TRUE(StartSlowGateway(gateway, "M95128"));
    const std::string path = scratch.File("read.hex");
    const int err = ::open(scratch.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(err, 0);
    ChildProcess job({program, "read", "-ipaddress", gateway.Address(), "-eeprom", "M95128", "-file", path},
                     EnvironmentWithoutDisplay(scratch.Path()), err);
    ::close(err);
    const auto reading = [&]
    {
        const std::vector<SimTelegram> received = gateway.Received();
        return std::count_if(received.begin(), received.end(),
                             [](const SimTelegram& telegram)
                             { return telegram.command == SimCommand::kSpiDataReq; }) > 3;
    };
    ASSERT_TRUE(WaitUntil(reading)) << "the read did not begin";
    job.Signal(SIGTERM);
    EXPECT_EQ(163, job.Wait());
    EXPECT_THAT(ReadFile(scratch.File("stderr")), StartsWith("Ferrowrite: result 0x3000000: "));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(WaitUntil([&] { return gateway.OpenConnections() == 0; }));
    EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), gateway.Received().back().command);
}

// Only the main window needs the display: without one it says so in one line of its own,
// in the user's language, and ends with its own status.
TEST_F(HeadlessJobTest, MainWindowWithoutADisplaySaysSo)
{
    const ProcessResult unset = RunWithoutDisplay({program}, scratch.Path());
    EXPECT_EQ(152, unset.status);
    EXPECT_EQ("Ferrowrite: error: cannot open the display (DISPLAY is not set); a job word with -nowindow runs "
              "without one\n",
              unset.err);

    std::filesystem::create_directories(scratch.File(".foxrc/Orvanta GmbH"));
    scratch.Write(".foxrc/Orvanta GmbH/Ferrowrite", "[SETTINGS]\nlocale=de\n");
    // The program beside its message catalogues.
    const ProcessResult unreachable = RunWithoutDisplay({FerrowritePath()}, scratch.Path(), kUnreachableDisplay);
    EXPECT_EQ(152, unreachable.status);
    EXPECT_EQ(std::string("Ferrowrite: error: das Display \"") + kUnreachableDisplay +
                  "\" lässt sich nicht öffnen; ein Auftragswort mit -nowindow läuft ohne Display\n",
              unreachable.err);
}
} // namespace
