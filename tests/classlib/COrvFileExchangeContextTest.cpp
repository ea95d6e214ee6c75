/*
 * Checks how COrvFileExchangeContext loads an ini-style options file into a list of entries and
 * writes it back. Each test builds a context over the fixture's owner: with 1 as second argument
 * the context writes the file on Commit or when it goes out of scope, with 0 it only reads. The
 * tests fix the one written form of each line, where new keys and sections go, how repeated
 * sections and keys, letter case, line ends inside texts and removals are handled, and that pipes,
 * links to devices, oversized files and failed writes are refused without changing or leaving
 * files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "COrvFileExchangeContext.h"
#include "COrvOptionExchange.h"
#include "OrvPaths.h"
#include "ScratchDirectory.h"
#include "TestDeadline.h"

namespace
{
class COrvFileExchangeContextTest : public ::testing::Test
{
protected:
    COrvFileExchangeContextTest() : m_sPath(m_oScratch.File("options.ini")), m_oOwner(m_sPath.c_str(), 0) {}

    void Store(const std::string& content) const { WriteFile(m_sPath, content); }
    std::string Stored() const { return ReadFile(m_sPath); }

    // Loads content and writes it back unchanged.
    std::string Rewrite(const std::string& content)
    {
        Store(content);
        COrvFileExchangeContext context(&m_oOwner, 1);
        // Remove marks the store modified even when nothing matches.
        context.Remove("", "no such key");
        EXPECT_TRUE(context.Commit());
        return Stored();
    }

    // Every value the file holds, by "section/key".
    std::map<std::string, std::string> Values()
    {
        COrvFileExchangeContext context(&m_oOwner, 0);
        std::map<std::string, std::string> values;
        std::vector<std::string> sections;
        context.GetSections(sections);
        for (const std::string& section : sections)
        {
            std::vector<std::string> keys;
            context.GetKeys(section.c_str(), keys);
            // operator[] creates each "section/key" slot that GetValue then fills.
            for (const std::string& key : keys)
                context.GetValue(section.c_str(), key.c_str(), values[section + "/" + key]);
        }
        return values;
    }

    // Declaration order matters: m_oScratch and m_sPath are built before m_oOwner, whose
    // constructor is given that path.
    ScratchDirectory m_oScratch;
    std::string m_sPath;
    COrvOptionExchange m_oOwner;
};

TEST_F(COrvFileExchangeContextTest, OneKeyInAMissingFileGivesThreeLines)
{
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        context.SetValue("section", "key", "value");
    }
    // A missing file is no error: the first write starts with a blank line, then the header and
    // the key, each ending in a space.
    EXPECT_EQ(Stored(), "\n[section] \nkey=value \n");
}

TEST_F(COrvFileExchangeContextTest, NewKeysGoToTheTopOfTheirSectionAndNewSectionsToTheEnd)
{
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        context.SetValue("S", "k1", "1");
        context.SetValue("S", "k2", "2");
        context.SetValue("S", "k3", "3");
    }
    // Each new key is put at the top of its section, so three keys set in order come out reversed.
    EXPECT_EQ(Stored(), "\n[S] \nk3=3 \nk2=2 \nk1=1 \n");
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        context.SetValue("S", "k2", "changed");
        context.SetValue("T", "a", "b");
        context.SetValue("S", "k0", "0");
    }
    // Changing k2 keeps its place, the new section T goes to the end, and the header read back
    // from the file now carries two trailing spaces where a fresh one had one.
    EXPECT_EQ(Stored(), "\n[S]  \nk0=0 \nk3=3 \nk2=changed \nk1=1 \n\n[T] \na=b \n");
}

TEST_F(COrvFileExchangeContextTest, ALoadExchangeNeverWrites)
{
    Store("k=1\n");
    {
        COrvFileExchangeContext context(&m_oOwner, 0);
        context.SetValue("", "k", "2");
        EXPECT_TRUE(context.Commit());
    }
    EXPECT_EQ(Stored(), "k=1\n");
}

struct LineCase
{
    const char* file;
    const char* written;
    const char* section;
    const char* key;
    const char* value;
};

TEST_F(COrvFileExchangeContextTest, LinesAreParsedAndWrittenInTheirOneForm)
{
    // Keys and values are trimmed and blank lines dropped; a section name keeps inner spaces (" A
    // "), text after "]" is dropped and a header without "]" still opens its section; lines
    // without a key stay as they are; "#" starts a comment even inside a value; CR LF ends a line;
    // the value starts after the first "=".
    const LineCase cases[] = {
        {"   key = some value   \n\n   \n", "key=some value \n", "", "key", "some value"},
        {"[ A ]\nk=1\n", "\n[ A ]  \nk=1 \n", " A ", "k", "1"},
        {"[A] trailing\nk=2\n", "\n[A]  \nk=2 \n", "A", "k", "2"},
        {"[A\nk=3\n", "\n[A]  \nk=3 \n", "A", "k", "3"},
        {"=x\njust text\nkey=\n", "=x\njust text\nkey= \n", "", "key", ""},
        {"url=a#b\n", "url=a #b\n", "", "url", "a"},
        {"[A] # note\nk=v  # why\n", "\n[A] # note \nk=v # why\n", "A", "k", "v"},
        {"x=1\r\ny=2\r\n", "x=1 \ny=2 \n", "", "y", "2"},
        {"a = b = c\n", "a=b = c \n", "", "a", "b = c"},
        {"no line end=5", "no line end=5 \n", "", "no line end", "5"},
    };
    for (const LineCase& c : cases)
    {
        EXPECT_EQ(Rewrite(c.file), c.written) << c.file;
        COrvFileExchangeContext context(&m_oOwner, 0);
        std::string value = "untouched";
        // Starting from "untouched" shows that an empty value such as "key=" is really written
        // into it.
        EXPECT_TRUE(context.GetValue(c.section, c.key, value)) << c.file;
        EXPECT_EQ(value, c.value) << c.file;
    }
}

TEST_F(COrvFileExchangeContextTest, RepeatedHeadersAndKeysFollowTheFirstOccurrence)
{
    Store("# top\n[A]\nx=1\n[B]\nb=1\n[A]\ny=2\nx=3\n");
    COrvFileExchangeContext context(&m_oOwner, 1);

    std::vector<std::string> lines;
    std::vector<std::string> sections;
    for (const COrvOptionEntry& entry : context.GetEntries())
    {
        lines.push_back(COrvFileExchangeContext::FormatEntry(entry));
        sections.push_back(entry.m_sSection);
    }
    // The first [A] and x=1 win; y=2 from the later [A] joins the first one at its top, while the
    // later header and its lines are written again behind a "## COMMENTED ##" prefix.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"# top", "[A]  ", "y=2 ", "x=1 ", "[B]  ", "b=1 ", "## COMMENTED ## [A]  ",
                                        "## COMMENTED ## y=2 ", "## COMMENTED ## x=3 "}));
    // Those commented lines count as part of section B, the section they follow in the file.
    EXPECT_EQ(sections, (std::vector<std::string>{"", "A", "A", "A", "B", "B", "B", "B", "B"}));
    std::string value;
    EXPECT_TRUE(context.GetValue("A", "x", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(context.GetValue("A", "y", value));
    EXPECT_EQ(value, "2");
}

TEST_F(COrvFileExchangeContextTest, ARewrittenFileStaysByteForByteTheSame)
{
    const char* files[] = {
        "# top\n[A]\nx=1\n[B]\nb=1\n[A]\ny=2\nx=3\n",
        "[A] #header comment\nk = v # key comment\n\n[A] # again\nj=1\n",
        "[Main]\nKey=1\n[MAIN]\nKEY=2\nother=3\n",
        "loose=1\n[]\nempty=2\n",
    };
    for (const char* file : files)
    {
        // The first rewrite may change the text; a second must give the same bytes, so the written
        // form is fixed after one pass.
        const std::string once = Rewrite(file);
        EXPECT_EQ(Rewrite(once), once) << file;
    }
}

// A line stays in the section it stands under in the file, so that writing the
// file back, with or without a value set, changes nothing else it says.
TEST_F(COrvFileExchangeContextTest, WritingBackKeepsEveryLineInItsSection)
{
    const char* files[] = {
        "[A]\n[]\n[A]\nk=1\n",
        "[A]\n[\nj=2\n",
        "[B]\n[A]\n[B]\ntext\nk=1\n",
        "[A]\n[B]\n[A]\n# note\nk=1\n",
    };
    for (const char* file : files)
    {
        Store(file);
        std::map<std::string, std::string> values = Values();
        Rewrite(file);
        EXPECT_EQ(Values(), values) << file;
        {
            COrvFileExchangeContext context(&m_oOwner, 1);
            context.SetValue("A", "k", "set");
        }
        values["A/k"] = "set";
        EXPECT_EQ(Values(), values) << file;
    }
}

TEST_F(COrvFileExchangeContextTest, SectionsAndKeysIgnoreCaseUnlessTheOwnerSaysOtherwise)
{
    Store("[Main]\nKey=1\n[MAIN]\nKEY=2\nkey2=3\n");
    {
        COrvFileExchangeContext context(&m_oOwner, 0);
        std::string value;
        EXPECT_TRUE(context.GetValue("main", "key", value));
        EXPECT_EQ(value, "1");
        EXPECT_TRUE(context.GetValue("MAIN", "Key2", value));
        EXPECT_EQ(value, "3");
        std::vector<std::string> names;
        context.GetSections(names);
        // By default the first spelling, "Main", names the folded section and the later [MAIN]
        // lines join it, while "Key" keeps its first value 1 over KEY=2.
        EXPECT_EQ(names, std::vector<std::string>{"Main"});
        context.GetKeys("main", names);
        EXPECT_EQ(names, (std::vector<std::string>{"Key", "key2"}));
    }
    m_oOwner.SetCaseSensitive(true);
    COrvFileExchangeContext context(&m_oOwner, 0);
    std::string value;
    EXPECT_FALSE(context.GetValue("main", "Key", value));
    EXPECT_TRUE(context.GetValue("MAIN", "KEY", value));
    EXPECT_EQ(value, "2");
    std::vector<std::string> names;
    context.GetSections(names);
    // Case-sensitive, the two headers stay two sections, with "MAIN" listed before "Main".
    EXPECT_EQ(names, (std::vector<std::string>{"MAIN", "Main"}));
}

TEST_F(COrvFileExchangeContextTest, LongLinesAreKeptWholeAndNothingAfterThemIsLost)
{
    const std::string longValue(5000, 'v');
    const std::string longComment = "#" + std::string(3000, 'c');
    Store("[A]\nlong=" + longValue + "\n" + longComment + "\nafter=1\n[B]\nb=2\n");
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        std::string value;
        EXPECT_TRUE(context.GetValue("A", "long", value));
        EXPECT_EQ(value, longValue);
        EXPECT_TRUE(context.GetValue("B", "b", value));
        context.SetValue("B", "b", "3");
    }
    // After the 3000-character comment, after=1 and section B are still read, and only b's line
    // changes.
    EXPECT_EQ(Stored(), "\n[A]  \nlong=" + longValue + " \n" + longComment + "\nafter=1 \n\n[B]  \nb=3 \n");
}

TEST_F(COrvFileExchangeContextTest, LineEndsInTextsCannotStartLinesOfTheirOwn)
{
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        context.SetValue("S", "k", "x\n[Evil]\r\ninjected=1");
        context.SetValue("S\nOther", "key\nk2", "v");
        context.SetValue("S\nOther", "key\nk2", "w");
    }
    COrvFileExchangeContext context(&m_oOwner, 0);
    std::vector<std::string> names;
    context.GetSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"S", "S Other"}));
    context.GetKeys("S", names);
    EXPECT_EQ(names, std::vector<std::string>{"k"});
    std::string value;
    EXPECT_TRUE(context.GetValue("S", "k", value));
    // Each CR and each LF in a name or value becomes one space, so "\r\n" leaves two spaces and no
    // text can start a section or key of its own.
    EXPECT_EQ(value, "x [Evil]  injected=1");
    // The second setting replaced the first instead of adding a line.
    EXPECT_EQ(std::count_if(context.GetEntries().begin(), context.GetEntries().end(),
                            [](const COrvOptionEntry& entry) { return entry.m_sKey == "key k2"; }),
              1);
    EXPECT_TRUE(context.GetValue("S Other", "key k2", value));
    EXPECT_EQ(value, "w");
}

TEST_F(COrvFileExchangeContextTest, RemoveDropsTheFirstMatchingLine)
{
    Store("[A]\nx=1\ny=2\n");
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        // Matching ignores case here: "X" removes x=1.
        context.Remove("A", "X");
        EXPECT_TRUE(context.IsModified());
    }
    EXPECT_EQ(Stored(), "\n[A]  \ny=2 \n");
}

// Runs step on a thread of its own. One that does not end in time would block or grow
// for good: the test fails and the process ends rather than hang.
void EndsInTime(const std::function<void()>& step, const char* what)
{
    // done is shared and step is copied into the thread, since the detached thread may outlive
    // this call when it never ends.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread(
        [step, done]
        {
            step();
            *done = true;
        })
        .detach();
    if (!WaitUntil([&] { return done->load(); }))
    {
        ADD_FAILURE() << what << " did not end";
        // quick_exit skips static destructors, so the process ends while the detached thread is
        // still running.
        std::quick_exit(1);
    }
}

TEST_F(COrvFileExchangeContextTest, OnlyRegularFilesOfASaneSizeAreReadAndWritten)
{
    namespace fs = std::filesystem;
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* warning;
    } cases[] = {
        {"named pipe", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); },
         "not a regular file"},
        {"link to /dev/zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         "not a regular file"},
        {"file over 64 MB",
         [](const std::string& path)
         {
             WriteFile(path, "[A]\nx=1\n");
             // One byte past kMaxOwnFileBytes, which the warning below reports as 64 MB.
             fs::resize_file(path, kMaxOwnFileBytes + 1);
         },
         "larger than 64 MB"},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = m_oScratch.File("special" + std::to_string(++number) + ".ini");
        c.make(path);
        // Read without following links, so the check at the end would see a pipe or link replaced
        // by a plain file.
        const auto typeBefore = fs::symlink_status(path).type();
        COrvOptionExchange owner(path.c_str(), 0);
        testing::internal::CaptureStderr();
        EndsInTime(
            [&]
            {
                COrvFileExchangeContext context(&owner, 1);
                // A refused file loads as no entries, and Commit then fails instead of writing.
                EXPECT_TRUE(context.GetEntries().empty());
                context.SetValue("A", "x", "2");
                EXPECT_FALSE(context.Commit());
            },
            "a load and save");
        const std::string warnings = testing::internal::GetCapturedStderr();
        // One warning names the path and the reason, another says the file was not written.
        EXPECT_NE(std::string::npos, warnings.find(path + ": " + c.warning)) << warnings;
        EXPECT_NE(std::string::npos, warnings.find("not written")) << warnings;
        // An owner that tells the user itself: the same refusal, without a word.
        COrvOptionExchange quiet(path.c_str(), 0);
        quiet.SetWarnsOfRefusal(false);
        testing::internal::CaptureStderr();
        EndsInTime(
            [&]
            {
                COrvFileExchangeContext context(&quiet, 1);
                // The quiet owner still learns of the refusal through GetReadResult.
                EXPECT_EQ(OwnFileRead::refused, context.GetReadResult());
                context.SetValue("A", "x", "2");
                EXPECT_FALSE(context.Commit());
            },
            "a quiet load and save");
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(typeBefore, fs::symlink_status(path).type()) << "left as it was";
    }
}

TEST_F(COrvFileExchangeContextTest, ALoneCarriageReturnEndsALine)
{
    // A lone CR, CR LF and CR CR each end lines: this reads as [A], x=1, an empty line, y=2, an
    // empty line and z=3.
    Store("[A]\rx=1\r\ry=2\r\n\rz=3");
    COrvFileExchangeContext context(&m_oOwner, 0);
    std::string value;
    for (const auto& [key, expected] : {std::pair{"x", "1"}, {"y", "2"}, {"z", "3"}})
    {
        EXPECT_TRUE(context.GetValue("A", key, value)) << key;
        EXPECT_EQ(expected, value);
    }
    // Blank lines are dropped, leaving the header and three keys.
    EXPECT_EQ(4u, context.GetEntries().size());
}

// The first entry of a section is where new keys go; when it is removed, the next
// entry of the section takes its place.
TEST_F(COrvFileExchangeContextTest, RemovingTheFirstEntryOfASectionLeavesTheNextAsFirst)
{
    Store("[A]\nx=1\ny=2\n[B]\nb=1\n");
    {
        COrvFileExchangeContext context(&m_oOwner, 1);
        // A null key removes the section's header line, so Find then returns the section's first
        // key.
        context.Remove("A", nullptr);
        ASSERT_NE(context.Find("a", nullptr), context.GetEntries().end());
        EXPECT_EQ("x", context.Find("a", nullptr)->m_sKey);
        context.Remove("A", "x");
        EXPECT_EQ("y", context.Find("a", nullptr)->m_sKey);
        context.SetValue("A", "new", "3");
    }
    // With the header gone, new=3 is written after y=2 at the start of the file, not under a
    // header.
    EXPECT_EQ(Stored(), "y=2 \nnew=3 \n\n[B]  \nb=1 \n");
}

TEST_F(COrvFileExchangeContextTest, AFailedWriteKeepsTheModifiedFlagAndLeavesNoFileBehind)
{
    // The directory does not exist, so the write cannot succeed.
    COrvOptionExchange owner(m_oScratch.File("missing/options.ini").c_str(), 0);
    COrvFileExchangeContext context(&owner, 1);
    context.SetValue("S", "k", "v");
    EXPECT_FALSE(context.Commit());
    EXPECT_TRUE(context.IsModified());
    // Nothing at all is left in the scratch directory after the failed write.
    EXPECT_TRUE(std::filesystem::is_empty(m_oScratch.Path()));
}
} // namespace
