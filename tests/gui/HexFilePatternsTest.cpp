// The open and save dialogs' patterns and the batch "-filetype" rule follow the format
// table: a new row shows in both dialogs, in the table's order, and takes its code.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CHexfile.h"
#include "HexFilePatterns.h"
#include "HexFormats.h"

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST(HexFilePatterns, DialogsListTheTableInItsOrder)
{
    const auto formats = HexFormatTable();
    const std::vector<std::string> open = Lines(OpenPatterns());
    const std::vector<std::string> save = Lines(SavePatterns());
    ASSERT_EQ(open.size(), formats.size() + 1);
    ASSERT_EQ(save.size(), formats.size());
    EXPECT_EQ(open[0], "Automatically(*)");
    EXPECT_EQ(OpenPatternFormat(0), CHexfile::formatUndefined) << "the first pattern detects";
    for (size_t i = 0; i < formats.size(); ++i)
    {
        const HexFormat& format = formats[i];
        SCOPED_TRACE(format.dialogName);
        const int pattern = static_cast<int>(i);
        EXPECT_EQ(open[i + 1], std::string(format.dialogName) + "(*)");
        EXPECT_EQ(OpenPatternFormat(pattern + 1), format.code);
        EXPECT_EQ(save[i], std::string(format.dialogName) + "(*." + std::string(format.extensions.front()) + ")");
        EXPECT_EQ(SavePatternFormat(pattern), format.code);
    }
    EXPECT_EQ(Lines(SavePatterns()),
              (std::vector<std::string>{"Intel format(*.hex)", "Motorola format(*.s19)", "Binary format(*.bin)"}));
}

// "-filetype" goes to the load and the save as it is: every code of the table reads and
// writes its own format; any other code reads as S-records and is written as binary.
TEST(HexFilePatterns, TheFileTypeRuleIsTheTables)
{
    for (const HexFormat& format : HexFormatTable())
    {
        EXPECT_EQ(FormatToRead(format.code).code, format.code);
        EXPECT_EQ(FormatToWrite(format.code).code, format.code);
    }
    for (const int code : {CHexfile::formatUndefined, -1, 4, 99})
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(FormatToRead(code).code, CHexfile::formatSRecord);
        EXPECT_EQ(FormatToWrite(code).code, CHexfile::formatBinary);
    }
}
} // namespace
