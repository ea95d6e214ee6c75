// The batch options over the settings; no display needed.

#include <gtest/gtest.h>

#include <fx.h>

#include <string>
#include <vector>

#include "Arguments.h"
#include "CAppSettings.h"
#include "CBatchOptions.h"
#include "COrvCommandLineOptions.h"
#include "OrvStandardError.h"

namespace
{

// A command line read through the batch options, over settings stored before.
class BatchCommandLine : public COrvCommandLineOptions
{
public:
    // Builds an argument vector and runs the option exchange at once, so each test reads its
    // results straight from m_oOptions, m_sErr and the settings.
    BatchCommandLine(std::vector<std::string> words, CAppSettings& settings) : m_oSettings(settings)
    {
        // The program name becomes the first argument, so the job word and options follow it as on
        // a real command line.
        words.insert(words.begin(), "ferrowrite");
        Arguments arguments(words);
        SetArguments(arguments.Count(), arguments.Vector());
        // The store is read before the exchange, so the options work over the stored values as
        // their fallbacks.
        m_oSettings.Read();
        // Warnings of the exchange go to standard error; the capture keeps them in m_sErr so that
        // tests can compare them word for word.
        testing::internal::CaptureStderr();
        Exchange(0);
        m_sErr = testing::internal::GetCapturedStderr();
    }
    void DoExchange(COrvExchangeContext& context) override { m_oOptions.Exchange(context, m_oSettings); }

    CBatchOptions m_oOptions;
    std::string m_sErr;

private:
    // A reference: the settings passed in must outlive the line, which holds for the fixture's
    // member and the per-case locals alike.
    CAppSettings& m_oSettings;
};

class BatchOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program's, which its lines on standard error start with.
        SetProgramName("Ferrowrite");
        store.writeStringEntry("SETTINGS", "ipaddress", "10.2.2.2");
        store.writeStringEntry("SETTINGS", "device", "AT25256");
        store.writeIntEntry("SETTINGS", "SPIBaudrate", 400000);
    }

    FX::FXSettings store;
    // Declared after store, so the store is constructed before the settings that bind to it.
    CAppSettings settings{store};
};

TEST_F(BatchOptionsTest, AbsentOptionsKeepTheirFallbacks)
{
    BatchCommandLine line({"clear"}, settings);
    EXPECT_EQ(line.m_oOptions.GetRefusal(), "");
    EXPECT_EQ(line.m_oOptions.GetCommand(), BATCH_CLEAR);
    EXPECT_EQ(settings.Text(Setting::IpAddress), "10.2.2.2");
    EXPECT_EQ(settings.Text(Setting::DeviceName), "AT25256");
    EXPECT_EQ(line.m_oOptions.GetBatchFile(), "missing");
    // 400000 is stored, yet a batch run without -baudrate gets 100000.
    EXPECT_EQ(settings.Number(Setting::Baudrate), 100000) << "the fixed default, not the setting";
    EXPECT_EQ(line.m_oOptions.GetFileType(), 1);
    EXPECT_EQ(line.m_sErr, "");
}

// An unset shell variable gives an empty value: the stored address or memory type in
// its place would program another part.
TEST_F(BatchOptionsTest, AnEmptyValueIsRefusedByName)
{
    // Each case gets fresh settings over the same store, so one option's result cannot leak into
    // the next case.
    for (const char* option : {"ipaddress", "eeprom", "file"})
    {
        CAppSettings fresh(store);
        BatchCommandLine line({"write", std::string("-") + option, ""}, fresh);
        // The trailing space makes the match exact, so "-file" is not found inside "-filetype".
        EXPECT_NE(line.m_oOptions.GetRefusal().find(std::string("-") + option + " "), std::string::npos)
            << line.m_oOptions.GetRefusal();
    }
    CAppSettings fresh(store);
    // The option is the last word here, so no value can follow it at all.
    BatchCommandLine last({"write", "-eeprom"}, fresh);
    EXPECT_NE(last.m_oOptions.GetRefusal().find("-eeprom "), std::string::npos) << "no value follows";
}

struct SetCase
{
    std::vector<std::string> words;
    const char* refusedOption; // nullptr: accepted
};

// "set" hands level, voltage and clock to the gateway as bytes: what it does not take
// is refused, never cut.
TEST_F(BatchOptionsTest, SetRefusesWhatTheGatewayDoesNotTake)
{
    // 257 and 259 would wrap to 1 and 3 if cut to a byte, which is why they must be refused. The
    // cases accept level and clock 0-3 and voltage 0-1.
    const SetCase cases[] = {
        {{"-level", "3", "-volt", "1", "-clock", "3"}, nullptr},
        {{"-level", "0", "-volt", "0", "-clock", "0"}, nullptr},
        {{"-level", "257"}, "-level"},
        {{"-level", "-1"}, "-level"},
        {{"-level", "4"}, "-level"},
        {{"-level", "70000"}, "-level"},
        {{"-volt", "-1"}, "-volt"},
        {{"-volt", "2"}, "-volt"},
        {{"-clock", "259"}, "-clock"},
        {{"-clock", "4"}, "-clock"},
    };
    for (const SetCase& c : cases)
    {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "set");
        CAppSettings fresh(store);
        BatchCommandLine line(words, fresh);
        const std::string& refusal = line.m_oOptions.GetRefusal();
        // words[1] is the option and words[2] its value, after "set" was put first.
        if (c.refusedOption == nullptr)
            EXPECT_EQ(refusal, "") << words[1];
        else
            EXPECT_NE(refusal.find(std::string(c.refusedOption) + " "), std::string::npos)
                << words[1] << " " << words[2] << ": " << refusal;
    }
}

// The jobs warn about a level their memory type does not offer and go on.
TEST_F(BatchOptionsTest, OtherJobsTakeTheLevelAsGiven)
{
    // Level 5 passes for a write job, though "set" refuses 4. Baudrate -5 and time-out 0 fall back
    // to 100000 and 300000.
    BatchCommandLine line({"write", "-file", "x.hex", "-level", "5", "-baudrate", "-5", "-devicetimeout", "0"},
                          settings);
    EXPECT_EQ(line.m_oOptions.GetRefusal(), "");
    EXPECT_EQ(settings.Number(Setting::SignalLevel), 5);
    EXPECT_EQ(settings.Number(Setting::Baudrate), 100000);
    EXPECT_EQ(settings.Number(Setting::DeviceTimeout), 300000);
}

TEST_F(BatchOptionsTest, UnknownOptionsAreNamedInAWarning)
{
    BatchCommandLine line({"clear", "-eprom", "M95040", "-nowindow"}, settings);
    // The word after an unknown option is not named again, so -eprom takes M95040 with it.
    EXPECT_EQ(line.m_sErr, "Ferrowrite: warning: Unknown or repeated option ignored: -eprom\n");
    EXPECT_TRUE(line.m_oOptions.IsNoWindow());
    EXPECT_EQ(line.m_oOptions.GetCommand(), BATCH_CLEAR);
}

// The reading walks the option table: each option of it is taken with its value, and none
// takes another option's name as its value.
TEST_F(BatchOptionsTest, TheReadingTakesEveryOptionOfTheTable)
{
    for (const BatchOptionRow& option : CBatchOptions::Options())
    {
        const std::string name = std::string("-") + option.name;
        std::vector<std::string> words = {"clear", name};
        if (option.value != OptionValue::Flag)
            words.push_back(option.value == OptionValue::Text ? "M95040" : "1");
        CAppSettings fresh(store);
        BatchCommandLine line(words, fresh);
        EXPECT_EQ(line.m_sErr, "") << name << ": neither unknown nor left over";
        EXPECT_EQ(line.m_oOptions.GetRefusal(), "") << name;
        if (option.value == OptionValue::Flag)
            continue;
        CAppSettings other(store);
        // An option name in the value position must be refused and not taken: -nowindow stays
        // unset.
        BatchCommandLine swallowed({"clear", name, "-nowindow"}, other);
        EXPECT_EQ(swallowed.m_oOptions.GetRefusal(), "The option " + name + " is given without a value.");
        EXPECT_FALSE(swallowed.m_oOptions.IsNoWindow()) << name;
    }
}

// An unset variable leaves the next option as the value and the word after it over.
TEST_F(BatchOptionsTest, AWordThatNoOptionTakesIsNamed)
{
    // -file takes -filetype as its value and is refused, which leaves 3 over. -nowindow is a flag,
    // x is left over, and -eprom takes y. The unknown option is warned about before the left-over
    // words.
    BatchCommandLine line({"read", "-file", "-filetype", "3", "-nowindow", "x", "-eprom", "y"}, settings);
    EXPECT_EQ(line.m_oOptions.GetRefusal(), "The option -file is given without a value.");
    EXPECT_EQ(line.m_sErr, "Ferrowrite: warning: Unknown or repeated option ignored: -eprom\n"
                           "Ferrowrite: warning: An argument that no option takes is ignored: 3\n"
                           "Ferrowrite: warning: An argument that no option takes is ignored: x\n");
}

TEST_F(BatchOptionsTest, AJobThatReadsOrWritesAFileNeedsIt)
{
    for (const CommandWord& word : CBatchOptions::CommandWords())
    {
        CAppSettings fresh(store);
        BatchCommandLine line({word.word}, fresh);
        // Only read, write and verify need -file; every other job word must pass without one.
        const bool needed = word.command == BATCH_READ || word.command == BATCH_WRITE || word.command == BATCH_VERIFY;
        EXPECT_EQ(line.m_oOptions.GetRefusal(),
                  needed ? "The option -file is missing; the job " + std::string(word.word) + " needs it." : "")
            << word.word;
    }
}

TEST_F(BatchOptionsTest, TheFileNamesExtensionChoosesTheFormatUnlessTheFileTypeIsGiven)
{
    // Extensions match in any case. No extension, an unknown one, a dot in a directory name or a
    // device path give 1. A numeric -filetype wins, 0 and 7 included, while "abc" leaves the
    // extension's choice.
    const struct
    {
        std::vector<std::string> words;
        int fileType;
    } cases[] = {
        {{"-file", "fw.bin"}, 3},
        {{"-file", "FW.RAW"}, 3},
        {{"-file", "/a/fw.Img"}, 3},
        {{"-file", "fw.hex"}, 1},
        {{"-file", "fw.IHX"}, 1},
        {{"-file", "fw.ihex"}, 1},
        {{"-file", "fw.s19"}, 2},
        {{"-file", "fw.S28"}, 2},
        {{"-file", "fw.s37"}, 2},
        {{"-file", "fw.srec"}, 2},
        {{"-file", "fw.MOT"}, 2},
        {{"-file", "fw.txt"}, 1},
        {{"-file", "fw"}, 1},
        {{"-file", "images.bin/fw"}, 1},
        {{"-file", "/dev/stdin"}, 1},
        {{"-file", "fw.bin", "-filetype", "1"}, 1},
        {{"-file", "fw.hex", "-filetype", "0"}, 0},
        {{"-file", "fw.s19", "-filetype", "7"}, 7},
        {{"-file", "fw.s19", "-filetype", "abc"}, 2},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "write");
        CAppSettings fresh(store);
        BatchCommandLine line(words, fresh);
        EXPECT_EQ(line.m_oOptions.GetFileType(), c.fileType) << ::testing::PrintToString(c.words);
    }
}

TEST_F(BatchOptionsTest, JobWordsAreTakenInAnyCase)
{
    for (const CommandWord& word : CBatchOptions::CommandWords())
    {
        std::string upper = word.word;
        // The shift is right only for lowercase letters a-z; any other character of a job word
        // would be changed too.
        for (char& c : upper)
            c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(CBatchOptions::CommandOf(upper), word.command) << upper;
        CAppSettings fresh(store);
        // -file is given so that read, write and verify are not refused and the job still comes
        // through.
        BatchCommandLine line({upper, "-file", "x"}, fresh);
        EXPECT_EQ(line.m_oOptions.GetCommand(), word.command) << upper;
    }
    // Job words match whole: neither a longer word nor a prefix finds a job, and 0 means none.
    EXPECT_EQ(CBatchOptions::CommandOf("readall"), 0);
    EXPECT_EQ(CBatchOptions::CommandOf("rea"), 0);
}

} // namespace
