// The daily log and the console trace of the real program where they meet what its
// user does: a log removed or renamed under a running job, a disk that fills up and
// empties again, an image saved into standard output.

#include "BatchE2ESupport.h"

#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
namespace fs = std::filesystem;

const char kStartLine[] = "\tAnwendung Ferrowrite wird gestartet.";
const char kEndLine[] = "\tAnwendung Ferrowrite wird beendet.";

// A copy of the program with its own "Trace.ini", and a gateway that answers every
// transfer 20 ms late, so that a job runs for seconds.
class TraceOutputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(StartSlowGateway(gateway, "M95128")) << gateway.LastError(); }

    void UseTrace(const std::string& ini) { WriteFile(folder + "Trace.ini", ini); }

    // A write of 4 KiB: about four seconds against the slow gateway.
    std::vector<std::string> WriteJob()
    {
        const std::vector<uint8_t> bytes = Pattern(4096, 7);
        const std::string image = WriteFile(scratch.File("image.bin"), std::string(bytes.begin(), bytes.end()));
        return {program,     "write", "-ipaddress", gateway.Address(), "-eeprom", "M95128",
                "-nowindow", "-file", image,        "-filetype",       "3"};
    }

    // The daily logs beside the program.
    std::vector<fs::path> Logs() const
    {
        std::vector<fs::path> logs;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("Trace", 0) == 0 && entry.path().extension() == ".log")
                logs.push_back(entry.path());
        return logs;
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    const std::string program = CopyProgramInto(scratch.File("program"));
    const std::string folder = scratch.File("program/");
};

// A log removed or renamed while a job runs does not take the job's further lines with
// it: within about a second they go into a new log of the day's name.
TEST_F(TraceOutputTest, ALogRemovedOrRenamedUnderAJobIsFollowedByANewOne)
{
    UseTrace("[Trace]\nSaveMsg=1\nInfo=1\nDebug=1\n");
    for (const bool renamed : {false, true})
    {
        SCOPED_TRACE(renamed ? "renamed" : "removed");
        for (const fs::path& log : Logs())
            fs::remove(log);
        ChildProcess job(WriteJob(), EnvironmentWith("HOME", scratch.Path()));
        ASSERT_TRUE(
            WaitUntil([&] { return Logs().size() == 1 && ReadFile(Logs()[0]).find(kStartLine) != std::string::npos; }))
            << "the job's log did not come";
        const fs::path log = Logs()[0];
        const std::string kept = scratch.File("kept.log");
        if (renamed)
            fs::rename(log, kept);
        else
            fs::remove(log);
        EXPECT_EQ(0, job.Wait());
        EXPECT_THAT(ReadFile(log.string()), HasSubstr(kEndLine)) << "the job's later lines went with the old log";
        EXPECT_TRUE(!renamed || ReadFile(kept).find(kStartLine) != std::string::npos)
            << "the renamed log lost its lines";
    }
}

// A disk that fills up cuts one line short and takes nothing of the next ones; once it
// has room again, the next line still starts a line of its own: no line of the log
// holds two records.
TEST_F(TraceOutputTest, AFullDiskNeverRunsTwoRecordsIntoOneLine)
{
    if (RunProcess({"/usr/bin/unshare", "-m", "/bin/true"}).status != 0)
        GTEST_SKIP() << "no mount namespace of its own for a small file system";
    // The program on a file system of its own, which a filler fills but for 64 KiB; the
    // filler goes half a second after the log has taken the rest.
    const std::string script = R"sh(dir=$1 out=$2 command=$3 binary=$4; shift 4
mount -t tmpfs -o size=256m tmpfs "$dir" || exit 90
cp "$command" "$binary" "$dir/" && printf '[Trace]\nSaveMsg=1\nInfo=1\nDebug=3\n' > "$dir/Trace.ini" || exit 91
{ cat /dev/zero > "$dir/filler"; } 2>/dev/null
truncate -s -65536 "$dir/filler"
"$dir/ferrowrite" "$@" & job=$!
size() { cat "$dir"/Trace*.log 2>/dev/null | wc -c; }
while [ "$(size)" -lt 65536 ] && kill -0 $job 2>/dev/null; do sleep 0.01; done
sleep 0.5
full=$(size)
rm "$dir/filler"
wait $job; echo "status=$?"
echo "full=$full"
cat "$dir"/Trace*.log > "$out")sh";
    std::vector<std::string> job = WriteJob();
    job.erase(job.begin());
    std::vector<std::string> argv = {"/usr/bin/unshare",
                                     "-m",
                                     "--",
                                     "/bin/sh",
                                     "-c",
                                     script,
                                     "sh",
                                     scratch.File("mount"),
                                     scratch.File("log"),
                                     program,
                                     (fs::path(program).parent_path() / "ferrowrite-bin").string()};
    argv.insert(argv.end(), job.begin(), job.end());
    fs::create_directory(scratch.File("mount"));
    const ProcessResult result = e2e::Run(argv, scratch.Path());
    ASSERT_THAT(result.out, HasSubstr("status=0\n")) << result.err;
    const std::string log = ReadFile(scratch.File("log"));
    const size_t full = std::stoul(result.out.substr(result.out.find("full=") + 5));
    ASSERT_GT(log.size(), full) << "nothing was logged once the disk had room again";
    const std::regex record(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\t(ERROR|WARNING|INFO|DEBUG|DEBUG2|DEBUG3)\t)");
    size_t lines = 0;
    for (size_t start = 0; start < log.size(); ++lines)
    {
        const size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        const auto records = std::distance(std::sregex_iterator(line.begin(), line.end(), record), {});
        EXPECT_LE(records, 1) << "line " << lines << " holds " << records << " records: " << line.substr(0, 300);
        start = end + 1;
    }
    EXPECT_THAT(log, HasSubstr(kEndLine));
}

// An image saved into the program's standard output holds the image alone: the console
// trace goes to standard error, from the job's first line on, also when the read takes
// long enough for lines to reach the console before the save.
TEST_F(TraceOutputTest, ConsoleTraceStaysOutOfAnImageSavedIntoStandardOutput)
{
    UseTrace("[Trace]\nConsoleOutput=1\nInfo=1\nDebug=3\n");
    SimGateway large;
    ASSERT_TRUE(StartSlowGateway(large, "M25P40")) << large.LastError();
    const std::vector<uint8_t> memory = Pattern(512 * 1024, 11);
    large.MemoryPart()->Preset(0, memory);
    const std::string image = scratch.File("image.bin");
    const ProcessResult result =
        e2e::Run({"/bin/sh", "-c", "out=$1; shift; exec \"$@\" > \"$out\"", "sh", image, program, "read", "-ipaddress",
                  large.Address(), "-eeprom", "M25P40", "-nowindow", "-file", "/dev/stdout", "-filetype", "3"},
                 scratch.Path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(ReadBytes(image) == memory)
        << "the image holds " << ReadFile(image).size() << " bytes for " << memory.size();
    EXPECT_THAT(result.err, HasSubstr(kStartLine + 1));
    EXPECT_THAT(result.err, HasSubstr(kEndLine + 1));
}
} // namespace
