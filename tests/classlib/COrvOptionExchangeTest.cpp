/*
 * Checks the option exchange base class in two layers: the free helpers that turn strings into
 * numbers and flags and back, and a derived TestOptions whose DoExchange declares six members.
 * Exchange(0) fills those members from an INI-style file and Exchange(1) writes them back. The
 * fixture gives each test a fresh scratch file named test.ini and an options object bound to that
 * path. Store and Stored write and read the raw file around the calls, and Keys asks the object
 * for a section's key names. The tests cover defaults, round trips, numbered lists, GetValue and
 * SetValue, sorted listings, failed writes and file-name resolution.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <sstream>

#include "COrvOptionExchange.h"
#include "OrvPaths.h"
#include "ChildProcess.h"
#include "ScratchDirectory.h"
#include "TraceTestSupport.h"

namespace
{
// A user type of three comma-separated numbers.
struct Triple
{
    int a;
    int b;
    int c;
    // The defaulted equality lets EXPECT_EQ compare whole triples, including the vectors of them.
    bool operator==(const Triple&) const = default;
};

// Joins the parts with bare commas, so {7, 8, 9} becomes "7,8,9", the exact text the save test
// expects in the file.
std::string TypeToString(const Triple& t)
{
    return std::to_string(t.a) + "," + std::to_string(t.b) + "," + std::to_string(t.c);
}

// Stops at the first part that cannot be read; the parts read so far stay.
bool TypeFromString(Triple& t, const std::string& text)
{
    std::istringstream in(text);
    char comma;
    int value;
    for (int* part : {&t.a, &t.b, &t.c})
    {
        // The first part needs no comma before it; each later part must be preceded by a ','.
        // Stream extraction skips spaces, so " 4 , 5" reads too.
        if (part != &t.a && !(in >> comma && comma == ','))
            return false;
        // A failed extraction stores 0 or a limit into its target, so it reads into a local first.
        // The part keeps its old value unless the read succeeds. For "4,5" on {1, 2, 3}, a and b
        // become 4 and 5, the third comma read fails, and c stays 3.
        if (!(in >> value))
            return false;
        *part = value;
    }
    return true;
}

// The members are public so the tests can set them before a save and inspect them after a load.
class TestOptions : public COrvOptionExchange
{
public:
    using COrvOptionExchange::COrvOptionExchange;

    std::string m_sName;
    int m_iCount = 0;
    bool m_bFlag = false;
    unsigned m_uSize = 0;
    Triple m_oTriple{};
    std::vector<Triple> m_oList;

protected:
    // The saved file lists these keys in reverse declaration order, Triple first and Name last, as
    // the expected texts below show.
    void DoExchange(COrvExchangeContext& context) override
    {
        ExchangeValue(context, "Main", "Name", m_sName, std::string("none"));
        ExchangeValue(context, "Main", "Count", m_iCount, 5);
        ExchangeValue(context, "Main", "Flag", m_bFlag, false);
        ExchangeValue(context, "Main", "Size", m_uSize, 7u);
        ExchangeType(context, "Main", "Triple", m_oTriple, Triple{1, 2, 3});
        // Entries are numbered keys Item1, Item2, … in section List. {9, 9, 9} fills the parts an
        // entry fails to supply.
        ExchangeTypeList(context, "List", "Item", m_oList, Triple{9, 9, 9});
    }
};

class COrvOptionExchangeTest : public ::testing::Test
{
protected:
    // Members are built in declaration order: scratch, then path, then options. That order is why
    // m_sPath already holds the file name when its c_str() is handed to m_oOptions.
    COrvOptionExchangeTest() : m_sPath(m_oScratch.File("test.ini")), m_oOptions(m_sPath.c_str(), 0) {}

    void Store(const std::string& content) const { WriteFile(m_sPath, content); }
    std::string Stored() const { return ReadFile(m_sPath); }
    std::vector<std::string> Keys(const char* section)
    {
        std::vector<std::string> keys;
        m_oOptions.GetKeys(section, keys);
        return keys;
    }

    ScratchDirectory m_oScratch;
    std::string m_sPath;
    TestOptions m_oOptions;
};

// expected is checked only when converts is true; otherwise the target must keep its sentinel.
template <typename T>
struct ConversionCase
{
    const char* text;
    bool converts;
    T expected;
};

TEST(OptionConversionTest, NumbersAreReadLikeAStreamButNeverWrapped)
{
    // Reading works like a stream: leading blanks are skipped and trailing text is ignored, so
    // "0x10" gives 0. A sign must touch the digits. Anything out of range is refused instead of
    // clamped or wrapped.
    const ConversionCase<int> ints[] = {
        {"abc", false, 0},
        {"", false, 0},
        {"12abc", true, 12},
        {"  7", true, 7},
        {"0x10", true, 0},
        {"-3", true, -3},
        {"+4", true, 4},
        {"- 5", false, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"99999999999999999999999", false, 0},
        // 2^64 + 4: must not wrap around to 4.
        {"18446744073709551620", false, 0},
    };
    for (const auto& c : ints)
    {
        // 42 is a sentinel: a refused text must leave the target untouched.
        int value = 42;
        EXPECT_EQ(StringToInt(value, c.text), c.converts) << c.text;
        EXPECT_EQ(value, c.converts ? c.expected : 42) << c.text;
    }
    // "-1" is refused rather than wrapped to UINT_MAX, yet "-0" is accepted as 0.
    const ConversionCase<unsigned> numbers[] = {
        {"4294967295", true, UINT_MAX}, {"4294967296", false, 0}, {"-1", false, 0}, {"-0", true, 0}, {"8 ", true, 8},
    };
    for (const auto& c : numbers)
    {
        unsigned value = 42;
        EXPECT_EQ(StringToUnsigned(value, c.text), c.converts) << c.text;
        EXPECT_EQ(value, c.converts ? c.expected : 42u) << c.text;
    }
    // Only a leading 0 or 1 counts, trailing text is ignored as for numbers, and words such as
    // "true" are refused.
    const ConversionCase<bool> flags[] = {
        {"1", true, true},      {"0", true, false},    {" 1x", true, true}, {"2", false, false},
        {"true", false, false}, {"yes", false, false}, {"", false, false},
    };
    for (const auto& c : flags)
    {
        bool value = true;
        EXPECT_EQ(StringToBool(value, c.text), c.converts) << c.text;
        EXPECT_EQ(value, c.converts ? c.expected : true) << c.text;
    }
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(NumberToString(UINT_MAX), "4294967295");
    EXPECT_EQ(BoolToString(true), "1");
    EXPECT_EQ(BoolToString(false), "0");
}

// With no file, every member takes its default, including the 99 set just before. The list stays
// empty and loading creates no file.
TEST_F(COrvOptionExchangeTest, AMissingFileGivesEveryDefault)
{
    m_oOptions.m_iCount = 99;
    EXPECT_TRUE(m_oOptions.Exchange(0));
    EXPECT_EQ(m_oOptions.m_sName, "none");
    EXPECT_EQ(m_oOptions.m_iCount, 5);
    EXPECT_FALSE(m_oOptions.m_bFlag);
    EXPECT_EQ(m_oOptions.m_uSize, 7u);
    EXPECT_EQ(m_oOptions.m_oTriple, (Triple{1, 2, 3}));
    EXPECT_TRUE(m_oOptions.m_oList.empty());
    EXPECT_FALSE(FileExists(m_sPath.c_str()));
}

TEST_F(COrvOptionExchangeTest, StoredTextsThatDoNotConvertGiveTheDefault)
{
    // A lone double quote has no partner and is kept as text. The second Store shows that a quoted
    // value "x" loses its quotes.
    Store("[Main]\nName=\"\nCount=abc\nFlag=yes\nSize=-1\nTriple=4,5\n");
    m_oOptions.Exchange(0);
    EXPECT_EQ(m_oOptions.m_sName, "\"");
    EXPECT_EQ(m_oOptions.m_iCount, 5);
    EXPECT_FALSE(m_oOptions.m_bFlag);
    EXPECT_EQ(m_oOptions.m_uSize, 7u);
    EXPECT_EQ(m_oOptions.m_oTriple, (Triple{4, 5, 3})) << "the parts read stay, the rest is the default's";

    // Triple has been {4, 5, 3} since the last load. "nothing" gives {1, 2, 3}, so the declared
    // default is applied again rather than the member's previous value being kept.
    Store("[Main]\nName=\"x\"\nCount=  12abc\nFlag=1\nSize=8\nTriple=nothing\n");
    m_oOptions.Exchange(0);
    EXPECT_EQ(m_oOptions.m_sName, "x");
    EXPECT_EQ(m_oOptions.m_iCount, 12);
    EXPECT_TRUE(m_oOptions.m_bFlag);
    EXPECT_EQ(m_oOptions.m_uSize, 8u);
    EXPECT_EQ(m_oOptions.m_oTriple, (Triple{1, 2, 3}));
}

TEST_F(COrvOptionExchangeTest, SavedMembersLoadBackAndASecondSaveChangesNothing)
{
    Store("# settings\n[Main]\nName=old # who\n\n[List] # items\nItem1=1,1,1\n");
    m_oOptions.m_sName = "a b";
    m_oOptions.m_iCount = -4;
    m_oOptions.m_bFlag = true;
    m_oOptions.m_uSize = 4000000000u;
    m_oOptions.m_oTriple = {7, 8, 9};
    m_oOptions.m_oList = {{1, 2, 3}, {4, 5, 6}};
    ASSERT_TRUE(m_oOptions.Exchange(1));
    const std::string saved = Stored();
    // The save keeps the leading comment and the comment after Name's old value. It quotes "a b"
    // because of its space and puts a blank line before each header. Every written line ends in a
    // space.
    EXPECT_EQ(saved, "# settings\n"
                     "\n[Main]  \nTriple=7,8,9 \nSize=4000000000 \nFlag=1 \nCount=-4 \nName=\"a b\" # who\n"
                     "\n[List] # items \nItem2=4,5,6 \nItem1=1,2,3 \n");

    TestOptions loaded(m_sPath.c_str(), 0);
    ASSERT_TRUE(loaded.Exchange(0));
    EXPECT_EQ(loaded.m_sName, "a b");
    EXPECT_EQ(loaded.m_iCount, -4);
    EXPECT_TRUE(loaded.m_bFlag);
    EXPECT_EQ(loaded.m_uSize, 4000000000u);
    EXPECT_EQ(loaded.m_oTriple, (Triple{7, 8, 9}));
    EXPECT_EQ(loaded.m_oList, (std::vector<Triple>{{1, 2, 3}, {4, 5, 6}}));
    // A second save with nothing changed must reproduce the file byte for byte.
    ASSERT_TRUE(loaded.Exchange(1));
    EXPECT_EQ(Stored(), saved);
}

TEST_F(COrvOptionExchangeTest, AShorterListRemovesTheStaleNumberedKeys)
{
    // Item6 is missing, so the list read from this file has five entries and Item7 is never part
    // of it.
    Store("[List]\nItem1=1,1,1\nItem2=2,2,2\nItem3=3,3,3\nItem4=4,4,4\nItem5=5,5,5\nItem7=7,7,7\n");
    m_oOptions.Exchange(0);
    ASSERT_EQ(m_oOptions.m_oList.size(), 5u);
    m_oOptions.m_oList.resize(3);
    m_oOptions.Exchange(1);
    // Shortening to three removes Item4 and Item5 only. Item7 stays, because it lies beyond the
    // gap that ended the list.
    EXPECT_EQ(Keys("List"), (std::vector<std::string>{"Item1", "Item2", "Item3", "Item7"}));
    EXPECT_EQ(m_oOptions.m_oList, (std::vector<Triple>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
}

TEST_F(COrvOptionExchangeTest, AGapInTheNumberingEndsTheList)
{
    Store("[List]\nItem1=1,1,1\nItem2=2\nItem4=4,4,4\n");
    m_oOptions.Exchange(0);
    // "2" converts only its first part, so that entry gets the list default's 9s. Item3 is
    // missing, which ends the list before Item4.
    EXPECT_EQ(m_oOptions.m_oList, (std::vector<Triple>{{1, 1, 1}, {2, 9, 9}}));
}

TEST_F(COrvOptionExchangeTest, GetValueReloadsTheDeclaredMembers)
{
    Store("[Main]\nCount=9\nExtra=e\n");
    m_oOptions.m_iCount = 1;
    // GetValue rereads the file and runs the declarations, so m_iCount follows the stored 9. Names
    // match without regard to case. A missing key gives the passed default, or "" when that
    // default is null.
    EXPECT_EQ(m_oOptions.GetValue("Main", "Count", "d"), "9");
    EXPECT_EQ(m_oOptions.m_iCount, 9);
    EXPECT_EQ(m_oOptions.GetValue("main", "extra", "d"), "e");
    EXPECT_EQ(m_oOptions.GetValue("Main", "Missing", "d"), "d");
    EXPECT_EQ(m_oOptions.GetValue("Main", "Missing", nullptr), "");
}

TEST_F(COrvOptionExchangeTest, SetValueOfADeclaredKeyWinsOverItsMember)
{
    m_oOptions.Exchange(0);
    m_oOptions.m_sName = "unsaved";
    // Setting a declared key updates its member and saves the file. The save uses every member's
    // current value, so the unsaved Name reaches the file too.
    ASSERT_TRUE(m_oOptions.SetValue("Main", "Count", "42"));
    EXPECT_EQ(m_oOptions.m_iCount, 42);
    EXPECT_EQ(m_oOptions.m_sName, "unsaved");

    TestOptions loaded(m_sPath.c_str(), 0);
    loaded.Exchange(0);
    EXPECT_EQ(loaded.m_iCount, 42);
    EXPECT_EQ(loaded.m_sName, "unsaved") << "the other members are saved as well";
}

TEST_F(COrvOptionExchangeTest, SetValueOfANewKeyGoesBelowTheDeclaredOnes)
{
    m_oOptions.Exchange(0);
    ASSERT_TRUE(m_oOptions.SetValue("Main", "Extra", "e"));
    // A key that is not declared is appended after the declared ones, in the same line form.
    EXPECT_EQ(Stored(), "\n[Main] \nTriple=1,2,3 \nSize=7 \nFlag=0 \nCount=5 \nName=none \nExtra=e \n");
}

TEST_F(COrvOptionExchangeTest, SectionsAndKeysAreCollectedSorted)
{
    // "Zeta" and "zeta" are one section under its first spelling, and the repeated key b is listed
    // once.
    Store("[Zeta]\nb=1\na=2\nb=3\n[Alpha]\nx=1\n[zeta]\nc=4\n");
    std::vector<std::string> sections;
    m_oOptions.GetSections(sections);
    EXPECT_EQ(sections, (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_EQ(Keys("ZETA"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m_oOptions.m_iCount, 5) << "the declarations ran";
}

TEST_F(COrvOptionExchangeTest, AFailedWriteIsReported)
{
    CRecordingServer server;
    CPublished published(server);
    // The missing subfolder makes every write fail while a load still succeeds with defaults.
    const std::string path = m_oScratch.File("missing/test.ini");
    TestOptions options(path.c_str(), 0);
    EXPECT_TRUE(options.Exchange(0));
    EXPECT_FALSE(options.Exchange(1));
    EXPECT_FALSE(options.SetValue("Main", "Count", "1"));
    EXPECT_TRUE(std::filesystem::is_empty(m_oScratch.Path()));

    server.WaitForBatch();
    const auto records = server.Records();
    // One error record per failed write, from Exchange(1) and from SetValue, each naming the path.
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records)
    {
        EXPECT_EQ(record.level, TRACE_ERROR);
        EXPECT_NE(record.text.find("cannot write " + path), std::string::npos) << record.text;
    }
}

// The catalogue lives beside the program, where a user may write the file but not
// the folder: a save still reaches the file.
TEST_F(COrvOptionExchangeTest, AWritableFileInAReadOnlyFolderIsSaved)
{
    Store("[Main]\nCount=1\n");
    ASSERT_EQ(chmod(m_sPath.c_str(), 0666), 0);
    ASSERT_EQ(chmod(m_oScratch.Path().c_str(), 0555), 0);
    // Runs in a child process as an ordinary user, since root is not bound by the permission bits.
    // The child's exit status carries whether the save reported success.
    const ForkedResult run = RunAsOrdinaryUser(
        [&]
        {
            m_oOptions.Exchange(0);
            m_oOptions.m_iCount = 9;
            return m_oOptions.Exchange(1) ? 0 : 1;
        });
    // The folder is made writable again before any check so the scratch directory can still be
    // cleaned up when a check fails.
    ASSERT_EQ(chmod(m_oScratch.Path().c_str(), 0755), 0);
    EXPECT_EQ(run.status, 0) << "the save reports success";
    EXPECT_NE(Stored().find("Count=9 \n"), std::string::npos) << Stored();
}

TEST_F(COrvOptionExchangeTest, AContextOfAnotherKindGivesDefaultsAndTakesNothing)
{
    m_oOptions.m_iCount = 99;
    // A bare context of kind 0 still yields every default. The kind-1 save context below is left
    // unmodified.
    COrvExchangeContext load(0);
    m_oOptions.ExchangeWith(load);
    EXPECT_EQ(m_oOptions.m_iCount, 5);
    COrvExchangeContext save(1);
    m_oOptions.ExchangeWith(save);
    EXPECT_FALSE(save.IsModified());
}

TEST(OptionLocationTest, TheFileNameIsResolvedByLocation)
{
    // A null name becomes "Konfig.ini". Location 1 prefixes the program directory and 2 the
    // working directory, dropping "./". An absolute path or an unlisted location such as 7 leaves
    // the name as given.
    EXPECT_EQ(COrvOptionExchange(nullptr, 0).GetFileName(), "Konfig.ini");
    EXPECT_EQ(COrvOptionExchange("", 1).GetFileName(), GetProgramDirectory() + "Konfig.ini");
    EXPECT_EQ(COrvOptionExchange("sub/a.ini", 1).GetFileName(), GetProgramDirectory() + "sub/a.ini");
    EXPECT_EQ(COrvOptionExchange("./a.ini", 2).GetFileName(), GetWorkingDirectory() + "a.ini");
    EXPECT_EQ(COrvOptionExchange("/etc/a.ini", 1).GetFileName(), "/etc/a.ini");
    EXPECT_EQ(COrvOptionExchange("a.ini", 7).GetFileName(), "a.ini");
    EXPECT_EQ(COrvOptionExchange().GetFileName(), "");
}
} // namespace
