// The command line as a Linux user meets it, run against the real program: help, version,
// the memory types, words that are no job word, values that are option names, the file
// that a job needs and its format, the memory type in any case, the process name, and
// signals that the caller ignores. What prints or is refused runs without a display.

#include "BatchE2ESupport.h"
#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestDeadline.h"

using namespace e2e;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

namespace
{

constexpr int kRefused = 151;
constexpr int kUnknownType = 160;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CommandLineTest : public ::testing::Test
{
protected:
    // Runs the program with arguments in the scratch folder, which is its HOME too.
    ProcessResult Run(const std::vector<std::string>& arguments, const std::string& program = FerrowritePath(),
                      bool display = true) const
    {
        std::vector<std::string> argv = {"/bin/sh", "-c",           "cd \"$1\" && shift && exec \"$@\"",
                                         "sh",      scratch.Path(), program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = EnvironmentWith("HOME", scratch.Path());
        if (!display)
            std::erase_if(environment, [](const std::string& entry) { return entry.starts_with("DISPLAY="); });
        return RunProcess(argv, environment);
    }
    // What prints or is refused before any job never needs a display.
    ProcessResult RunWithoutDisplay(const std::vector<std::string>& arguments,
                                    const std::string& program = FerrowritePath()) const
    {
        return Run(arguments, program, false);
    }

    // The stored settings: the language, or what a test looks for after a job.
    void StoreSettings(const std::string& lines) const
    {
        const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / ".foxrc" / "Orvanta GmbH";
        std::filesystem::create_directories(folder);
        WriteFile((folder / "Ferrowrite").string(), "[SETTINGS]\n" + lines);
    }
    std::string StoredSettings() const { return ReadFile(scratch.File(".foxrc/Orvanta GmbH/Ferrowrite")); }

    std::vector<std::string> FilesInScratch() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDirectory scratch;
};

struct LanguageCase
{
    const char* settings;
    const char* usage;
    const char* files;
};

TEST_F(CommandLineTest, HelpAndVersionPrintWithoutADisplayInTheUsersLanguage)
{
    for (const LanguageCase& language :
         {LanguageCase{"", "Usage:\n", "Files:\n"}, LanguageCase{"locale=de\n", "Aufruf:\n", "Dateien:\n"}})
    {
        StoreSettings(language.settings);
        for (const char* word : {"--help", "-h"})
        {
            const ProcessResult help = RunWithoutDisplay({word});
            EXPECT_EQ(0, help.status) << word << help.err;
            EXPECT_EQ("", help.err) << word;
            EXPECT_THAT(help.out, AllOf(StartsWith(language.usage), HasSubstr(language.files),
                                        HasSubstr("  ferrowrite types [-eeprom TYPE]\n"),
                                        HasSubstr("  -devicetimeout MS\n"), HasSubstr("  151 ")))
                << word;
        }
        const ProcessResult version = RunWithoutDisplay({"--version"});
        EXPECT_EQ(0, version.status) << version.err;
        EXPECT_EQ("", version.err);
        EXPECT_THAT(version.out, StartsWith("Ferrowrite, Version 1.1.21\nCopyright (C) "));
    }
    EXPECT_EQ("[SETTINGS]\nlocale=de\n", StoredSettings()) << "nothing is stored";
}

TEST_F(CommandLineTest, TypesListsTheCatalogueAndEachTypeWithoutADisplay)
{
    const ProcessResult list = RunWithoutDisplay({"types"});
    ASSERT_EQ(0, list.status) << list.err;
    EXPECT_EQ("", list.err);
    const std::vector<std::string> lines = Lines(list.out);
    ASSERT_EQ(34u, lines.size()) << "a header and the 33 built-in types";
    EXPECT_EQ("NAME        SIZE      PAGE  PAGE-MODES  FAMILY", lines[0]);
    EXPECT_EQ("AT45DB161D  2097152   512   512/528     2 AT45xxx", lines[15]);
    EXPECT_EQ("M25P80      1048576   256   -           0 ST", lines[27]);
    // The columns are where the header says, in every line.
    for (const std::string& line : lines)
        EXPECT_EQ(' ', line.at(10)) << line;

    const ProcessResult one = RunWithoutDisplay({"TYPES", "-eeprom", "at45db041d"});
    ASSERT_EQ(0, one.status) << one.err;
    EXPECT_THAT(one.out, AllOf(StartsWith("name           AT45DB041D  "), HasSubstr("\nsize           524288  "),
                               HasSubstr("\nbulk erase     1 6000      offered, typically 6000 ms\n"),
                               HasSubstr("\nmodes          105         SPI modes 0, 3; signal levels +3.3 V, +2.5 V\n"),
                               HasSubstr("the memory holds 524288 or 540672 bytes\n")));
    EXPECT_EQ(13u, Lines(one.out).size()) << "every field of the record, the page modes too";

    const ProcessResult unknown = RunWithoutDisplay({"types", "-eeprom", "m25p8"});
    EXPECT_EQ(kUnknownType, unknown.status);
    EXPECT_EQ("", unknown.out);
    EXPECT_EQ("Ferrowrite: result 0xa0: The memory type m25p8 is not in the catalogue; the closest names it holds: "
              "M25P80, M25P05, M25P10.\n",
              unknown.err);
}

// The catalogue is read as a job reads it: one of the program's own replaces the built-in
// types, and a damaged one is named and never written.
TEST_F(CommandLineTest, TypesReadsTheCatalogueAsAJobDoes)
{
    const std::string program = CopyProgramInto(scratch.File("program"));
    const std::string catalogue = "[Device1]\nDevice1=MINE,5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121\nDevice1=X\n";
    const std::string path = WriteFile(scratch.File("program/Ferrowrite.ini"), catalogue);
    const ProcessResult list = RunWithoutDisplay({"types"}, program);
    EXPECT_EQ(0, list.status);
    EXPECT_EQ(2u, Lines(list.out).size()) << list.out;
    EXPECT_THAT(list.out, HasSubstr("\nMINE  128   16    -           5 ST M950xx\n"));
    EXPECT_THAT(list.err,
                AllOf(StartsWith("Ferrowrite: warning: The device definitions file <" + path + "> is damaged."),
                      HasSubstr("Device1 is given more than once")));
    EXPECT_EQ(catalogue, ReadFile(path));
}

TEST_F(CommandLineTest, AWordThatIsNoJobWordNoOptionAndNoFileIsRefused)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    WriteFile(scratch.File("image.hex"), ":00000001FF\n");
    for (const char* word : {"wirte", "reads", "readall", "Image.hex"})
    {
        const ProcessResult run =
            RunWithoutDisplay({word, "-ipaddress", gateway.Address(), "-eeprom", "M95040", "-file", "image.hex"});
        // Without a display a window would end otherwise.
        EXPECT_EQ(kRefused, run.status) << word << run.err;
        EXPECT_THAT(run.err, MatchesRegex("Ferrowrite: result 0x97: \"" + std::string(word) +
                                          "\" is neither a job word nor a file; the job words are [a-z, ]+ \\(--help "
                                          "tells more\\)\\.\n"));
        EXPECT_THAT(run.err, AllOf(HasSubstr("write, "), HasSubstr("read, "), HasSubstr("types")));
    }
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

// An unset variable before another option leaves the option's name as the value: the
// option has no value, and the word after it is left over.
TEST_F(CommandLineTest, AnOptionsNameAsItsValueIsAMissingValue)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const ProcessResult read =
        Run({"read", "-ipaddress", gateway.Address(), "-eeprom", "M95040", "-file", "-filetype", "3", "-nowindow"});
    EXPECT_EQ(kRefused, read.status);
    EXPECT_EQ("Ferrowrite: warning: An argument that no option takes is ignored: 3\n"
              "Ferrowrite: result 0x97: The option -file is given without a value.\n",
              read.err);
    const ProcessResult address = Run({"clear", "-ipaddress", "-eeprom", "M95040", "-nowindow"});
    EXPECT_EQ(kRefused, address.status);
    EXPECT_THAT(address.err, HasSubstr("The option -ipaddress is given without a value."));
    EXPECT_EQ(0u, gateway.AcceptedConnections());
    EXPECT_TRUE(FilesInScratch().empty()) << "no file named -filetype, no settings stored";
}

TEST_F(CommandLineTest, AJobThatReadsOrWritesAFileNeedsTheFileOption)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    for (const char* job : {"read", "write", "verify"})
    {
        const ProcessResult run = Run({job, "-ipaddress", gateway.Address(), "-eeprom", "M95040", "-nowindow"});
        EXPECT_EQ(kRefused, run.status) << job;
        EXPECT_EQ("Ferrowrite: result 0x97: The option -file is missing; the job " + std::string(job) + " needs it.\n",
                  run.err);
    }
    EXPECT_EQ(0u, gateway.AcceptedConnections());
    EXPECT_TRUE(FilesInScratch().empty()) << "no file named missing";
}

TEST_F(CommandLineTest, TheFileNamesExtensionChoosesTheFormat)
{
    SimGateway gateway;
    gateway.SetMemoryPart("M95040");
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const std::vector<uint8_t> image = Pattern(512, 7);
    WriteFile(scratch.File("fw.BIN"), std::string(image.begin(), image.end()));
    const std::vector<std::string> job = {"-ipaddress", gateway.Address(), "-eeprom", "M95040", "-nowindow", "-file"};
    const auto run = [&](const char* command, const char* file, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments = {command};
        arguments.insert(arguments.end(), job.begin(), job.end());
        arguments.push_back(file);
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(0, result.status) << command << " " << file << ": " << result.err;
    };
    run("write", "fw.BIN");
    EXPECT_EQ(image, gateway.MemoryPart()->Contents());
    run("read", "back.bin");
    EXPECT_EQ(image, ReadBytes(scratch.File("back.bin")));
    run("read", "back.s19");
    EXPECT_EQ(ToByteMap(0, image), ParseSRecord(ReadFile(scratch.File("back.s19"))));
    run("read", "back.data");
    EXPECT_EQ(ToByteMap(0, image), ParseIntelHex(ReadFile(scratch.File("back.data"))));
    run("read", "forced.bin", {"-filetype", "1"});
    EXPECT_EQ(ToByteMap(0, image), ParseIntelHex(ReadFile(scratch.File("forced.bin"))));
    run("read", "bad.bin", {"-filetype", "abc"});
    EXPECT_EQ(image, ReadBytes(scratch.File("bad.bin")));
}

TEST_F(CommandLineTest, AMemoryTypeNamesItsTypeInAnyCase)
{
    SimGateway gateway;
    gateway.SetMemoryPart("M95040");
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const std::vector<uint8_t> image = Pattern(512, 3);
    WriteFile(scratch.File("fw.bin"), std::string(image.begin(), image.end()));
    const ProcessResult write =
        Run({"write", "-ipaddress", gateway.Address(), "-eeprom", "m95040", "-file", "fw.bin", "-nowindow"});
    ASSERT_EQ(0, write.status) << write.err;
    EXPECT_EQ(image, gateway.MemoryPart()->Contents());
    EXPECT_THAT(StoredSettings(), HasSubstr("device=M95040\n")) << "the catalogue's name is stored";

    const size_t connections = gateway.AcceptedConnections();
    const ProcessResult unknown = Run({"clear", "-ipaddress", gateway.Address(), "-eeprom", "M9504", "-nowindow"});
    EXPECT_EQ(kUnknownType, unknown.status);
    EXPECT_EQ("Ferrowrite: result 0xa0: The memory type M9504 is not in the catalogue; the closest names it holds: "
              "M95040, M95010, M95020.\n",
              unknown.err);
    EXPECT_EQ(connections, gateway.AcceptedConnections());
}

// What the README says of the settings: "set" stores none, -devicetimeout is never stored,
// and an -erasetype that is no number erases as 0 does, automatically.
TEST_F(CommandLineTest, SetStoresNothingAndAJobStoresNoTimeOut)
{
    SimGateway gateway;
    gateway.SetMemoryPart("M25P05");
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    StoreSettings("SPIBaudrate=250000\n");
    const ProcessResult set = Run({"set", "-ipaddress", gateway.Address(), "-baudrate", "400000"});
    ASSERT_EQ(0, set.status) << set.err;
    EXPECT_EQ("[SETTINGS]\nSPIBaudrate=250000\n", StoredSettings());

    // The part holds zeros, which a program command cannot turn into ones: only an erase
    // lets the image through the verify.
    gateway.MemoryPart()->Fill(0x00);
    const std::vector<uint8_t> image = Pattern(0x300, 5);
    WriteFile(scratch.File("fw.bin"), std::string(image.begin(), image.end()));
    const ProcessResult write = Run({"write", "-ipaddress", gateway.Address(), "-eeprom", "M25P05", "-file", "fw.bin",
                                     "-filetype", "3", "-erasetype", "abc", "-devicetimeout", "1234", "-nowindow"});
    ASSERT_EQ(0, write.status) << write.err;
    EXPECT_THAT(StoredSettings(), AllOf(HasSubstr("SPIEraseType=0\n"), Not(HasSubstr("1234"))));
}

// The process is named as the command the user typed, for the tools that look for it.
TEST_F(CommandLineTest, TheRunningJobIsFoundByTheCommandsName)
{
    // The chip erase keeps the part busy for days.
    SimGateway gateway;
    gateway.SetMemoryPart("M25P05").SetTimeScale(1e9);
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    ChildProcess job({FerrowritePath(), "clear", "-ipaddress", gateway.Address(), "-eeprom", "M25P05", "-nowindow"},
                     EnvironmentWith("HOME", scratch.Path()));
    // Open, globals, status, write enable, erase.
    ASSERT_TRUE(gateway.WaitForReceived(5, Scaled(std::chrono::seconds(10))));
    const std::string pid = std::to_string(job.Pid());
    const auto lists = [&pid](const std::string& output)
    {
        std::istringstream words(output);
        for (std::string word; words >> word;)
            if (word == pid)
                return true;
        return false;
    };
    for (const std::vector<std::string>& tool :
         std::vector<std::vector<std::string>>{{"/usr/bin/pgrep", "-x", "ferrowrite"},
                                               {"/usr/bin/ps", "-C", "ferrowrite", "-o", "pid="},
                                               {"/usr/bin/pidof", "ferrowrite"}})
    {
        const ProcessResult found = RunProcess(tool);
        EXPECT_TRUE(lists(found.out)) << tool[0] << " does not list " << pid << ": " << found.out;
    }
    const ProcessResult top = RunProcess({"/usr/bin/top", "-b", "-n", "1", "-p", pid});
    EXPECT_THAT(top.out, HasSubstr(" ferrowrite\n")) << top.out;
    // Signal 0 only asks whether killall finds the process.
    EXPECT_EQ(0, RunProcess({"/usr/bin/killall", "-0", "ferrowrite"}).status);
    job.Signal(SIGTERM);
    EXPECT_EQ(163, job.Wait());
}

// nohup, and a shell's background job for SIGINT: a signal ignored when the program starts
// stays ignored, and the job runs to its end.
TEST_F(CommandLineTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    const std::vector<uint8_t> image = Pattern(512, 9);
    WriteFile(scratch.File("fw.bin"), std::string(image.begin(), image.end()));
    for (const auto& [name, number] : {std::pair{"HUP", SIGHUP}, std::pair{"INT", SIGINT}})
    {
        // The part stays busy until the signal has come: the job waits for it meanwhile.
        SimGateway gateway;
        SimMemoryPart& part = gateway.SetMemoryPart("M95040");
        part.SetHeldBusy(true);
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        ChildProcess job({"/bin/sh", "-c", "trap '' " + std::string(name) + " && exec \"$@\"", "sh", FerrowritePath(),
                          "write", "-ipaddress", gateway.Address(), "-eeprom", "M95040", "-file",
                          scratch.File("fw.bin"), "-filetype", "3", "-nowindow"},
                         EnvironmentWith("HOME", scratch.Path()));
        ASSERT_TRUE(gateway.WaitForReceived(5, Scaled(std::chrono::seconds(10)))) << name;
        job.Signal(number);
        // A job that heard it would end at its next status request.
        const size_t received = gateway.Received().size();
        EXPECT_TRUE(gateway.WaitForReceived(received + 5, Scaled(std::chrono::seconds(10)))) << name;
        part.SetHeldBusy(false);
        EXPECT_EQ(0, job.Wait()) << name;
        EXPECT_EQ(image, part.Contents()) << name;
    }
}

} // namespace
