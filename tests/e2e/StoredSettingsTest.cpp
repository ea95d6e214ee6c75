// The settings file and the language code stored in it, planted or damaged: the real
// program starts with English or its defaults and never crashes, blocks or writes into
// what the user keeps there.

#include "BatchE2ESupport.h"

#include "MessageCatalogue.h"
#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
namespace fs = std::filesystem;

constexpr const char* kEnglishWarning =
    "Ferrowrite: warning: M95010 does not offer clock mode 2; the job runs with clock mode 0.\n";

class StoredSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.SetMemoryPart("M95010");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        // The message catalogues live beside the program: a copy gets a directory of its own.
        fs::create_directories(program.parent_path());
        fs::copy_file(FerrowritePath(), program);
        fs::permissions(program, fs::perms::owner_all);
        fs::create_directories(fs::path(settingsFile).parent_path());
    }

    // A write job whose clock mode the type lacks, so that it warns.
    ProcessResult RunJob()
    {
        const std::string image = WriteFile(scratch.File("image.hex"), ":0400000001020304F2\n");
        return e2e::Run({program.string(), "write", "-ipaddress", gateway.Address(), "-eeprom", "M95010", "-nowindow",
                         "-file", image, "-clock", "2"},
                        scratch.Path());
    }

    // The main window, ended by SIGTERM as by Quit once it has had time to come up.
    ProcessResult RunWindow()
    {
        return e2e::Run({"/bin/sh", "-c", "\"$@\" & p=$!; sleep 1.5; kill -TERM $p; wait $p", "sh", program.string()},
                        scratch.Path());
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    const fs::path program = fs::path(scratch.Path()) / "program" / "ferrowrite";
    const std::string settingsFile = scratch.Path() + ".foxrc/Orvanta GmbH/Ferrowrite";
};

// gettext makes a path of the language code: a damaged catalogue outside the program's
// directory, which the check of its own catalogues never sees, crashed the program.
TEST_F(StoredSettingsTest, ALanguageCodeThatIsAPathGivesEnglish)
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
        WriteFile(settingsFile, "[SETTINGS]\nlocale=" + code + "\n");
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
TEST_F(StoredSettingsTest, ASpecialSettingsFileStartsWithTheDefaults)
{
    const struct
    {
        const char* what;
        bool pipe;
    } cases[] = {{"named pipe", true}, {"link to /dev/zero", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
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
        EXPECT_LT(elapsed, std::chrono::seconds(5));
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
