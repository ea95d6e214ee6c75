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

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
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
        CopyProgramInto(program.parent_path().string());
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

// Whichever part of the program warns, before main (a damaged message catalogue), in the
// class library (the trace log) or in the job, the line starts with the one prefix.
TEST_F(OwnFilesTest, EveryWarningStartsWithTheProgramsName)
{
    const std::string catalogue = Beside("de/LC_MESSAGES/Ferrowrite.mo");
    WriteFile(catalogue, "no catalogue");
    WriteFile(Beside("Trace.ini"), "[Trace]\nSaveMsg=1\nInfo=1\n");
    const std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
    const std::string log = Beside(std::string("Trace") + day + ".log");
    fs::create_symlink(scratch.File("elsewhere"), log);
    const ProcessResult result = RunJob();
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_THAT(result.err, HasSubstr("Ferrowrite: warning: " + catalogue + ": damaged message catalogue"));
    EXPECT_THAT(result.err,
                HasSubstr("Ferrowrite: warning: The trace log " + log + " is not written: it is a symbolic link\n"));
    EXPECT_THAT(result.err, HasSubstr(kEnglishWarning));
    std::istringstream lines(result.err);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(0u, line.rfind("Ferrowrite: warning: ", 0)) << line;
    EXPECT_EQ(3u, count) << result.err;
}

// A pipe would block the start in open, a link to /dev/zero grow it without end: each
// counts as missing, with a warning, and is left as it is. The memory catalogue's warning
// is one line that says what the path names and what follows.
TEST_F(OwnFilesTest, SpecialSettingsFilesCountAsMissing)
{
    const auto pipe = [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); };
    const auto zeros = [](const std::string& path) { fs::create_symlink("/dev/zero", path); };
    const auto directory = [](const std::string& path) { fs::create_directory(path); };
    const std::string catalogue =
        "Ferrowrite: warning: The device definitions file <" + Beside("Ferrowrite.ini") + "> ";
    const std::string builtIn = "the built-in device definitions are used, and changes to them cannot be saved.\n";
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string warning;
    } cases[] = {
        {"Ferrowrite.ini", pipe, catalogue + "is a named pipe, not a file: " + builtIn},
        {"Ferrowrite.ini", zeros, catalogue + "is a device, not a file: " + builtIn},
        {"Ferrowrite.ini", directory, catalogue + "is a directory, not a file: " + builtIn},
        {"Trace.ini", pipe, Beside("Trace.ini") + ": not a regular file"},
        {"Trace.ini", zeros, Beside("Trace.ini") + ": not a regular file"},
    };
    for (const auto& c : cases)
    {
        const std::string path = Beside(c.name);
        SCOPED_TRACE(path + " " + std::to_string(&c - cases));
        c.make(path);
        const auto type = fs::symlink_status(path).type();
        const ProcessResult result = RunJob();
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.warning));
        EXPECT_EQ(result.err.find(path), result.err.rfind(path)) << "one line names it\n" << result.err;
        EXPECT_THAT(result.err, HasSubstr(kEnglishWarning));
        EXPECT_EQ(type, fs::symlink_status(path).type());
        fs::remove_all(path);
    }
}

// The memory catalogue's warnings in German, counts in their plural forms.
TEST_F(OwnFilesTest, TheCatalogueWarningsSpeakGerman)
{
    UseGerman();
    fs::copy_file(fs::path(FerrowritePath()).parent_path() / "de/LC_MESSAGES/Ferrowrite.mo",
                  Beside("de/LC_MESSAGES/Ferrowrite.mo"));
    const std::string path = Beside("Ferrowrite.ini");
    const struct
    {
        std::function<void()> make;
        std::string warning;
    } cases[] = {
        {[&] { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); },
         "ist eine benannte Pipe, keine Datei: Die eingebauten Bausteindefinitionen werden verwendet, und Änderungen "
         "an "
         "ihnen können nicht gespeichert werden.\n"},
        {[&] { WriteFile(path, std::string("a\0b\n", 4)); },
         "1 Zeile enthält ein Null-Byte; was danach in ihr steht, wird nicht gelesen.\n"},
        {[&] { WriteFile(path, std::string("a\0b\nc\0d\n", 8)); },
         "2 Zeilen enthalten ein Null-Byte; was danach in ihnen steht, wird nicht gelesen.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.warning);
        c.make();
        const ProcessResult result = RunJob();
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.warning));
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

// Settings kept elsewhere and linked in stay linked: the file the link leads to gets the
// new settings and keeps its mode, and is made where the link leads nowhere yet, as a
// shell's redirection makes it.
TEST_F(OwnFilesTest, ALinkedSettingsFileStaysLinkedAndGetsTheNewSettings)
{
    const std::string kept = scratch.File("dotfiles/Ferrowrite");
    fs::create_directories(fs::path(kept).parent_path());
    fs::create_directories(fs::path(settingsFile).parent_path());
    fs::create_symlink("../../dotfiles/Ferrowrite", settingsFile);
    for (const bool exists : {true, false})
    {
        SCOPED_TRACE(exists ? "linked file" : "link that leads nowhere yet");
        fs::remove(kept);
        if (exists)
        {
            WriteFile(kept, "[SETTINGS]\nipaddress=old\n");
            fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
        }
        const ProcessResult result = RunJob();
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(kEnglishWarning, result.err);
        EXPECT_TRUE(fs::is_symlink(settingsFile));
        EXPECT_THAT(ReadFile(kept), HasSubstr("ipaddress=" + gateway.Address() + "\n"));
        if (exists)
        {
            EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(kept).permissions());
        }
        EXPECT_EQ(1, std::distance(fs::directory_iterator(fs::path(settingsFile).parent_path()), {}));
    }
}

// Settings that cannot be saved are named in one warning line; the settings file stays
// as it was, with no temporary file beside it (the toolkit's own write left an empty
// Ferrowrite_<pid> behind on every run). The script makes $home with its settings file,
// then lets no file grow as prepare says, and runs the job; wrapper runs the script.
class UnsavedSettingsTest : public OwnFilesTest
{
protected:
    void ExpectKeptAndNamed(const std::vector<std::string>& wrapper, const std::string& mount,
                            const std::string& prepare, const char* reason)
    {
        const std::string script =
            "home=$1; shift; " + mount +
            R"sh(mkdir -p "$home/.foxrc/Orvanta GmbH" && printf '[SETTINGS]\nipaddress=kept\n' > "$home/.foxrc/Orvanta GmbH/Ferrowrite" && )sh" +
            prepare + R"sh( && HOME="$home" "$@"; echo "status=$?"
ls -A "$home/.foxrc/Orvanta GmbH"; cat "$home/.foxrc/Orvanta GmbH/Ferrowrite")sh";
        ScratchDirectory home;
        const std::string image = WriteFile(scratch.File("image.hex"), ":0400000001020304F2\n");
        std::vector<std::string> argv = wrapper;
        argv.insert(argv.end(), {"/bin/sh", "-c", script, "sh", home.Path(), program.string(), "write", "-ipaddress",
                                 gateway.Address(), "-eeprom", "M95010", "-nowindow", "-file", image, "-clock", "2"});
        const ProcessResult result = RunProcess(argv);
        EXPECT_EQ("status=0\nFerrowrite\n[SETTINGS]\nipaddress=kept\n", result.out) << result.err;
        EXPECT_THAT(result.err, HasSubstr(kEnglishWarning));
        EXPECT_THAT(result.err, HasSubstr("warning: " + home.Path() + ".foxrc/Orvanta GmbH/Ferrowrite: " + reason +
                                          "; the settings were not saved\n"));
        EXPECT_EQ(2, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    }
};

TEST_F(UnsavedSettingsTest, AFileThatMayNotGrow)
{
    ExpectKeptAndNamed({}, "", "ulimit -f 0", "File too large");
}

TEST_F(UnsavedSettingsTest, AFullFileSystem)
{
    if (RunProcess({"/usr/bin/unshare", "-m", "/bin/true"}).status != 0)
        GTEST_SKIP() << "no mount namespace of its own for a small file system";
    // The settings take one page of the 64 KiB; a filler takes the rest.
    ExpectKeptAndNamed({"/usr/bin/unshare", "-m", "--"}, R"sh(mount -t tmpfs -o size=64k tmpfs "$home" && )sh",
                       R"sh({ cat /dev/zero > "$home/filler" 2>/dev/null; true; })sh", "No space left on device");
}

} // namespace
