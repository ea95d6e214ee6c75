/*
 * Checks trace message formatting and the file trace server, which appends each message as one
 * line to a file in a given directory. The file is named Trace plus the message's local date as
 * yyyymmdd plus an extension, ".log" unless one is passed. Messages get fixed time stamps so the
 * file names and line texts can be compared exactly. The tests cover day changes, time zones,
 * opens and writes that fail and are retried, lines cut by a size limit, and logs removed, renamed
 * or replaced under the server. The last test traces through COrvTrace to the file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "COrvFileTraceServer.h"
#include "COrvTrace.h"
#include "StandardError.h"
#include "TraceTestSupport.h"

namespace
{
// Sender id 1, and the time is set explicitly, so the line and the day's file name are
// predictable.
COrvTraceMessage MessageAt(const COrvLocalTime& time, int level, const char* text)
{
    COrvTraceMessage oMessage(level, 1, text);
    oMessage.SetTime(time);
    return oMessage;
}

const COrvLocalTime kMarch5(5, 3, 2009, 14, 7, 9, 123, 0);
} // namespace

TEST(TraceMessageTest, FormatByteForByte)
{
    struct Case
    {
        int level;
        const char* name;
        char separator;
        const char* text;
        const char* line;
    };
    // A line is the time, level name, sender name and text, joined by the separator. A level
    // without a name, such as 64, gets the text shown in place of its name. Each control character
    // becomes a space, so "\r\n" and the two trailing bytes each give two spaces.
    const Case oCases[] = {
        {TRACE_ERROR, "Global/-", '\t', "Test", "05.03.2009 14:07:09.123\tERROR\tGlobal/-\tTest"},
        {TRACE_INFO, "", '\t', "x", "05.03.2009 14:07:09.123\tINFO\t\tx"},
        {TRACE_DEBUG, "dev/CDevice", ' ', "n=1\tFile a.cpp Line 7",
         "05.03.2009 14:07:09.123 DEBUG dev/CDevice n=1\tFile a.cpp Line 7"},
        {TRACE_WARNING, "a/b", '\t', "", "05.03.2009 14:07:09.123\tWARNING\ta/b\t"},
        {64, "a/b", ' ', "t", "05.03.2009 14:07:09.123 Eintrag nicht gefunden, Code = 64 a/b t"},
        // A text cannot split its line.
        {TRACE_ERROR, "a/b", '\t', "one\r\ntwo\x1b\x7f", "05.03.2009 14:07:09.123\tERROR\ta/b\tone  two  "},
    };
    for (const Case& oCase : oCases)
    {
        std::string sLine = "old";
        // Format overwrites the buffer's old content and returns the same line.
        EXPECT_EQ(MessageAt(kMarch5, oCase.level, oCase.text).Format(sLine, oCase.name, oCase.separator), oCase.line);
        EXPECT_EQ(sLine, oCase.line);
    }
}

TEST(TraceMessageTest, NewMessageTakesTheLocalTimeNow)
{
    const COrvLocalTime oBefore = COrvLocalTime::GetLocalNow();
    // A null text becomes an empty one.
    const COrvTraceMessage oMessage(TRACE_INFO, 5, nullptr);
    EXPECT_EQ(oMessage.GetText(), "");
    EXPECT_EQ(oMessage.GetSenderId(), 5);
    EXPECT_EQ(oMessage.GetLevel(), TRACE_INFO);
    EXPECT_EQ(oMessage.GetKind(), COrvTraceMessage::Kind::Text);
    EXPECT_LE(oBefore.GetTicks() / 100000, oMessage.GetTime().GetTicks() / 100000);
}

TEST(FileTraceServerTest, WritesTheFileOfTheMessagesDay)
{
    ScratchDirectory oDirectory;
    {
        COrvFileTraceServer oServer(oDirectory.Path().c_str());
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "Test"), "Global/-");
        EXPECT_EQ(oServer.GetFileName(), oDirectory.Path() + "Trace20090305.log");
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_INFO, "second"), nullptr);
    }
    // The server's block has ended before the read. A null sender name is written as "Unknown "
    // with its trailing space.
    EXPECT_EQ(ReadFile(oDirectory.Path() + "Trace20090305.log"), "05.03.2009 14:07:09.123\tERROR\tGlobal/-\tTest\n"
                                                                 "05.03.2009 14:07:09.123\tINFO\tUnknown \tsecond\n");

    // An existing file of the day is continued.
    COrvFileTraceServer oAgain(oDirectory.Path().c_str(), ".txt");
    oAgain.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "x"), "a/b");
    EXPECT_EQ(ReadFile(oDirectory.Path() + "Trace20090305.txt"), "05.03.2009 14:07:09.123\tERROR\ta/b\tx\n");
}

TEST(FileTraceServerTest, MidnightStartsTheNextFile)
{
    ScratchDirectory oDirectory;
    COrvFileTraceServer oServer(oDirectory.Path().c_str());
    // The file is chosen from each message's own time stamp, so one millisecond apart puts the two
    // lines in two files.
    oServer.WriteMessage(MessageAt(COrvLocalTime(31, 12, 2009, 23, 59, 59, 999, 0), TRACE_ERROR, "old"), "a/b");
    oServer.WriteMessage(MessageAt(COrvLocalTime(1, 1, 2010, 0, 0, 0, 0, 0), TRACE_ERROR, "new"), "a/b");
    EXPECT_EQ(ReadFile(oDirectory.Path() + "Trace20091231.log"), "31.12.2009 23:59:59.999\tERROR\ta/b\told\n");
    EXPECT_EQ(ReadFile(oDirectory.Path() + "Trace20100101.log"), "01.01.2010 00:00:00.000\tERROR\ta/b\tnew\n");
}

TEST(FileTraceServerTest, DayFollowsTheLocalReadingOfTheTimeStamp)
{
    ScratchDirectory oDirectory;
    COrvFileTraceServer oServer(oDirectory.Path().c_str());
    // 22:30 UTC on 5 March is 6 March in a zone two hours east.
    COrvLocalTime oTime(5, 3, 2009, 22, 30, 0, 0, 0);
    // The file day and the printed time both follow the zone: 22:30 plus two hours is 00:30 on the
    // 6th.
    oTime.SetTimeZone(2);
    oServer.WriteMessage(MessageAt(oTime, TRACE_ERROR, "east"), "a/b");
    EXPECT_EQ(ReadFile(oDirectory.Path() + "Trace20090306.log"), "06.03.2009 00:30:00.000\tERROR\ta/b\teast\n");
}

TEST(FileTraceServerTest, UnopenableFileIsRetriedAtTheNextMessage)
{
    ScratchDirectory oDirectory;
    const std::string sDirectory = oDirectory.Path() + "later/";
    COrvFileTraceServer oServer(sDirectory.c_str());
    // The directory does not exist yet, so the message is lost, though WriteMessage still returns
    // true. Once the directory is created, the next message opens the file.
    EXPECT_TRUE(oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "lost"), "a/b"));
    std::filesystem::create_directory(sDirectory);
    oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "kept"), "a/b");
    EXPECT_EQ(ReadFile(sDirectory + "Trace20090305.log"), "05.03.2009 14:07:09.123\tERROR\ta/b\tkept\n");
}

// Files written while it lives may grow to limit bytes, as on a disk that is full
// there; a write beyond fails ("file too large") instead of ending the process.
class CFileSizeLimit
{
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error rather than kill the
    // process. The old handler and limit are saved for the destructor, and only the soft limit is
    // lowered.
    explicit CFileSizeLimit(rlim_t limit)
    {
        struct sigaction oIgnore
        {
        };
        oIgnore.sa_handler = SIG_IGN;
        EXPECT_EQ(sigaction(SIGXFSZ, &oIgnore, &m_oSavedSignal), 0);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_oSaved), 0);
        rlimit oLimit = m_oSaved;
        oLimit.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &oLimit), 0);
    }
    ~CFileSizeLimit()
    {
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &m_oSaved), 0);
        EXPECT_EQ(sigaction(SIGXFSZ, &m_oSavedSignal, nullptr), 0);
    }
    // Copies are deleted so the saved limit and handler are restored exactly once.
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    struct sigaction m_oSavedSignal
    {
    };
    rlimit m_oSaved{};
};

TEST(FileTraceServerTest, WriteErrorReopensTheFileAtTheNextMessage)
{
    ScratchDirectory oDirectory;
    const std::string sFile = oDirectory.Path() + "Trace20090305.log";
    COrvFileTraceServer oServer(oDirectory.Path().c_str());
    {
        // A limit of 0 makes the first write fail, and the limit is lifted again when this block
        // ends.
        const CFileSizeLimit oNone(0);
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "lost"), "a/b");
    }
    // The failed file is given up: the next message opens the name anew.
    std::filesystem::remove(sFile);
    // The name was removed, so this line reaches the file only if the server dropped its failed
    // handle and opened the name again.
    oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "kept"), "a/b");
    EXPECT_EQ(ReadFile(sFile), "05.03.2009 14:07:09.123\tERROR\ta/b\tkept\n");
}

// A full disk takes part of a line: the rest is lost, and the next line that the disk
// takes still starts a line of its own, also after lines it took nothing of.
TEST(FileTraceServerTest, LineCutByAFullDiskLeavesTheNextOneWhole)
{
    ScratchDirectory oDirectory;
    const std::string sFile = oDirectory.Path() + "Trace20090305.log";
    const std::string sLine = "05.03.2009 14:07:09.123\tERROR\ta/b\t";
    COrvFileTraceServer oServer(oDirectory.Path().c_str());
    oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "first"), "a/b");
    {
        // Ten bytes of room: "cut short" gets only the first ten bytes of its prefix, and the two
        // lines after it get nothing.
        const CFileSizeLimit oFull(std::filesystem::file_size(sFile) + 10);
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "cut short"), "a/b");
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "lost whole"), "a/b");
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "lost as well"), "a/b");
    }
    oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "fourth"), "a/b");
    oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "fifth"), "a/b");
    // The "\n" after the ten cut bytes comes before "fourth", so the next line starts on a line of
    // its own.
    EXPECT_EQ(ReadFile(sFile), sLine + "first\n" + sLine.substr(0, 10) + "\n" + sLine + "fourth\n" + sLine + "fifth\n");
}

// A daily log that is removed or renamed while the program runs is followed, within
// about a second, by a new one under the day's name; a renamed one keeps its lines. A
// link planted in its place is refused as at the first open.
TEST(FileTraceServerTest, RemovedOrRenamedLogIsFollowedByANewOne)
{
    const std::string sLine = "05.03.2009 14:07:09.123\tERROR\ta/b\t";
    for (const char* pszHow : {"removed", "renamed", "linked"})
    {
        const std::string sHow = pszHow;
        ScratchDirectory oDirectory;
        const std::string sFile = oDirectory.Path() + "Trace20090305.log";
        const std::string sKept = oDirectory.Path() + "kept.log";
        COrvFileTraceServer oServer(oDirectory.Path().c_str());
        oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "before"), "a/b");
        // Every variant first moves the log to kept.log. Removing it, or planting a link to it,
        // makes the other two variants.
        std::filesystem::rename(sFile, sKept);
        if (sHow == "removed")
        {
            std::filesystem::remove(sKept);
        }
        else if (sHow == "linked")
        {
            std::filesystem::create_symlink(sKept, sFile);
        }
        // Waits longer than the second within which a changed log is noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const std::string sWarning =
            StandardErrorOf([&] { oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "after"), "a/b"); });
        EXPECT_EQ(ReadFile(sFile), sHow == "linked" ? sLine + "before\n" : sLine + "after\n") << sHow;
        // In the linked variant "after" reaches neither file, and exactly this variant prints the
        // symbolic-link warning.
        EXPECT_EQ(ReadFile(sKept), sHow == "removed" ? "" : sLine + "before\n") << sHow;
        EXPECT_EQ(sWarning.find("it is a symbolic link") != std::string::npos, sHow == "linked") << sWarning;
    }
}

TEST(FileTraceServerTest, PlantedLogNameIsNotFollowed)
{
    struct Case
    {
        const char* name;
        // Plants something under the log's name; target is a file beside it.
        void (*plant)(const std::string& log, const std::string& target);
    };
    // The hard link makes the log a second name of the victim. The missing-target link checks that
    // the server does not create the target through it.
    const Case oCases[] = {
        {"link to a file",
         [](const std::string& log, const std::string& target) { std::filesystem::create_symlink(target, log); }},
        {"link to a missing file",
         [](const std::string& log, const std::string& target)
         {
             std::filesystem::remove(target);
             std::filesystem::create_symlink(target, log);
         }},
        {"hard link to a file",
         [](const std::string& log, const std::string& target) { std::filesystem::create_hard_link(target, log); }},
        {"named pipe", [](const std::string& log, const std::string&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); }},
        {"directory", [](const std::string& log, const std::string&) { std::filesystem::create_directory(log); }},
    };
    for (const Case& oCase : oCases)
    {
        ScratchDirectory oDirectory;
        const std::string sLog = oDirectory.Path() + "Trace20090305.log";
        const std::string sTarget = oDirectory.Write("victim.txt", "precious\n");
        oCase.plant(sLog, sTarget);
        // Capturing starts before the server is built so warnings from the first open are caught
        // too. Two messages must still give only one warning.
        testing::internal::CaptureStderr();
        {
            COrvFileTraceServer oServer(oDirectory.Path().c_str());
            oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "first"), "a/b");
            oServer.WriteMessage(MessageAt(kMarch5, TRACE_ERROR, "second"), "a/b");
        }
        const std::string sErrors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(SplitLines(sErrors).size(), 1u) << oCase.name << ": not one warning: " << sErrors;
        EXPECT_NE(sErrors.find(sLog), std::string::npos) << oCase.name << ": the warning does not name the log";
        // The victim must keep its content, or, in the missing-file case only, still not exist.
        const bool bTargetKept = std::filesystem::exists(sTarget) ? ReadFile(sTarget) == "precious\n"
                                                                  : std::string(oCase.name) == "link to a missing file";
        EXPECT_TRUE(bTargetKept) << oCase.name << ": the planted name was followed";
        // A second name of the victim stays one; anything else is not a file.
        EXPECT_TRUE(std::filesystem::symlink_status(sLog).type() != std::filesystem::file_type::regular ||
                    std::filesystem::hard_link_count(sLog) > 1)
            << oCase.name << ": replaced by a log file";
    }
}

TEST(FileTraceServerTest, WorkerWritesConfiguredMessagesToTheLogFile)
{
    ScratchDirectory oDirectory;
    // SaveMsg=1 and Info=1 let INFO messages reach the file, while DEBUG stays off.
    const std::string sIni = oDirectory.Write("Trace.ini", "[Trace]\nSaveMsg=1\nInfo=1\n");
    {
        COrvFileTraceServer oServer(oDirectory.Path().c_str());
        oServer.LoadOptions(sIni);
        CPublished oPublished(oServer);
        COrvTrace oTrace("CDevice", "dev");
        oTrace.WriteText(TRACE_INFO, "hello", nullptr);
        oTrace.WriteText(TRACE_DEBUG, "off", nullptr);
    }
    std::vector<std::string> oLines;
    // The worker stamps messages with the current date, which is not known in advance, so every
    // .log file in the directory is read.
    for (const auto& oEntry : std::filesystem::directory_iterator(oDirectory.Path()))
    {
        if (oEntry.path().extension() == ".log")
        {
            const std::vector<std::string> oFileLines = SplitLines(ReadFile(oEntry.path().string()));
            oLines.insert(oLines.end(), oFileLines.begin(), oFileLines.end());
        }
    }
    ASSERT_EQ(oLines.size(), 1u);
    EXPECT_NE(oLines[0].find("\tINFO\tdev/CDevice\thello"), std::string::npos) << oLines[0];
}
