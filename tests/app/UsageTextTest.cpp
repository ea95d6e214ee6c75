// The usage text and the manual page against the option table that the reading walks:
// an option or job word added there is described in both, or this fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "CBatchOptions.h"
#include "CUsageText.h"
#include "ScratchDirectory.h"

using ::testing::HasSubstr;

namespace
{

TEST(UsageTextTest, EveryOptionAndJobWordIsDescribedInTheUsageTextAndTheManualPage)
{
    std::ostringstream out;
    CUsageText::WriteUsage(out, "/home/user/.foxrc/Orvanta GmbH/Ferrowrite");
    const std::string usage = out.str();
    const std::string manual = ReadFile(FERRO_MAN_PAGE);
    ASSERT_FALSE(manual.empty()) << FERRO_MAN_PAGE;
    for (const BatchOptionRow& option : CBatchOptions::Options())
    {
        const std::string name = option.name;
        // As the synopsis writes it, and as the manual's list of options does (roff
        // writes a '-' as "\-").
        const bool flag = option.value == OptionValue::Flag;
        std::string synopsis = "\n  -" + name;
        if (!flag)
            synopsis.append(" ").append(option.placeholder);
        EXPECT_THAT(usage, HasSubstr(synopsis + "\n"));
        EXPECT_THAT(manual, HasSubstr((flag ? ".TP\n.B \\-" : ".TP\n.BI \\-") + name + (flag ? "\n" : " \"")));
    }
    for (const CommandWord& word : CBatchOptions::CommandWords())
    {
        const std::string name = word.word;
        EXPECT_THAT(usage, HasSubstr("\n  ferrowrite " + name + " "));
        // In the synopsis and in the list of jobs.
        EXPECT_THAT(manual, HasSubstr(".SY ferrowrite\n.B " + name + "\n"));
        EXPECT_THAT(manual, HasSubstr(".TP\n.B " + name + "\n"));
    }
    EXPECT_THAT(usage, HasSubstr("\n  the settings\n      /home/user/.foxrc/Orvanta GmbH/Ferrowrite\n"));
}

// Nothing of the usage text runs past the width of a terminal, but a path.
TEST(UsageTextTest, LinesFitATerminal)
{
    std::ostringstream out;
    CUsageText::WriteUsage(out, "settings");
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.starts_with("      /"))
        {
            EXPECT_LE(line.size(), 79u) << line;
        }
    }
}

} // namespace
