/*
 * Tests the catalogue of memory types: filling it with the built-in types, saving it to an
 * INI-style file and loading it back, and removing, updating and looking up types by name. It also
 * checks how a single comma-separated record is read and written. Loads that take fewer records or
 * lines than the file holds must leave problem texts, so a later save is not taken to be harmless.
 * Each fixture test works on one file in its own scratch directory, through the WriteFile and
 * ReadFile helpers.
 */
#include "CEEPromBuiltinTypes.h"
#include "CEEPromTypes.h"
#include "ChildProcess.h"
#include "EEPromTypeCheck.h"
#include "ScratchDirectory.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace
{
class Catalogue : public ::testing::Test
{
protected:
    // The leading :: reaches the free helpers of the same name rather than these members.
    void WriteFile(const std::string& text) { ::WriteFile(m_sFile, text); }
    std::string ReadFile() const { return ::ReadFile(m_sFile); }

    ScratchDirectory m_oScratch;
    // Declared after m_oScratch, because members are initialised in declaration order and this
    // path is built from the scratch directory.
    const std::string m_sFile = m_oScratch.File("Ferrowrite.ini");
};

std::string Text(const CEEPromType& t)
{
    // Types are compared through their record text, so two types count as equal here when every
    // field of their records matches.
    return TypeToString(t);
}
} // namespace

TEST_F(Catalogue, BuiltinTypesRoundTripThroughTheFile)
{
    CEEPromTypes saved(m_sFile.c_str());
    // A file that does not exist yet loads no types.
    EXPECT_EQ(saved.Load(), 0);
    ASSERT_TRUE(FillBuiltinEEPromTypes(saved));
    // The fill returns true only when it added types, so a second call on a filled catalogue adds
    // none.
    EXPECT_FALSE(FillBuiltinEEPromTypes(saved)) << "a filled catalogue is left alone";
    ASSERT_EQ(saved.GetTypes().size(), 33u);
    // Save returns 1 on success.
    EXPECT_EQ(saved.Save(), 1);

    const std::string file = ReadFile();
    EXPECT_NE(file.find("Version=1.0.1"), std::string::npos);
    // One built-in record as it lies in the file: the name, then fifteen numbers.
    EXPECT_NE(file.find("=M25P80,0,1048576,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41"), std::string::npos);
    // The 33 types are numbered Device1 to Device33.
    EXPECT_NE(file.find("Device33="), std::string::npos);

    CEEPromTypes loaded(m_sFile.c_str());
    EXPECT_EQ(loaded.Load(), 33);
    ASSERT_EQ(loaded.GetTypes().size(), 33u);
    for (const CEEPromType& builtin : BuiltinEEPromTypes())
    {
        const CEEPromType* type = loaded.Find(builtin.GetName());
        ASSERT_NE(type, nullptr) << builtin.GetName();
        EXPECT_EQ(Text(*type), Text(builtin));
    }
    // GetTypes is keyed and ordered by name, so begin and rbegin give the two alphabetical ends.
    EXPECT_EQ(loaded.GetTypes().begin()->first, "AT25010A");
    EXPECT_EQ(loaded.GetTypes().rbegin()->first, "M95M01");
}

TEST_F(Catalogue, DeletedTypeStaysDeleted)
{
    CEEPromTypes catalogue(m_sFile.c_str());
    FillBuiltinEEPromTypes(catalogue);
    catalogue.Save();
    EXPECT_TRUE(catalogue.Remove("M25P80"));
    // Remove reports whether a type was removed, so removing the same name a second time gives
    // false.
    EXPECT_FALSE(catalogue.Remove("M25P80"));
    catalogue.Save();
    // The second save writes 32 records, and no Device33 is left over from the first save.
    EXPECT_EQ(ReadFile().find("Device33="), std::string::npos);

    CEEPromTypes reloaded(m_sFile.c_str());
    EXPECT_EQ(reloaded.Load(), 32);
    EXPECT_EQ(reloaded.Find("M25P80"), nullptr);
}

TEST_F(Catalogue, FileWithoutTypesIsEmptyAndBuiltinsFillIt)
{
    // The section holds Device2 but no Device1, and Device2 alone does not start the list, so
    // nothing loads.
    WriteFile("[Version]\nVersion=1.0.1\n[Device1]\nDevice2=X,0,256,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,0\n");
    CEEPromTypes catalogue(m_sFile.c_str());
    EXPECT_EQ(catalogue.Load(), 0);
    EXPECT_TRUE(catalogue.GetTypes().empty());
    EXPECT_TRUE(FillBuiltinEEPromTypes(catalogue));
    EXPECT_NE(catalogue.Find("M25P80"), nullptr);
}

TEST_F(Catalogue, FileReplacesTheBuiltinsAndLastDuplicateWins)
{
    WriteFile("[Device1]\n"
              "Device1=A,0,256,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,41\n"
              "Device2=A,4,512,-1,-1,8,1,0,0,0,0,-1,-1,-1,-1,121\n"
              "Device4=B,0,256,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,41\n");
    CEEPromTypes catalogue(m_sFile.c_str());
    // Device1 and Device2 are both read and both are named A, so the second replaces the first and
    // one type of family 4 remains.
    EXPECT_EQ(catalogue.Load(), 2) << "the gap before Device4 ends the list";
    ASSERT_EQ(catalogue.GetTypes().size(), 1u);
    EXPECT_EQ(catalogue.Find("A")->GetFamily(), 4);
    // The file replaced the built-ins, and the fill leaves a non-empty catalogue alone.
    EXPECT_FALSE(FillBuiltinEEPromTypes(catalogue));

    // The save numbers from Device1 again and writes A once, with the values of its last record,
    // while Device4 beyond the gap stays in the file.
    catalogue.Save();
    const std::string file = ReadFile();
    EXPECT_NE(file.find("Device1=A,4,512"), std::string::npos);
    EXPECT_EQ(file.find("Device2="), std::string::npos) << "the name is written once";
    EXPECT_NE(file.find("Device4=B"), std::string::npos) << "beyond the gap nothing is touched";
}

TEST_F(Catalogue, Update)
{
    CEEPromTypes catalogue(m_sFile.c_str());
    FillBuiltinEEPromTypes(catalogue);
    const CEEPromType* m25p80 = catalogue.Find("M25P80");
    const CEEPromType changed{.name = "M25P80",
                              .size = 2048,
                              .sectorSize = -1,
                              .blockSize = -1,
                              .pageSize = 64,
                              .addressBytes = 2,
                              .modes = EEPROM_SPI_MODE_0};
    // An update under the same name replaces the values in place, so the pointer taken before it
    // stays valid.
    EXPECT_TRUE(catalogue.Update("M25P80", changed));
    EXPECT_EQ(catalogue.Find("M25P80"), m25p80) << "same object, same place";
    EXPECT_EQ(m25p80->GetSize(), 2048u);

    CEEPromType clash = changed;
    clash.name = "M25P16";
    clash.size = 4096;
    // Renaming onto a name another type already holds fails and changes neither type.
    EXPECT_FALSE(catalogue.Update("M25P80", clash));
    EXPECT_EQ(catalogue.Find("M25P80")->GetSize(), 2048u);
    EXPECT_EQ(catalogue.Find("M25P16")->GetSize(), 2097152u);

    CEEPromType renamed = clash;
    renamed.name = "MY80";
    // A rename to a free name moves the same object to the new key, and the count stays at 33.
    EXPECT_TRUE(catalogue.Update("M25P80", renamed));
    EXPECT_EQ(catalogue.Find("M25P80"), nullptr);
    EXPECT_EQ(catalogue.Find("MY80"), m25p80);
    EXPECT_EQ(catalogue.GetTypes().size(), 33u);
    // Updating a name the catalogue lacks fails.
    EXPECT_FALSE(catalogue.Update("nonesuch", renamed));
}

// A name in another case names the one type of that name; where two types differ only in
// case, only the exact name does.
TEST_F(Catalogue, ANameMatchesInAnyCaseWhereItIsTheOnlyOne)
{
    CEEPromTypes types(m_sFile.c_str());
    ASSERT_TRUE(FillBuiltinEEPromTypes(types));
    // These two types differ only in case and are put straight into the map.
    types.GetTypes()["mine"] = std::make_unique<CEEPromType>(CEEPromType{.name = "mine"});
    types.GetTypes()["MINE"] = std::make_unique<CEEPromType>(CEEPromType{.name = "MINE"});
    const struct
    {
        const char* name;
        const char* match; // nullptr: none
    } cases[] = {
        {"M25P80", "M25P80"}, {"m25p80", "M25P80"}, {"At45Db041d", "AT45DB041D"}, {"mine", "mine"},
        {"MINE", "MINE"},     {"Mine", nullptr},    {"M25P8", nullptr},           {"", nullptr},
    };
    // "Mine" matches neither of the two types that differ only in case. "M25P8" is only a prefix
    // of a name, and an empty name matches nothing.
    for (const auto& c : cases)
    {
        const CEEPromType* type = types.Match(c.name);
        EXPECT_EQ(type != nullptr ? type->GetName() : "none", c.match != nullptr ? c.match : "none") << c.name;
    }
}

TEST_F(Catalogue, TheClosestNamesComeFirst)
{
    CEEPromTypes types(m_sFile.c_str());
    ASSERT_TRUE(FillBuiltinEEPromTypes(types));
    // Closest first: "m25p8" lacks only the final 0 of M25P80, and "AT45DB41D" lacks only the 0 of
    // AT45DB041D.
    EXPECT_EQ(types.ClosestNames("m25p8", 3), (std::vector<std::string>{"M25P80", "M25P05", "M25P10"}));
    EXPECT_EQ(types.ClosestNames("AT45DB41D", 2), (std::vector<std::string>{"AT45DB041D", "AT45DB081D"}));
    // Asking for 40 names returns all 33 types.
    EXPECT_EQ(types.ClosestNames("x", 40).size(), 33u) << "no more than the catalogue holds";
    // Only the start of a huge name is compared: it costs no time.
    EXPECT_EQ(types.ClosestNames(std::string(1 << 20, 'M'), 1).size(), 1u);
}

TEST(CatalogueRecordText, ReadingStopsAtTheFirstBadField)
{
    // The default record supplies the value of every field that the text does not give.
    const std::string defaults = TypeToString(CEEPromTypesFile::DefaultRecord());
    EXPECT_EQ(defaults, "unbekannt,0,256,0,1,1,1,0,0,0,0,-1,-1,-1,-1,0");
    const struct
    {
        const char* text;
        bool complete;
        const char* result;
    } cases[] = {
        {"M25P80,0,1048576,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41", true,
         "M25P80,0,1048576,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41"},
        // Any character separates, white space before it is skipped; text after the mask is ignored.
        {"X,2; 4096 |2048/1024 ,256,3,1,1,1,1,9,8,7,6,105 tail", true, "X,2,4096,2048,1024,256,3,1,1,1,1,9,8,7,6,105"},
        {"a;0;256;-1", false, "a;0;256;-1,0,256,0,1,1,1,0,0,0,0,-1,-1,-1,-1,0"},
        {"", false, ",0,256,0,1,1,1,0,0,0,0,-1,-1,-1,-1,0"},
        {"Y,1,512,x", false, "Y,1,512,0,1,1,1,0,0,0,0,-1,-1,-1,-1,0"},
        // Flags are 0 or 1 only; the size travels as a signed 32-bit number.
        {"Z,0,-2147483648,-1,-1,16,1,2,0,0,0,-1,-1,-1,-1,0", false, "Z,0,-2147483648,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,0"},
        {"W,0,99999999999", false, "W,0,256,0,1,1,1,0,0,0,0,-1,-1,-1,-1,0"},
    };
    // Each case starts from the default record, so every field after the first bad one keeps its
    // default. For example, "Y,1,512,x" keeps a sector size of 0 and everything after it. The name
    // runs to the first comma, so "a;0;256;-1" becomes a whole name, and a size too large for 32
    // bits, as in W, stops the reading and leaves the size at 256.
    for (const auto& c : cases)
    {
        CEEPromType type = CEEPromTypesFile::DefaultRecord();
        EXPECT_EQ(TypeFromString(type, c.text), c.complete) << c.text;
        EXPECT_EQ(TypeToString(type), c.result) << c.text;
    }
    CEEPromType big = CEEPromTypesFile::DefaultRecord();
    // The size -2147483648 is stored as a signed 32-bit value, which reads back as the unsigned
    // size 0x80000000.
    TypeFromString(big, "Z,0,-2147483648,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,0");
    EXPECT_EQ(big.GetSize(), 0x80000000u);
}

// Every name the rule accepts comes back from the file unchanged; a name it
// refuses for ',', '#', a line break or a leading blank would come back as
// another one. Empty names, trailing blanks, tabs and over-long lines would
// survive this store, but the rule keeps a name to what a user can tell apart
// in the list, within one line of the file.
TEST_F(Catalogue, StorableNamesAreThoseTheFileGivesBack)
{
    // A minimal record that passes the check, so only the name varies between cases.
    const auto record = [](const std::string& name)
    {
        return CEEPromType{.name = name,
                           .size = 256,
                           .sectorSize = -1,
                           .blockSize = -1,
                           .pageSize = 16,
                           .modes = EEPROM_SPI_MODE_0 | EEPROM_SPI_MODE_3 | EEPROM_LEVEL_3V3};
    };
    // The longest accepted name is 1023 minus 17 minus the length of the record text with an empty
    // name; one more N is refused.
    const std::string longest(1023 - 17 - TypeToString(record("")).size(), 'N');
    const struct
    {
        std::string name;
        bool storable;
        bool checkFile;
    } cases[] = {
        {"M25P80", true, true},
        {"x=y;z [1]", true, true},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         true, true},
        {"in side", true, true},
        {longest, true, true},
        {"", false, false},
        {"A,B", false, true},
        {"A#B", false, true},
        {" A", false, true},
        {"A ", false, false},
        {"A\nDevice9=B", false, true},
        {"A\tB", false, false},
        {longest + "N", false, false},
    };
    for (const auto& c : cases)
    {
        const CEEPromType type = record(c.name);
        // EEPromTypeProblem gives null for a name that can be stored, and a text otherwise.
        EXPECT_EQ(EEPromTypeProblem(type) == nullptr, c.storable) << '"' << c.name << '"';
        // Only the names whose file round trip tells something are saved and loaded.
        if (!c.checkFile)
            continue;
        CEEPromTypes saved(m_sFile.c_str());
        saved.GetTypes()[c.name] = std::make_unique<CEEPromType>(type);
        ASSERT_EQ(saved.Save(), 1);
        CEEPromTypes loaded(m_sFile.c_str());
        loaded.Load();
        // A refused name must not come back as itself, and a name holding a line break must not
        // yield a second type.
        EXPECT_EQ(loaded.Find(c.name) != nullptr && loaded.GetTypes().size() == 1, c.storable) << '"' << c.name << '"';
    }
}

// A record that would load shifted or cut is named, so that the file is not written
// back so unasked; one that reads as it stands is not.
TEST_F(Catalogue, RecordsThatDoNotReadAsTheyStandAreNamed)
{
    const std::string fields = ",0,1048576,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41";
    const struct
    {
        std::string record;
        bool wellFormed;
    } cases[] = {
        {"M25P80" + fields, true},
        {"M25P80, 0, 1048576 ,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41 ", true},
        {"M25P80,0,1O48576,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41", false},
        {"M25P80;0;1048576;65536;-1;256;3;1;1;0;0;10000;1000;-1;-1;41", false},
        {"M25P80,0,1048576", false},
        {"M25P80" + fields + ",7", false},
        {"M25P80,0,1048576,65536,-1,256,3,2,1,0,0,10000,1000,-1,-1,41", false},
        {"", false},
    };
    std::string file = "[Device1]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].wellFormed, IsWellFormedRecord(cases[i].record)) << cases[i].record;
        file += "Device" + std::to_string(i + 1) + "=" + cases[i].record + "\n";
    }
    // Device9 is missing, so Device10 lies beyond the gap. The file therefore holds 9 records, of
    // which 8 are read, and the badly formed ones are among those 8.
    WriteFile(file + "Device10=gap" + fields + "\n");
    CEEPromTypes types(m_sFile.c_str());
    EXPECT_EQ(8, types.Load());
    std::vector<std::string> problems;
    for (const CatalogueProblem& problem : types.GetLoadProblems())
        problems.push_back(problem.Text(false).substr(0, problem.Text(false).find(':')));
    std::vector<std::string> expected{"The file holds 9 type records, of which only 8 could be read"};
    for (int i = 3; i <= 8; ++i)
        expected.push_back("Device" + std::to_string(i) + " does not read as it stands");
    EXPECT_EQ(problems, expected);
}

namespace
{
const std::string kRecordFields = ",5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121";

std::vector<std::string> ProblemTexts(const CEEPromTypes& types)
{
    std::vector<std::string> texts;
    for (const CatalogueProblem& problem : types.GetLoadProblems())
        texts.push_back(problem.Text(false));
    return texts;
}
} // namespace

// A file that is there but gives the load fewer lines than it holds is named, so that
// a save does not write over the user's types unasked.
TEST_F(Catalogue, LinesTheLoadDoesNotTakeAreNamed)
{
    const std::string sound = "[Version]\nVersion=1.0.1\n[Device1]\nDevice1=MINE" + kRecordFields + "\n";
    std::string junk;
    // 7 and 256 share no factor, so the 4096 bytes run through every byte value, zero included,
    // sixteen times.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>(i * 7 % 256);
    std::string manyLines;
    // 25 lines with a blank where '=' belongs, so none of them is a record line.
    for (int i = 0; i < 25; ++i)
        manyLines += "Device" + std::to_string(i + 1) + " MINE" + kRecordFields + "\n";
    const struct
    {
        const char* what;
        std::string file;
        std::vector<std::string> problems;
    } cases[] = {
        {"sound, with a comment", "# mine\n" + sound, {}},
        {"saved as UTF-16",
         Utf16(sound),
         {"No type record could be read from the file",
          "5 lines hold a zero byte; nothing after it on those lines is read.",
          "The line \"\\xff\\xfe[\" yields no record."}},
        {"zero bytes only",
         std::string(64, '\0'),
         {"No type record could be read from the file",
          "1 line holds a zero byte; nothing after it on that line is read."}},
        {"a misspelt section",
         "[Version]\nVersion=1.0.1\n[Devcie1]\nDevice1=MINE" + kRecordFields + "\n",
         {"No type record could be read from the file", "The line \"Device1=MINE,5,128,-1,-1,16,1,0,0,0,0,-1"}},
        {"a key given twice",
         sound + "Device2=OTHER" + kRecordFields + "\ndevice2=MINE2" + kRecordFields + "\n",
         {"device2 is given more than once in section [Device1]; only its first line is read"}},
        {"a line without '='",
         sound + "Device2 OTHER" + kRecordFields + "\n",
         {"The line \"Device2 OTHER,5,128,-1,-1,16,1,0,0,0,0,-...\" yields no record."}},
        {"a key that is no record key",
         sound + "Device2x=OTHER" + kRecordFields + "\n",
         {"The line \"Device2x=OTHER,5,128,-1,-1,16,1,0,0,0,0,...\" yields no record."}},
        {"more lines than are named",
         manyLines,
         {"No type record could be read from the file",
          "The line \"Device1 MINE,5,128,-1,-1,16,1,0,0,0,0,-1...\" "
          "yields no record.",
          "15 more lines could not be taken."}},
        {"one line more than are named",
         manyLines.substr(0, manyLines.find("Device12 ")),
         {"No type record could be read from the file", "1 more line could not be taken."}},
    };
    // Each expected text need only begin one of the problem texts, in any order, and a case that
    // expects no text must give none at all.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile(c.file);
        CEEPromTypes types(m_sFile.c_str());
        types.Load();
        const std::vector<std::string> texts = ProblemTexts(types);
        for (const std::string& expected : c.problems)
            EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                                   [&](const std::string& text) { return text.rfind(expected, 0) == 0; }),
                      texts.end())
                << expected << "\n"
                << ::testing::PrintToString(texts);
        EXPECT_EQ(c.problems.empty(), texts.empty()) << ::testing::PrintToString(texts);
        // Whatever the file holds, the list of problems stays at 12 or fewer.
        EXPECT_LE(texts.size(), 12u) << "a file of junk gives a bounded list";
    }

    // Junk yields no types: the first problem says so, and the last one counts the lines that were
    // left untaken.
    WriteFile(junk);
    CEEPromTypes types(m_sFile.c_str());
    EXPECT_EQ(0, types.Load());
    const std::vector<std::string> texts = ProblemTexts(types);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(0u, texts.front().rfind("No type record could be read from the file: ", 0));
    EXPECT_LE(texts.size(), 12u);
    // The count in the last text depends on the junk, so only the words after it are compared.
    EXPECT_EQ(" more lines could not be taken.", texts.back().substr(texts.back().find(' ')));
}

// A file that is there and cannot be read is not taken for a missing one.
TEST_F(Catalogue, AFileThatCannotBeReadIsNamed)
{
    // Even root cannot open a link that leads to itself.
    std::filesystem::create_symlink(m_sFile, m_sFile);
    // A link that leads to itself loads no types, yet the error text is reported rather than the
    // file being treated as missing.
    CEEPromTypes loop(m_sFile.c_str());
    EXPECT_EQ(0, loop.Load());
    EXPECT_EQ(ProblemTexts(loop),
              std::vector<std::string>{"The file cannot be read: Too many levels of symbolic links."});

    // The looping link is removed before a real file takes its name.
    std::filesystem::remove(m_sFile);
    WriteFile("[Device1]\nDevice1=MINE" + kRecordFields + "\n");
    ::chmod(m_sFile.c_str(), 0200);
    // Root reads a file of mode 0200 all the same: the load runs as an ordinary user, who
    // owns the file and may reach it.
    ::chown(m_sFile.c_str(), kOrdinaryUser, kOrdinaryUser);
    ::chmod(m_oScratch.Path().c_str(), 0755);
    // The load runs in a forked child as an ordinary user. Exit status 0 means both the empty load
    // and the single problem text came out as expected.
    const ForkedResult named = RunAsOrdinaryUser(
        [&]
        {
            CEEPromTypes writeOnly(m_sFile.c_str());
            return writeOnly.Load() == 0 && ProblemTexts(writeOnly) ==
                                                std::vector<std::string>{"The file cannot be read: Permission denied."}
                       ? 0
                       : 1;
        });
    EXPECT_EQ(0, named.status);
}
