/*
 * Builds the open and save dialogs' pattern lists from HexFormatTable, one pattern a line, and
 * maps a chosen pattern index back to a format code; both walk the table in the same order, which
 * keeps an index and its table entry in step.
 */
#include "HexFilePatterns.h"

#include "CHexfile.h"
#include "HexFormats.h"
#include "OrvGettext.h"

#include <libintl.h>

namespace
{
std::string Pattern(const char* name, const std::string& match)
{
    // The name is translated, then the match is appended in parentheses with no blank, e.g.
    // "Automatically(*)".
    return std::string(gettext(name)) + "(" + match + ")";
}

int FormatAt(int index)
{
    const auto formats = HexFormatTable();
    // An index outside the table, negative or too large, gives formatUndefined, which detects the
    // format.
    return index >= 0 && static_cast<size_t>(index) < formats.size() ? formats[static_cast<size_t>(index)].code
                                                                     : CHexfile::formatUndefined;
}
} // namespace

std::string OpenPatterns()
{
    std::string patterns = Pattern(gettext_noop("Automatically"), "*");
    for (const HexFormat& format : HexFormatTable())
        patterns += "\n" + Pattern(format.dialogName, "*");
    return patterns;
}

int OpenPatternFormat(int pattern)
{
    // Pattern 0 is "Automatically", so pattern n stands for table entry n - 1: pattern 2 is the
    // second format.
    return pattern == 0 ? CHexfile::formatUndefined : FormatAt(pattern - 1);
}

std::string SavePatterns()
{
    std::string patterns;
    for (const HexFormat& format : HexFormatTable())
        patterns +=
            (patterns.empty() ? "" : "\n") + Pattern(format.dialogName, "*." + std::string(format.extensions.front()));
    return patterns;
}

int SavePatternFormat(int pattern)
{
    return FormatAt(pattern);
}
