/*
 * Tests how a Trace.ini beside a program decides where its trace lines go, by running helper
 * programs copied into scratch directories. CProbeRun runs the probe once and keeps its exit
 * status, its standard output and the files it created. Three tests check the cases of no ini, a
 * daily log file and console output. The last test starts two soak programs against one shared
 * log, reads the line count each reports, stops both with SIGTERM and then checks every log line.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>

#include "ChildProcess.h"
#include "TraceTestSupport.h"

namespace
{
// Copies the probe program into a fresh directory, with a "Trace.ini" when
// ini is given, runs it there and keeps its standard output.
class CProbeRun
{
public:
    // The whole run happens here, so Status, Stdout and NewFiles are fixed once construction ends;
    // a null ini means no Trace.ini is written.
    explicit CProbeRun(const char* ini)
    {
        m_sProgram = m_oDirectory.Path() + "trace_probe";
        // Running a copy makes the scratch directory the one beside the program, so its ini and
        // log land there.
        std::filesystem::copy_file(TRACE_PROBE_PATH, m_sProgram);
        if (ini)
        {
            m_oDirectory.Write("Trace.ini", ini);
        }
        const ProcessResult oResult = RunProcess({m_sProgram});
        m_iStatus = oResult.status;
        m_sStdout = oResult.out;
    }

    int Status() const { return m_iStatus; }
    const std::string& Stdout() const { return m_sStdout; }

    // Files the program left beside itself, other than itself and its ini.
    std::vector<std::string> NewFiles() const
    {
        std::vector<std::string> oNames;
        // directory_iterator gives no set order, so callers must not rely on the order of the
        // names.
        for (const auto& oEntry : std::filesystem::directory_iterator(m_oDirectory.Path()))
        {
            const std::string sName = oEntry.path().filename().string();
            if (sName != "trace_probe" && sName != "Trace.ini")
            {
                oNames.push_back(sName);
            }
        }
        return oNames;
    }

    std::string Read(const std::string& name) const { return ReadFile(m_oDirectory.Path() + name); }

private:
    ScratchDirectory m_oDirectory;
    std::string m_sProgram;
    // Stays -1 only until the constructor stores the run's status.
    int m_iStatus = -1;
    std::string m_sStdout;
};
} // namespace

TEST(TraceProgramTest, WithoutTraceIniNothingIsWritten)
{
    const CProbeRun oRun(nullptr);
    EXPECT_EQ(oRun.Status(), 0);
    EXPECT_TRUE(oRun.NewFiles().empty());
    EXPECT_EQ(oRun.Stdout(), "");
}

TEST(TraceProgramTest, SaveMsgWritesTheDailyLogBesideTheProgram)
{
    const CProbeRun oRun("[Trace]\nSaveMsg=1\nInfo=1\nError=1\n");
    EXPECT_EQ(oRun.Status(), 0);
    EXPECT_EQ(oRun.Stdout(), "");
    const std::vector<std::string> oFiles = oRun.NewFiles();
    ASSERT_EQ(oFiles.size(), 1u);
    const std::vector<std::string> oLines = SplitLines(oRun.Read(oFiles[0]));
    ASSERT_EQ(oLines.size(), 3u);
    ASSERT_TRUE(IsStampedLine(oLines[0], "\tINFO\t/COrvBaseApplication\tAnwendung trace_probe wird gestartet."))
        << oLines[0];
    // The file carries the day of its first line: DD.MM.YYYY gives TraceYYYYMMDD.
    EXPECT_EQ(oFiles[0], "Trace" + oLines[0].substr(6, 4) + oLines[0].substr(3, 2) + oLines[0].substr(0, 2) + ".log");
    // Between start and end the probe traces one error of its own, kept because Error=1.
    EXPECT_TRUE(IsStampedLine(oLines[1], "\tERROR\tGlobal/-\tprobe")) << oLines[1];
    EXPECT_TRUE(IsStampedLine(oLines[2], "\tINFO\t/COrvBaseApplication\tAnwendung trace_probe wird beendet."))
        << oLines[2];
}

TEST(TraceProgramTest, ConsoleOutputPutsTheSameLinesOnStandardOutput)
{
    const CProbeRun oRun("[Trace]\nConsoleOutput=1\nInfo=1\n");
    EXPECT_EQ(oRun.Status(), 0);
    // With ConsoleOutput but no SaveMsg no file appears, and the fields are separated by spaces
    // instead of tabs.
    EXPECT_TRUE(oRun.NewFiles().empty());
    const std::vector<std::string> oLines = SplitLines(oRun.Stdout());
    ASSERT_EQ(oLines.size(), 3u);
    EXPECT_TRUE(IsStampedLine(oLines[0], " INFO /COrvBaseApplication Anwendung trace_probe wird gestartet."))
        << oLines[0];
    EXPECT_TRUE(IsStampedLine(oLines[1], " ERROR Global/- probe")) << oLines[1];
    EXPECT_TRUE(IsStampedLine(oLines[2], " INFO /COrvBaseApplication Anwendung trace_probe wird beendet."))
        << oLines[2];
}

// Two programs share the daily log of their directory and trace lines of 10,000
// characters at once: every line reaches the file whole, none runs into another.
TEST(TraceProgramTest, TwoProgramsSharingTheDailyLogNeverTearALine)
{
    constexpr size_t kLength = 10000;
    // Lines enough for the two programs' writes to meet, many times; in a slower build
    // fewer, as it slows the programs down.
    const std::string sLinesPerSecond = std::to_string(5000 / kSlowdown);
    ScratchDirectory oDirectory;
    const std::string sProgram = oDirectory.Path() + "trace_soak";
    std::filesystem::copy_file(TRACE_SOAK_PATH, sProgram);
    oDirectory.Write("Trace.ini", "[Trace]\nSaveMsg=1\nInfo=1\n");
    std::vector<std::unique_ptr<ChildProcess>> oPrograms;
    for (int i = 0; i < 2; ++i)
    {
        oPrograms.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{sProgram, sLinesPerSecond, "1", std::to_string(kLength)}));
    }
    size_t uTraced = 0;
    for (const auto& poProgram : oPrograms)
    {
        // Each program prints a "ready" line and then "traced N"; the sum of all N is what the log
        // files must hold.
        EXPECT_EQ(poProgram->ReadLine().rfind("ready ", 0), 0u);
        const std::string sTraced = poProgram->ReadLine();
        ASSERT_EQ(sTraced.rfind("traced ", 0), 0u) << sTraced;
        uTraced += std::stoul(sTraced.substr(7));
    }
    for (const auto& poProgram : oPrograms)
    {
        // Stopped only after both have reported, and each must still exit with 0.
        poProgram->Signal(SIGTERM);
        EXPECT_EQ(poProgram->Wait(), 0);
    }
    size_t uLines = 0;
    size_t uTorn = 0;
    std::string sFirstTorn;
    // Every .log file is read, not just one, so lines under another log name are counted too.
    for (const auto& oEntry : std::filesystem::directory_iterator(oDirectory.Path()))
    {
        if (oEntry.path().extension() != ".log")
        {
            continue;
        }
        for (const std::string& sLine : SplitLines(ReadFile(oEntry.path().string())))
        {
            const size_t uText = sLine.find("\tGlobal/-\tline ");
            if (uText == std::string::npos)
            {
                // The programs' start and end lines.
                if (sLine.find("\tINFO\t/COrvBaseApplication\tAnwendung trace_soak wird ") != std::string::npos)
                {
                    continue;
                }
            }
            else
            {
                // 10 is the length of "\tGlobal/-\t", so sText starts at "line ".
                const std::string sText = sLine.substr(uText + 10);
                // Starting at 5 skips the space inside "line " and finds the one after the number;
                // everything after it must be 'x' padding.
                const size_t uPad = sText.find(' ', std::string("line ").size());
                if (IsStampedLine(sLine, "\tINFO\tGlobal/-\t" + sText) && sText.size() == kLength &&
                    uPad != std::string::npos && sText.find_first_not_of('x', uPad + 1) == std::string::npos)
                {
                    ++uLines;
                    continue;
                }
            }
            // A line of neither shape counts as torn; only the first 80 characters of the first
            // one go into the message.
            if (uTorn++ == 0)
            {
                sFirstTorn = sLine.substr(0, 80);
            }
        }
    }
    EXPECT_EQ(uTorn, 0u) << "torn lines, the first begins: " << sFirstTorn;
    // Equality shows that no line was lost and none was written twice.
    EXPECT_EQ(uLines, uTraced);
}
