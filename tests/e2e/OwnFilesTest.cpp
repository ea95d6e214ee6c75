// The files the program reads for itself, planted or damaged: the settings of the
// memory catalogue and the trace, the message catalogues, and the toolkit's settings
// file with the language code it holds. None may crash, block or grow the program, and
// a damaged memory catalogue is named.

#include "BatchE2ESupport.h"

#include "MessageCatalogue.h"
#include "SimGateway.h"
#include "Utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace e2e;
using namespace std::string_literals;
using ::testing::HasSubstr;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kOfferWarning = "%s does not offer %s; the job runs with %s.";
constexpr const char* kEnglishWarning =
    "Ferrowrite: warning: M95010 does not offer clock mode 2; the job runs with clock mode 0.\n";

class OwnFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.SetMemoryPart("M95010");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        // The files live beside the program: a copy of it gets a directory of its own.
        fs::create_directories(program.parent_path());
        fs::copy_file(FerrowritePath(), program);
        fs::permissions(program, fs::perms::owner_all);
    }

    void UseGerman() const { WriteSettings("locale=de\n"); }

    // The toolkit's registry file of the program with these lines in section SETTINGS.
    void WriteSettings(const std::string& lines) const
    {
        fs::create_directories(fs::path(settingsFile).parent_path());
        WriteFile(settingsFile, "[SETTINGS]\n" + lines);
    }

    std::string Beside(const std::string& name) const
    {
        fs::create_directories((program.parent_path() / name).parent_path());
        return (program.parent_path() / name).string();
    }

    // A write job whose clock mode the type lacks, so that it warns; in bounded memory,
    // so that a file read without end fails at once.
    ProcessResult RunJob(const std::string& type = "M95010")
    {
        const std::string image = WriteFile(scratch.File("image.hex"), ":0400000001020304F2\n");
        return e2e::Run(WithBoundedMemory({program.string(), "write", "-ipaddress", gateway.Address(), "-eeprom", type,
                                           "-nowindow", "-file", image, "-clock", "2"}),
                        scratch.Path());
    }

    // The main window, ended by SIGTERM as by Quit once it has had time to come up.
    ProcessResult RunWindow()
    {
        const std::string script = "\"$@\" & p=$!; sleep " + std::to_string(Scaled(1.5)) + "; kill -TERM $p; wait $p";
        return e2e::Run({"/bin/sh", "-c", script, "sh", program.string()}, scratch.Path());
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    const fs::path program = fs::path(scratch.Path()) / "program" / "ferrowrite";
    const std::string settingsFile = scratch.Path() + ".foxrc/Orvanta GmbH/Ferrowrite";
};

// A translation with more conversions than the text has values gives a wrong text.
TEST_F(OwnFilesTest, ATranslationWithConversionsToSpareShowsThemAndNeverCrashes)
{
    UseGerman();
    WriteFile(Beside("de/LC_MESSAGES/Ferrowrite.mo"),
              MessageCatalogue({{kOfferWarning, "%s bietet %s nicht an, läuft mit %s %s%n%s%d%s"}}));
    const ProcessResult result = RunJob();
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("Ferrowrite: warning: M95010 bietet clock mode 2 nicht an, läuft mit clock mode 0 %s%n%s%d%s\n",
              result.err);
}

// gettext would read where the catalogue points, or wait on a pipe for ever.
TEST_F(OwnFilesTest, ADamagedOrSpecialMessageCatalogueGivesEnglish)
{
    UseGerman();
    const std::string sound = MessageCatalogue({{kOfferWarning, "%s bietet %s nicht an; läuft mit %s."}});
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* warning;
    } cases[] = {
        {"offsets past its end", [&](const std::string& path) { WriteFile(path, WithWord(sound, 16, 1u << 30)); },
         "damaged message catalogue (its tables reach past its end)"},
        {"named pipe", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); },
         "not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = Beside("de/LC_MESSAGES/Ferrowrite.mo");
        fs::remove(path);
        c.make(path);
        const ProcessResult result = RunJob();
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(path + ": " + c.warning));
        EXPECT_THAT(result.err, HasSubstr("texts stay English"));
        EXPECT_THAT(result.err, HasSubstr(kEnglishWarning));
    }
}

// A pipe would block the start in open, a link to /dev/zero grow it without end: each
// counts as missing, with a warning, and is left as it is.
TEST_F(OwnFilesTest, SpecialSettingsFilesCountAsMissing)
{
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"Ferrowrite.ini", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }},
        {"Ferrowrite.ini", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"Trace.ini", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }},
        {"Trace.ini", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const auto& c : cases)
    {
        const std::string path = Beside(c.name);
        SCOPED_TRACE(path + " " + std::to_string(&c - cases));
        c.make(path);
        const auto type = fs::symlink_status(path).type();
        const ProcessResult result = RunJob();
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(path + ": not a regular file"));
        EXPECT_THAT(result.err, HasSubstr(kEnglishWarning));
        EXPECT_EQ(type, fs::symlink_status(path).type());
        fs::remove(path);
    }
}

std::string Record(int number, const std::string& text)
{
    return "Device" + std::to_string(number) + "=" + text + "\n";
}

// The user's types are never dropped or changed unseen: what does not read as it stands
// is named, and the file stays as it is.
TEST_F(OwnFilesTest, ADamagedMemoryCatalogueIsNamedAndLeftAsItIs)
{
    const std::string m95010 = ",5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121";
    std::string gap = "[Version]\nVersion=1.0.1\n[Device1]\n";
    for (int i = 2; i <= 40; ++i)
        gap += Record(i, "MINE" + std::to_string(i) + m95010);
    const struct
    {
        const char* what;
        std::string file;
        std::string type;
        std::string warning;
    } cases[] = {
        {"first record missing", gap, "M95010", "The file holds 39 type records, of which only 0 could be read"},
        {"a letter in a number", "[Device1]\n" + Record(1, "MINE,5,1O28,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121"), "MINE",
         "Device1 does not read as it stands"},
        {"a name of a megabyte",
         "[Device1]\n" + Record(1, std::string(1 << 20, 'N') + m95010) + Record(2, "MINE" + m95010), "MINE",
         "Device1: the type name of 1048576 bytes is cut to"},
        {"saved as UTF-16", Utf16("[Device1]\r\n" + Record(1, "MINE" + m95010)), "M95010",
         "No type record could be read from the file"},
        {"binary junk",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0=\xff\xfe\n\x01\x02"s,
         "M95010", "No type record could be read from the file"},
        {"a key given twice", "[Device1]\n" + Record(1, "MINE" + m95010) + Record(1, "OTHER" + m95010), "MINE",
         "Device1 is given more than once in section [Device1]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile(Beside("Ferrowrite.ini"), c.file);
        const ProcessResult result = RunJob(c.type);
        EXPECT_THAT(result.err,
                    HasSubstr("Ferrowrite: warning: The device definitions file <" + path + "> is damaged."));
        EXPECT_THAT(result.err, HasSubstr(c.warning));
        EXPECT_EQ(c.file, ReadFile(path));
    }
}

// A file its user may write but not read is not taken for a missing one.
TEST_F(OwnFilesTest, AMemoryCatalogueThatCannotBeReadIsNamedAndLeftAsItIs)
{
    const std::string path = WriteFile(Beside("Ferrowrite.ini"), "[Device1]\n" + Record(1, "MINE,5,128"));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0200));
    // Root reads every file: the program runs as an ordinary user, who owns the file.
    ::chown(path.c_str(), kOrdinaryUser, kOrdinaryUser);
    const std::string image = WriteFile(scratch.File("image.hex"), ":0400000001020304F2\n");
    const ProcessResult result = RunAsOrdinaryUser(
        {program.string(), "write", "-ipaddress", gateway.Address(), "-eeprom", "M95010", "-nowindow", "-file", image},
        scratch);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Ferrowrite: warning: The device definitions file <" + path + "> is damaged."));
    EXPECT_THAT(result.err, HasSubstr("Ferrowrite: warning: The file cannot be read: Permission denied."));
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ("[Device1]\n" + Record(1, "MINE,5,128"), ReadFile(path));
}

// Files from old Macs end their lines in a lone CR.
TEST_F(OwnFilesTest, ACatalogueWithCarriageReturnLineEndsIsRead)
{
    WriteFile(Beside("Ferrowrite.ini"),
              "[Version]\rVersion=1.0.1\r[Device1]\rDevice1=MINE,5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121\r");
    const ProcessResult result = RunJob("MINE");
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("Ferrowrite: warning: MINE does not offer clock mode 2; the job runs with clock mode 0.\n", result.err);
}
// gettext makes a path of the language code: a damaged catalogue outside the program's
// directory, which the check of its own catalogues never sees, crashed the program.
TEST_F(OwnFilesTest, ALanguageCodeThatIsAPathGivesEnglish)
{
    const std::string damaged = WithWord(
        MessageCatalogue({{"%s does not offer %s; the job runs with %s.", "%s bietet %s nicht an; läuft mit %s."}}), 16,
        1u << 30);
    // Where each code leads from the program's directory.
    for (const char* place : {"planted", "."})
    {
        fs::create_directories(fs::path(scratch.Path()) / place / "LC_MESSAGES");
        WriteFile((fs::path(scratch.Path()) / place / "LC_MESSAGES" / "Ferrowrite.mo").string(), damaged);
    }
    fs::create_directories(program.parent_path() / "de");
    for (const std::string code : {"../planted", "de/../../planted", ".."})
    {
        SCOPED_TRACE(code);
        WriteSettings("locale=" + code + "\n");
        const std::string warning = "Ferrowrite: warning: The language code \"" + code +
                                    "\" is not a plain language code; the texts are English.\n";
        const ProcessResult job = RunJob();
        EXPECT_EQ(0, job.status) << job.err;
        EXPECT_EQ(warning + kEnglishWarning, job.err);
        const ProcessResult window = RunWindow();
        EXPECT_EQ(0, window.status) << window.err;
        EXPECT_EQ(warning, window.err);
    }
}

// A pipe blocked the start for ever, a link to /dev/zero filled standard error without
// end. The settings start from their defaults, and the toolkit never writes the
// settings in their place.
TEST_F(OwnFilesTest, ASpecialSettingsFileStartsWithTheDefaults)
{
    const struct
    {
        const char* what;
        bool pipe;
    } cases[] = {{"named pipe", true}, {"link to /dev/zero", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::create_directories(fs::path(settingsFile).parent_path());
        fs::remove(settingsFile);
        if (c.pipe)
            ASSERT_EQ(0, ::mkfifo(settingsFile.c_str(), 0600));
        else
            fs::create_symlink("/dev/zero", settingsFile);
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult job = RunJob();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(0, job.status) << job.err;
        EXPECT_LT(job.err.size(), 1024u) << job.err.substr(0, 1024);
        EXPECT_THAT(job.err, HasSubstr(settingsFile + ": not a regular file"));
        EXPECT_THAT(job.err, HasSubstr(kEnglishWarning));
        EXPECT_LT(elapsed, Scaled(std::chrono::seconds(5)));
        EXPECT_EQ(c.pipe, fs::is_fifo(fs::symlink_status(settingsFile)));
        EXPECT_EQ(!c.pipe, fs::is_symlink(fs::symlink_status(settingsFile)));

        const ProcessResult window = RunWindow();
        EXPECT_EQ(0, window.status) << window.err;
        EXPECT_LT(window.err.size(), 1024u);
        EXPECT_EQ(c.pipe, fs::is_fifo(fs::symlink_status(settingsFile)));
        EXPECT_EQ(!c.pipe, fs::is_symlink(fs::symlink_status(settingsFile)));
    }
}

} // namespace
