#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "TraceTestSupport.h"

namespace
{
// Copies the probe program into a fresh directory, with a "Trace.ini" when
// ini is given, runs it there and keeps its standard output.
class CProbeRun
{
public:
    explicit CProbeRun(const char* ini)
    {
        m_sProgram = m_oDirectory.Path() + "trace_probe";
        std::filesystem::copy_file(TRACE_PROBE_PATH, m_sProgram);
        if (ini)
        {
            m_oDirectory.Write("Trace.ini", ini);
        }
        const std::string sOutput = m_oDirectory.Path() + "stdout.txt";
        posix_spawn_file_actions_t oActions;
        posix_spawn_file_actions_init(&oActions);
        posix_spawn_file_actions_addopen(&oActions, STDOUT_FILENO, sOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        char* argv[] = { m_sProgram.data(), nullptr };
        pid_t iPid = -1;
        if (posix_spawn(&iPid, m_sProgram.c_str(), &oActions, nullptr, argv, environ) == 0)
        {
            while (waitpid(iPid, &m_iStatus, 0) < 0 && errno == EINTR)
            {
            }
        }
        posix_spawn_file_actions_destroy(&oActions);
        m_sStdout = ReadFile(sOutput);
        std::filesystem::remove(sOutput);
    }

    int Status() const { return m_iStatus; }
    const std::string& Stdout() const { return m_sStdout; }

    // Files the program left beside itself, other than itself and its ini.
    std::vector<std::string> NewFiles() const
    {
        std::vector<std::string> oNames;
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
    CTempDirectory m_oDirectory;
    std::string m_sProgram;
    int m_iStatus = -1;
    std::string m_sStdout;
};
}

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
    EXPECT_TRUE(IsStampedLine(oLines[1], "\tERROR\tGlobal/-\tprobe")) << oLines[1];
    EXPECT_TRUE(IsStampedLine(oLines[2], "\tINFO\t/COrvBaseApplication\tAnwendung trace_probe wird beendet."))
        << oLines[2];
}

TEST(TraceProgramTest, ConsoleOutputPutsTheSameLinesOnStandardOutput)
{
    const CProbeRun oRun("[Trace]\nConsoleOutput=1\nInfo=1\n");
    EXPECT_EQ(oRun.Status(), 0);
    EXPECT_TRUE(oRun.NewFiles().empty());
    const std::vector<std::string> oLines = SplitLines(oRun.Stdout());
    ASSERT_EQ(oLines.size(), 3u);
    EXPECT_TRUE(IsStampedLine(oLines[0], " INFO /COrvBaseApplication Anwendung trace_probe wird gestartet."))
        << oLines[0];
    EXPECT_TRUE(IsStampedLine(oLines[1], " ERROR Global/- probe")) << oLines[1];
    EXPECT_TRUE(IsStampedLine(oLines[2], " INFO /COrvBaseApplication Anwendung trace_probe wird beendet."))
        << oLines[2];
}
