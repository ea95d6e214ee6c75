// The program as a user installs it: `cmake --install` into a prefix of the test's own,
// and the Debian package unpacked into a root of its own. Each installation holds its
// files in their places and runs from another working folder, through its command and
// through a link on a folder of PATH, finding the files of its own folder.

#include "BatchE2ESupport.h"

#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace
{
namespace fs = std::filesystem;

// Every file of an installation, below its prefix.
const char* const kInstalledFiles[] = {
    "bin/ferrowrite",
    "lib/ferrowrite/ferrowrite",
    "lib/ferrowrite/ferrowrite-bin",
    "lib/ferrowrite/Ferrowrite.chm",
    "lib/ferrowrite/Ferrowrite-de.chm",
    "lib/ferrowrite/de/LC_MESSAGES/Ferrowrite.mo",
    "lib/ferrowrite/de/LC_MESSAGES/FX.mo",
    "share/applications/ferrowrite.desktop",
    "share/mime/packages/ferrowrite.xml",
    "share/icons/hicolor/16x16/apps/ferrowrite.png",
    "share/icons/hicolor/32x32/apps/ferrowrite.png",
    "share/icons/hicolor/48x48/apps/ferrowrite.png",
    "share/doc/ferrowrite/copyright",
    "share/doc/ferrowrite/changelog.gz",
    "share/man/man1/ferrowrite.1.gz",
};

// The ways a user starts the installed program, each from a working folder other than
// the program's: its command by path, and its name found through a link on PATH.
enum class Route
{
    Command,
    LinkOnPath,
};

class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.SetMemoryPart("M95010");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        fs::create_directories(work);
    }

    // cmake --install of the build tree into prefix.
    void Install(const fs::path& prefix) const
    {
        const ProcessResult result = RunProcess({CMAKE_EXE, "--install", FERRO_BUILD_DIR, "--prefix", prefix.string()});
        ASSERT_EQ(0, result.status) << result.out << result.err;
    }

    // program with the arguments, started in the working folder.
    std::vector<std::string> InWorkFolder(const std::string& program, const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {"/bin/sh", "-c",          "cd \"$1\" && shift && exec \"$@\"",
                                         "sh",      work.string(), program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    // arguments given to the installed command below prefix, the way route says, with
    // the environment given.
    ProcessResult RunInstalled(const fs::path& prefix, Route route, const std::vector<std::string>& arguments,
                               std::vector<std::string> environment)
    {
        std::string program = (prefix / "bin/ferrowrite").string();
        if (route == Route::LinkOnPath)
        {
            const fs::path folder = scratch.File("path-" + std::to_string(++m_nLinks));
            fs::create_directories(folder);
            fs::create_symlink(program, folder / "ferrowrite");
            for (std::string& entry : environment)
                if (entry.rfind("PATH=", 0) == 0)
                    entry.insert(5, folder.string() + ":");
            program = "ferrowrite";
        }
        return RunProcess(InWorkFolder(program, arguments), environment);
    }

    // A write job of a new image in the working folder, named relative to it; the bytes.
    std::vector<std::string> WriteJob(uint32_t seed, std::vector<uint8_t>& bytes) const
    {
        bytes = Pattern(128, seed);
        WriteFile((work / "image.hex").string(), IntelHex(ToByteMap(0, bytes)));
        return {"write", "-ipaddress", gateway.Address(), "-eeprom", "M95010", "-nowindow", "-file", "image.hex"};
    }

    // A write job of an image named relative to the working folder; the memory then holds it.
    void ExpectWriteRuns(const fs::path& prefix, Route route, uint32_t seed)
    {
        std::vector<uint8_t> bytes;
        const ProcessResult result =
            RunInstalled(prefix, route, WriteJob(seed, bytes), EnvironmentWith("HOME", scratch.Path()));
        ASSERT_EQ(0, result.status) << result.out << result.err;
        EXPECT_EQ(bytes, gateway.MemoryPart()->Contents());
    }

    static void ExpectFiles(const fs::path& prefix)
    {
        for (const std::string file : kInstalledFiles)
            EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
        EXPECT_EQ("../lib/ferrowrite/ferrowrite", fs::read_symlink(prefix / "bin/ferrowrite").string());
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    const fs::path prefix = scratch.File("prefix");
    const fs::path work = scratch.File("work");

private:
    int m_nLinks = 0;
};

// Width and height of a PNG file; 0 and 0 when it is none.
std::pair<unsigned, unsigned> PngSize(const fs::path& file)
{
    const std::string bytes = ReadFile(file.string());
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&](size_t at)
    {
        unsigned value = 0;
        for (size_t i = at; i < at + 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(InstallTest, EveryFileIsInItsPlaceAndTheDesktopKnowsTheImageTypes)
{
    Install(prefix);
    ExpectFiles(prefix);
    for (const unsigned size : {16u, 32u, 48u})
    {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(std::make_pair(size, size), PngSize(prefix / "share/icons/hicolor" / name / "apps/ferrowrite.png"))
            << name;
    }
    const std::string entry = (prefix / "share/applications/ferrowrite.desktop").string();
    const ProcessResult valid = RunProcess({"/usr/bin/desktop-file-validate", entry});
    EXPECT_EQ(0, valid.status);
    EXPECT_THAT(valid.out + valid.err, IsEmpty());
    const std::string text = ReadFile(entry);
    EXPECT_THAT(text, HasSubstr("\nExec=ferrowrite %F\n"));
    EXPECT_THAT(text, HasSubstr("\nComment[de]="));
    // The install has told the desktop's databases.
    const std::string globs = ReadFile((prefix / "share/mime/globs2").string());
    EXPECT_THAT(globs, HasSubstr(":text/x-ihex:*.hex\n"));
    EXPECT_THAT(globs, HasSubstr(":text/x-srecord:*.s19\n"));
    EXPECT_THAT(ReadFile((prefix / "share/applications/mimeinfo.cache").string()),
                HasSubstr("\ntext/x-ihex=ferrowrite.desktop;\n"));
}

TEST_F(InstallTest, TheInstalledProgramRunsAJobThroughItsCommandAndALinkOnPath)
{
    Install(prefix);
    ExpectWriteRuns(prefix, Route::Command, 1);
    ExpectWriteRuns(prefix, Route::LinkOnPath, 2);
}

// Without a display, as --version needs none.
TEST_F(InstallTest, TheInstalledProgramTellsItsVersionThroughItsCommandAndALinkOnPath)
{
    Install(prefix);
    std::vector<std::string> environment = EnvironmentWith("HOME", scratch.Path());
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("DISPLAY=", 0) == 0; });
    for (const Route route : {Route::Command, Route::LinkOnPath})
    {
        const ProcessResult result = RunInstalled(prefix, route, {"--version"}, environment);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_THAT(result.out, HasSubstr("Ferrowrite"));
        EXPECT_THAT(result.out, HasSubstr(FERRO_VERSION));
    }
}

// In a system install the program's folder is not the user's: the trace log cannot be
// written there, which the program says once, and the job goes on.
TEST_F(InstallTest, ASystemInstallRunsAUsersJobAndSaysOnceThatItsLogIsNotWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the installation would be the user's own";
    Install(prefix);
    const fs::path folder = prefix / "lib/ferrowrite";
    WriteFile((folder / "Trace.ini").string(), "[Trace]\nSaveMsg=1\nInfo=1\nDebug=3\n");
    std::vector<uint8_t> bytes;
    const ProcessResult result =
        RunAsOrdinaryUser(InWorkFolder((prefix / "bin/ferrowrite").string(), WriteJob(3, bytes)), scratch);
    ASSERT_EQ(0, result.status) << result.err;
    const std::time_t now = std::time(nullptr);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
    const std::string log = (folder / (std::string("Trace") + day + ".log")).string();
    EXPECT_EQ("Ferrowrite: warning: The trace log " + log + " is not written: Permission denied\n", result.err);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(bytes, gateway.MemoryPart()->Contents());
}

// The Debian package holds the same files under /usr, needs the libraries the program
// links, recommends the help viewer, runs unpacked, and lintian finds no error in it.
TEST_F(InstallTest, TheDebianPackageHoldsTheSameFilesAndRunsUnpacked)
{
    const fs::path output = scratch.File("package");
    const ProcessResult made =
        RunProcess({CPACK_EXE, "-G", "DEB", "--config", FERRO_BUILD_DIR "/CPackConfig.cmake", "-B", output.string()});
    ASSERT_EQ(0, made.status) << made.out << made.err;
    const ProcessResult architecture = RunProcess({"/usr/bin/dpkg", "--print-architecture"});
    ASSERT_EQ(0, architecture.status);
    const fs::path package =
        output / ("ferrowrite_" FERRO_VERSION "_" + architecture.out.substr(0, architecture.out.find('\n')) + ".deb");
    ASSERT_TRUE(fs::is_regular_file(package)) << made.out;

    const ProcessResult contents = RunProcess({"/usr/bin/dpkg-deb", "--contents", package.string()});
    ASSERT_EQ(0, contents.status) << contents.err;
    for (const std::string file : kInstalledFiles)
        EXPECT_THAT(contents.out, HasSubstr(" ./usr/" + file + (file == "bin/ferrowrite" ? " -> " : "\n")));
    const ProcessResult fields =
        RunProcess({"/usr/bin/dpkg-deb", "--field", package.string(), "Depends", "Recommends"});
    ASSERT_EQ(0, fields.status) << fields.err;
    EXPECT_THAT(fields.out, HasSubstr("libfox-1.6-0"));
    EXPECT_THAT(fields.out, HasSubstr("libc6 (>="));
    EXPECT_THAT(fields.out, HasSubstr("\nRecommends: xchm\n"));

    const fs::path root = scratch.File("root");
    const ProcessResult unpacked = RunProcess({"/usr/bin/dpkg-deb", "--extract", package.string(), root.string()});
    ASSERT_EQ(0, unpacked.status) << unpacked.err;
    ExpectFiles(root / "usr");
    ExpectWriteRuns(root / "usr", Route::Command, 4);
    ExpectWriteRuns(root / "usr", Route::LinkOnPath, 5);

    const ProcessResult lint = RunProcess({"/usr/bin/lintian", "--fail-on", "error,warning", package.string()});
    EXPECT_EQ("", lint.out);
    EXPECT_EQ(0, lint.status) << lint.err;
}

} // namespace
