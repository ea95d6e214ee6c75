/*
 * Checks the command-line exchange. CBatchOptions turns a string vector into argc/argv and, in
 * DoExchange, declares positional arguments and named options, which Exchange(0) fills. Options
 * are matched by exact name together with their values. The arguments left over go to the
 * positional declarations in order, the first of them being the program name that Parse inserts.
 * Further tests drive the context directly, check the argument list on degenerate input, and check
 * that declarations ignore a plain context.
 */
#include "COrvCommandLineExchangeContext.h"
#include "COrvCommandLineOptions.h"
#include "COrvFileExchangeContext.h"
#include "COrvOptionExchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// The batch-style declarations: two positional arguments, then options.
class CBatchOptions : public COrvCommandLineOptions
{
public:
    // argv holds pointers into arguments, a by-value parameter that ends when this constructor
    // returns.
    explicit CBatchOptions(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        SetArguments(static_cast<int>(argv.size()), argv.data());
    }

    // The third positional declaration comes after the options yet still takes the next leftover
    // argument, as "extra" shows. Options passed true take a value; nowindow, passed false, is a
    // bare flag.
    void DoExchange(COrvExchangeContext& context) override
    {
        GetCommandLineArgument(context, first, "none");
        GetCommandLineArgument(context, second, "none");
        GetCommandLineOption<std::string>(context, "eeprom", true, eeprom, "M95");
        GetCommandLineOption<int>(context, "baudrate", true, baudrate, 1000);
        GetCommandLineOption<short>(context, "level", true, level, 5);
        GetCommandLineOption<unsigned>(context, "port", true, port, 5001);
        GetCommandLineOption<bool>(context, "nowindow", false, nowindow, false);
        GetCommandLineArgument(context, third, "none");
    }

    std::string first, second, third, eeprom;
    int baudrate = -1;
    short level = -1;
    unsigned port = 0;
    bool nowindow = false;
};

// Prepends "prog" as argv[0], which the first positional declaration then receives.
std::unique_ptr<CBatchOptions> Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "prog");
    auto options = std::make_unique<CBatchOptions>(std::move(arguments));
    EXPECT_TRUE(options->Exchange(0));
    return options;
}

TEST(CommandLine, OptionsAndPositionalArgumentsInAnyOrder)
{
    const auto written = Parse({"write", "-eeprom", "M25P16", "-nowindow"});
    EXPECT_EQ(written->first, "prog");
    EXPECT_EQ(written->second, "write");
    EXPECT_EQ(written->third, "none");
    EXPECT_EQ(written->eeprom, "M25P16");
    EXPECT_TRUE(written->nowindow);
    EXPECT_EQ(written->baudrate, 1000);
    EXPECT_EQ(written->level, 5);
    EXPECT_EQ(written->port, 5001U);

    // "-7" is taken as baudrate's value even though it starts with '-'. Options may come before
    // the positional arguments.
    const auto read = Parse({"-eeprom", "M25P16", "read", "-baudrate", "-7", "extra"});
    EXPECT_EQ(read->second, "read");
    EXPECT_EQ(read->third, "extra");
    EXPECT_EQ(read->eeprom, "M25P16");
    EXPECT_EQ(read->baudrate, -7);
    EXPECT_FALSE(read->nowindow);
}

TEST(CommandLine, TextValueIsTheWholeArgument)
{
    const auto options = Parse({"write", "-eeprom", "My Images/a b.hex", "C:\\My Files\\x"});
    EXPECT_EQ(options->eeprom, "My Images/a b.hex");
    EXPECT_EQ(options->third, "C:\\My Files\\x");
}

// A value that does not convert, or does not fit the member's type, leaves the default: 70000
// exceeds a short and -3 an unsigned. Trailing text is ignored, as "12abc" giving 12 shows. A
// value-taking option at the end with nothing after it also gives the default.
TEST(CommandLine, ValueConversions)
{
    const struct
    {
        std::vector<std::string> arguments;
        int baudrate;
        short level;
        unsigned port;
    } cases[] = {
        {{"-baudrate", "abc"}, 1000, 5, 5001},
        {{"-baudrate", "12abc"}, 12, 5, 5001},
        {{"-baudrate", ""}, 1000, 5, 5001},
        {{"-baudrate", "99999999999"}, 1000, 5, 5001},
        {{"-level", "70000"}, 1000, 5, 5001},
        {{"-level", "-3"}, 1000, -3, 5001},
        {{"-level", "-32768"}, 1000, -32768, 5001},
        {{"-port", "-3"}, 1000, 5, 5001},
        {{"-port", "4294967295"}, 1000, 5, 4294967295U},
        {{"-baudrate"}, 1000, 5, 5001},
    };
    for (const auto& c : cases)
    {
        const auto options = Parse(c.arguments);
        EXPECT_EQ(options->baudrate, c.baudrate) << c.arguments[0];
        EXPECT_EQ(options->level, c.level) << c.arguments[0];
        EXPECT_EQ(options->port, c.port) << c.arguments[0];
    }
}

TEST(CommandLine, BoolTakesOnlyZeroOrOne)
{
    class CFlag : public CBatchOptions
    {
    public:
        using CBatchOptions::CBatchOptions;
        void DoExchange(COrvExchangeContext& context) override
        {
            // The default is true, so a value other than "0" or "1" leaves verify true.
            GetCommandLineOption<bool>(context, "verify", true, verify, true);
        }
        bool verify = false;
    };
    const struct
    {
        const char* text;
        bool value;
    } cases[] = {{"0", false}, {"1", true}, {"2", true}, {"true", true}, {"", true}};
    for (const auto& c : cases)
    {
        CFlag options({"prog", "-verify", c.text});
        options.Exchange(0);
        EXPECT_EQ(options.verify, c.value) << c.text;
    }
}

TEST(CommandLine, OnlyTheExactNameMatches)
{
    // None of these spellings is the declared "-eeprom", so each stays an ordinary argument and
    // "write" is still the second one.
    for (const char* spelling : {"-Eeprom", "--eeprom", "/eeprom", "-eeprom=X", "eeprom"})
    {
        const auto options = Parse({"write", spelling, "X"});
        EXPECT_EQ(options->eeprom, "M95") << spelling;
        EXPECT_EQ(options->second, "write") << spelling;
    }
}

TEST(CommandLine, MissingValueGivesTheDefault)
{
    const auto options = Parse({"write", "-eeprom"});
    EXPECT_EQ(options->eeprom, "M95");
    EXPECT_EQ(options->second, "write");

    // A trailing value-taking option is consumed with no value and is not left over as a
    // positional argument.
    const auto only = Parse({"-eeprom"});
    EXPECT_EQ(only->first, "prog");
    EXPECT_EQ(only->second, "none");
}

TEST(CommandLine, ValueIsTakenWhateverItLooksLike)
{
    // The word after a value-taking option is its value even when it names another option.
    const auto options = Parse({"-eeprom", "-nowindow", "read"});
    EXPECT_EQ(options->eeprom, "-nowindow");
    EXPECT_FALSE(options->nowindow);
    EXPECT_EQ(options->second, "read");
}

TEST(CommandLine, FirstOccurrenceWinsAndUnknownOptionsArePositional)
{
    // The first -eeprom's value wins, and a repeated flag still just sets nowindow.
    const auto options = Parse({"-eeprom", "A", "-eeprom", "B", "-unknown", "-nowindow", "-nowindow"});
    EXPECT_EQ(options->eeprom, "A");
    EXPECT_TRUE(options->nowindow);
    // The second -eeprom and its value are skipped; an undeclared option is
    // an ordinary argument.
    EXPECT_EQ(options->second, "-unknown");
    EXPECT_EQ(options->third, "none");
}

TEST(CommandLine, ContextDeclaresAndFinds)
{
    // With no arguments, looking up an undeclared name fails and sets out to "0". A null name
    // fails as well.
    COrvCommandLineOptions empty;
    COrvCommandLineExchangeContext context(empty);
    EXPECT_TRUE(context.IsReading());
    std::string out = "x";
    EXPECT_FALSE(context.FindOption("eeprom", true, out));
    EXPECT_EQ(out, "0");
    EXPECT_FALSE(context.FindOption(nullptr, false, out));

    char program[] = "prog";
    char flag[] = "-";
    // A lone "-" matches the empty name, and a null name finds it too. It ends up as the value
    // read, and no argument is left over.
    char* argv[] = {program, flag, nullptr};
    COrvCommandLineOptions options(2, argv);
    COrvCommandLineExchangeContext withEmptyName(options);
    withEmptyName.DeclareOption("", true);
    withEmptyName.DeclareOption(nullptr, true);
    ASSERT_TRUE(withEmptyName.FindOption(nullptr, false, out));
    ASSERT_TRUE(withEmptyName.FindOption("", false, out));
    EXPECT_EQ(out, "-");
    EXPECT_TRUE(withEmptyName.GetRemainingArguments().empty());
}

TEST(CommandLine, ArgumentListIsSafeWithoutArguments)
{
    // A null array, a zero or negative count, and a count beyond the array's single null entry
    // each yield an empty list.
    COrvCommandLineOptions options;
    options.SetArguments(0, nullptr);
    EXPECT_TRUE(options.GetArguments().empty());
    char* argv[] = {nullptr};
    options.SetArguments(0, argv);
    EXPECT_TRUE(options.GetArguments().empty());
    options.SetArguments(-1, argv);
    EXPECT_TRUE(options.GetArguments().empty());
    options.SetArguments(5, argv);
    EXPECT_TRUE(options.GetArguments().empty());
}

TEST(CommandLine, DeclarationsLeaveOtherContextsAlone)
{
    COrvExchangeContext other(0);
    int value = 42;
    // A context that is not a command-line one leaves the target at 42 rather than applying the
    // default 7.
    GetCommandLineOption<int>(other, "baudrate", true, value, 7);
    EXPECT_EQ(value, 42);
}

} // namespace
