/*
 * Checks the string helpers of OrvStrings.h with tables of cases: quoting and unquoting in place,
 * trimming, hex dumps of byte buffers, filling placeholders, comparing the conversions of a
 * pattern with those of its translation, byte-size texts and wrapping lines. The hex dump tests
 * build their expected text from Sequence, Header and the fixed lines kLine0 and kLine1Of20. This
 * ties HexDump's output to HexDumpLine and to the header layout.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "OrvStrings.h"

namespace
{
// One input, the flag handed to Quote and the text expected afterwards.
struct QuoteCase
{
    const char* input;
    bool onlyIfBlank;
    const char* expected;
};

TEST(OrvStringsTest, QuoteAddsOnePairOnlyWhereNeeded)
{
    // With onlyIfBlank true, a text with a blank or tab gains quotes, and a quoted text without
    // blanks loses them, so "\"abc\"" becomes abc. With false, every text ends in exactly one
    // pair, so "" becomes "\"\"".
    const QuoteCase cases[] = {
        {"abc", true, "abc"},          {"a b", true, "\"a b\""},   {"\"a b\"", true, "\"a b\""},
        {"\"abc\"", true, "abc"},      {"a\tb", true, "\"a\tb\""}, {"abc", false, "\"abc\""},
        {"\"abc\"", false, "\"abc\""}, {"", false, "\"\""},        {"", true, ""},
    };
    for (const QuoteCase& c : cases)
    {
        std::string s = c.input;
        Quote(s, c.onlyIfBlank);
        EXPECT_EQ(s, c.expected) << "input [" << c.input << "] onlyIfBlank " << c.onlyIfBlank;
    }
}

TEST(OrvStringsTest, UnquoteRemovesOneEnclosingPair)
{
    // A lone quote is kept, because one character cannot open and close a pair. Only the outer
    // pair of "\"\"x\"\"" is removed, and a quote on one side only stays.
    const std::pair<const char*, const char*> cases[] = {
        {"\"", "\""}, {"\"\"", ""}, {"\"x\"", "x"}, {"\"\"x\"\"", "\"x\""}, {"\"x", "\"x"}, {"x\"", "x\""}, {"", ""},
    };
    for (const auto& [input, expected] : cases)
    {
        std::string s = input;
        Unquote(s);
        EXPECT_EQ(s, expected) << "input [" << input << "]";
    }
}

TEST(OrvStringsTest, TrimRemovesWhiteSpaceOnTheChosenSide)
{
    // Tab, CR, LF, vertical tab and form feed all count as white space, and a null pointer gives
    // an empty string.
    EXPECT_EQ(TrimLeft(" \t a b \r\n"), "a b \r\n");
    EXPECT_EQ(TrimRight(" \t a b \r\n"), " \t a b");
    EXPECT_EQ(Trim(" \t a b \v\f"), "a b");
    EXPECT_EQ(Trim(" \t \t"), "");
    EXPECT_EQ(TrimLeft(" \t"), "");
    EXPECT_EQ(TrimRight(" \t"), "");
    EXPECT_EQ(TrimLeft(nullptr), "");
    EXPECT_EQ(TrimRight(nullptr), "");
    EXPECT_EQ(Trim(nullptr), "");
    // Bytes above 0x7f are never white space, whatever the locale.
    EXPECT_EQ(Trim("\xa0x\xa0"), "\xa0x\xa0");
}

// Gives count bytes 0, 1, 2, and so on. The counts used here stay at most 100.
std::vector<unsigned char> Sequence(int count)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// The expected first line of HexDump: the data address and the length, each as at least eight hex
// digits.
std::string Header(const unsigned char* data, int length)
{
    char text[64];
    std::snprintf(text, sizeof text, "Address: 0x%08jx  Length : 0x%08x\n",
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(data)), static_cast<unsigned>(length));
    return text;
}

// 72 characters: the offset "0x0000 " (7), sixteen bytes of three characters each with one extra
// blank after the eighth (49), then a 16-character column with a dot for each byte that is not
// printable.
const std::string kLine0 = "0x0000 00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f ................";
// The last four of twenty bytes. Blanks stand in for the twelve missing hex bytes and the rest of
// the character column, so the line keeps its 72 characters: 7 + 12 + 12 + 1 + 24 + 4 + 12.
const std::string kLine1Of20 =
    "0x0010 10 11 12 13 " + std::string(12, ' ') + " " + std::string(24, ' ') + "...." + std::string(12, ' ');

TEST(OrvStringsTest, HexDumpLineIsByteForByteTheDocumentedLayout)
{
    const std::vector<unsigned char> bytes = Sequence(20);
    EXPECT_EQ(HexDumpLine(bytes.data(), 20, 0), kLine0);
    EXPECT_EQ(HexDumpLine(bytes.data(), 20, 16), kLine1Of20);
    EXPECT_EQ(kLine0.size(), 72u);
    EXPECT_EQ(kLine1Of20.size(), 72u);

    const unsigned char mac[] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    // The bytes 0x2b, 0x3c, 0x4d and 0x5e are printable ('+', '<', 'M', '^'), while 0x00 and 0x1a
    // become dots.
    EXPECT_EQ(HexDumpLine(mac, 6, 0), "0x0000 00 1a 2b 3c 4d 5e " + std::string(6, ' ') + " " + std::string(24, ' ') +
                                          "..+<M^" + std::string(10, ' '));
}

TEST(OrvStringsTest, HexDumpLineShowsOnlyPrintableAsciiAsItself)
{
    const unsigned char bytes[] = {' ', 'A', '~', 0x7f, 0x80, 0xa0, 0xff, 0x1f, 'z'};
    const std::string line = HexDumpLine(bytes, sizeof bytes, 0);
    // From position 56 on is the character column. The blank and the tilde are printable, but
    // 0x7f, 0x80, 0xa0, 0xff and 0x1f are dots. The nine bytes are followed by seven blanks.
    EXPECT_EQ(line.substr(56), " A~....."
                               "z" +
                                   std::string(7, ' '));
}

TEST(OrvStringsTest, HexDumpLineWidensLargeOffsetsAndRefusesOnesOutsideTheData)
{
    std::vector<unsigned char> bytes(65536 + 3, 'x');
    // Offset 65536 is 0x10000 and needs five digits, so the offset field widens rather than losing
    // a digit.
    EXPECT_EQ(HexDumpLine(bytes.data(), static_cast<int>(bytes.size()), 65536).substr(0, 8), "0x10000 ");
    // Past the end: the layout without any byte.
    EXPECT_EQ(HexDumpLine(bytes.data(), 3, 16), "0x0010 " + std::string(65, ' '));
    EXPECT_EQ(HexDumpLine(bytes.data(), INT_MIN, 16), "0x0010 " + std::string(65, ' '));
    EXPECT_EQ(HexDumpLine(bytes.data(), 3, -1), "");
    EXPECT_EQ(HexDumpLine(nullptr, 3, 0), "");
}

TEST(OrvStringsTest, HexDumpWritesHeaderAndEveryLine)
{
    const std::vector<unsigned char> bytes = Sequence(100);
    const unsigned char* data = bytes.data();
    // Null data gives an empty text. A zero or negative length gives only the header, with length
    // 0.
    EXPECT_EQ(HexDump(nullptr, 10, -1, -1), "");
    EXPECT_EQ(HexDump(data, 0, -1, -1), Header(data, 0));
    EXPECT_EQ(HexDump(data, -5, -1, -1), Header(data, 0));
    EXPECT_EQ(HexDump(data, 16, -1, -1), Header(data, 16) + kLine0 + "\n");
    EXPECT_EQ(HexDump(data, 20, -1, -1), Header(data, 20) + kLine0 + "\n" + kLine1Of20 + "\n");

    const std::string seventeen = HexDump(data, 17, -1, -1);
    // Skips the header and one 72-character line plus its newline, which leaves the second line
    // holding byte 16 alone.
    EXPECT_EQ(seventeen.substr(Header(data, 17).size() + 73), HexDumpLine(data, 17, 16) + "\n");
}

TEST(OrvStringsTest, HexDumpShortensToHeadAndTail)
{
    const std::vector<unsigned char> bytes = Sequence(100);
    const unsigned char* data = bytes.data();
    // line(i) is the i-th line of the 100 bytes. Six full lines plus one line of four bytes make
    // seven.
    const auto line = [&](int i) { return HexDumpLine(data, 100, 16 * i) + "\n"; };
    std::string all = Header(data, 100);
    for (int i = 0; i < 7; ++i)
        all += line(i);

    EXPECT_EQ(HexDump(data, 100, 2, 2), Header(data, 100) + line(0) + line(1) + "...\n" + line(5) + line(6));
    // 4 + 3 covers all seven lines, so no "..." appears.
    EXPECT_EQ(HexDump(data, 100, 4, 3), all);
    EXPECT_EQ(HexDump(data, 100, 0, 0), Header(data, 100) + "...\n");
    // Counts beyond the data or below zero are clamped: nothing is read
    // outside the buffer.
    EXPECT_EQ(HexDump(data, 100, 1000, 0), all);
    EXPECT_EQ(HexDump(data, 100, -1, 1), Header(data, 100) + "...\n" + line(6));
    EXPECT_EQ(HexDump(data, 100, 1, -7), Header(data, 100) + line(0) + "...\n");
    EXPECT_EQ(HexDump(data, 100, 0, 1000), all);
}
} // namespace

// A translated pattern is never a printf format: whatever conversions it holds, it
// gives a text.
TEST(OrvStringsTest, SubstituteTextFillsInTheArgumentsAndNothingElse)
{
    // Only "%s" is filled in, in order, and "%%" becomes "%". Other conversions, an "%s" without
    // an argument and a trailing "%" are copied unchanged. An argument's text is inserted as it
    // is, and a null pattern gives an empty text.
    const struct
    {
        const char* pattern;
        std::vector<std::string> arguments;
        std::string text;
    } cases[] = {
        {"File <%s> could not be saved.", {"a.ini"}, "File <a.ini> could not be saved."},
        {"%s does not offer %s; runs with %s.",
         {"M95010", "mode 2", "mode 0"},
         "M95010 does not offer mode 2; runs with mode 0."},
        {"one too many: %s %s", {"x"}, "one too many: x %s"},
        {"%n%d%x%p%*s%.99999s", {"x"}, "%n%d%x%p%*s%.99999s"},
        {"100%% %s%%", {"sure"}, "100% sure%"},
        {"%s", {"%s%n"}, "%s%n"},
        {"trailing %", {}, "trailing %"},
        {nullptr, {"x"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, SubstituteText(c.pattern, c.arguments)) << (c.pattern ? c.pattern : "null");
}

TEST(OrvStringsTest, SameFormatConversionsComparesConversionsInOrder)
{
    // The texts between the conversions may differ freely, and flags, width and precision count as
    // part of a conversion. An extra, missing, reordered or different conversion gives false, and
    // so does "100%%" against "100%". A null original matches an empty translation.
    const struct
    {
        const char* original;
        const char* translation;
        bool same;
    } cases[] = {
        {"Unable to create directory:\n\n%s.", "Verzeichnis nicht anlegbar:\n\n%s.", true},
        {"%d of %s, 100%%", "%d von %s, 100 %%", true},
        {"%-8.3ld %*s", "%-8.3ld x %*s", true},
        {"no conversion", "keine", true},
        {nullptr, "", true},
        {"%s", "%s %s", false},
        {"%s", "%n", false},
        {"%s and %d", "%d und %s", false},
        {"%s", "", false},
        {"100%%", "100%", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.same, SameFormatConversions(c.original, c.translation))
            << (c.original ? c.original : "null") << " / " << c.translation;
}

TEST(OrvStringsTest, SizeTextUsesKbyteForWholeKilobytesOnly)
{
    // Only multiples of 1024, including 0, are shown in kbyte. 0xFFFFFC00 is 4294966272, which
    // divided by 1024 gives 4194303.
    const struct
    {
        long long size;
        const char* text;
    } cases[] = {
        {0, "0 kbyte"},
        {512, "512 byte"},
        {1000, "1000 byte"},
        {1023, "1023 byte"},
        {1024, "1 kbyte"},
        {1536, "1536 byte"},
        {2048, "2 kbyte"},
        {1048576, "1024 kbyte"},
        {0xFFFFFC00u, "4194303 kbyte"}, // above 2 GiB still positive
        {0xFFFFFFFFu, "4294967295 byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.size), c.text) << c.size;
}

TEST(OrvStringsTest, WrapLinesBreaksLongLinesAtTheirLastBlankWithinTheWidth)
{
    // At width 10, "one two three" would be 13 characters, so the break falls after "two", while
    // "three four" fills exactly 10. Existing line breaks stay, and each line is wrapped on its
    // own. A word longer than the width is left whole.
    const struct
    {
        const char* text;
        const char* wrapped;
    } cases[] = {
        {"", ""},
        {"short line", "short line"},
        {"exactly ten", "exactly\nten"},
        {"one two three four", "one two\nthree four"},
        {"kept\nas it is", "kept\nas it is"},
        {"first line is long\nsecond", "first line\nis long\nsecond"},
        {"averyveryverylongword and more", "averyveryverylongword\nand more"},
        {"averyveryverylongword\nnext one", "averyveryverylongword\nnext one"},
        {"a  b", "a  b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapLines(c.text, 10), c.wrapped) << c.text;
}
