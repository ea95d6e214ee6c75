/*
 * Tests that CHexDumpText, filled piece by piece, writes the same text as the static Dump for
 * dense images and short gaps. The tests also check that long runs without data shrink to one
 * range line, that empty images and the top of the 32-bit space work, that the text stops with a
 * named line at a length limit, and that lines already written can be found. WholeDump calls
 * Append until it returns zero and checks GetTextLength against the text so far after each piece.
 * Lines splits that text at line feeds. The HexDump tests fix the static line format: line
 * lengths, "--" for absent bytes, clamping of the range and the character column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CHexDumpText.h"
#include "HexTestSupport.h"

namespace
{
// The whole dump text, appended in pieces of at most piece lines.
std::string WholeDump(CHexDumpText& dump, int64_t piece)
{
    std::string text;
    // Append is called until it returns zero, and after every piece the text built so far must be
    // as long as the dump reports.
    while (dump.Append(text, piece) > 0)
        EXPECT_EQ(static_cast<int64_t>(text.size()), dump.GetTextLength());
    // Once Append has returned zero, the dump must report itself complete.
    EXPECT_TRUE(dump.IsComplete());
    return text;
}

// Each returned line lacks its line feed; any text after the last line feed is not returned.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Byte i holds i * 7 cut to eight bits, so index 40 gives 280, stored as 0x18.
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

TEST(HexDumpText, DenseImagesAndShortGapsGiveTheModelsDumpInAnyPieces)
{
    CHexfile image;
    const std::vector<uint8_t> bytes = Counting(1000);
    image.AddBlock(0x10, bytes.data(), 1000);
    // A gap of exactly the longest run still written line by line (at 8 bytes per line).
    image.AddBlock(0x10 + 1000 + 8 * CHexDumpText::kMaxGapLines, bytes.data(), 20);
    // Overlapping blocks: the later one wins, as in the model's dump.
    image.AddBlock(0x20, bytes.data() + 500, 3);
    // Moving the min address to 0x10 makes the incremental dump start where the model's Dump(...,
    // 0x10, ...) starts.
    image.SetMinAddress(0x10);
    // Each width is tried with pieces of 1 and 7 lines and with 1 << 20, which takes the whole
    // dump in one call.
    for (int bytesPerLine : {8, 16, 32})
        for (int64_t piece : {1, 7, 1 << 20})
        {
            CHexDumpText dump(image, bytesPerLine);
            EXPECT_EQ(WholeDump(dump, piece), CHexDumpText::Dump(image, bytesPerLine, 0x10, image.GetMaxAddress()))
                << bytesPerLine << " bytes per line in pieces of " << piece;
            // The last address covered must reach the image's max address.
            EXPECT_EQ(dump.GetLastAddress(), image.GetMaxAddress());
        }
}

TEST(HexDumpText, LongRunsWithoutDataBecomeOneLineNamingTheRange)
{
    CHexfile sparse;
    // One byte at 0 and two at 0x80000000 leave 0x10 to 0x7FFFFFFF empty, so the dump is one data
    // line, one range line and one data line.
    sparse.AddBlock(0, Bytes({0x41}).data(), 1);
    sparse.AddBlock(0x80000000, Bytes({0x42, 0x43}).data(), 2);
    CHexDumpText dump(sparse, 16);
    const std::vector<std::string> lines = Lines(WholeDump(dump, 2));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\n", CHexDumpText::Dump(sparse, 16, 0, 15));
    EXPECT_EQ(lines[1], "00000010 - 7FFFFFFF  -- no data --");
    EXPECT_EQ(lines[2] + "\n", CHexDumpText::Dump(sparse, 16, 0x80000000, 0x80000001));

    // Image from the optimiser: min address 0, data far above it and a gap
    // just too long to write line by line.
    CHexfile optimised;
    optimised.AddBlock(0x10000, Bytes({1, 2}).data(), 2);
    // The first block ends in the line at 0x10000; the next line is 0x10010, and 0x10120 - 0x10010
    // = 0x110 = 272 bytes, or 17 lines of 16.
    optimised.AddBlock(0x10120, Bytes({3}).data(), 1); // 17 empty lines after the first block
    CHexDumpText gaps(optimised, 16);
    const std::vector<std::string> gapLines = Lines(WholeDump(gaps, 1000));
    ASSERT_EQ(gapLines.size(), 4u);
    // With min address 0, the space below the first block also becomes a range line.
    EXPECT_EQ(gapLines[0], "00000000 - 0000FFFF  -- no data --");
    EXPECT_EQ(gapLines[1].substr(0, 16), "00010000  01 02 ");
    EXPECT_EQ(gapLines[2], "00010010 - 0001011F  -- no data --");
    EXPECT_EQ(gapLines[3].substr(0, 12), "00010120  03");
}

TEST(HexDumpText, EdgesOfTheAddressSpace)
{
    // No block at all: one line of "--".
    CHexfile empty;
    CHexDumpText emptyDump(empty, 16);
    // With no block, the incremental dump must equal the model's one line for address 0.
    EXPECT_EQ(WholeDump(emptyDump, 10), CHexDumpText::Dump(empty, 16, 0, 0));

    // 16 bytes at the top with 32 bytes per line: one line, no wrap to address 0.
    CHexfile top;
    top.AddBlock(0xFFFFFFF0, Counting(16).data(), 16);
    top.SetMinAddress(0xFFFFFFF0);
    CHexDumpText topDump(top, 32);
    EXPECT_EQ(WholeDump(topDump, 1), CHexDumpText::Dump(top, 32, 0xFFFFFFF0, 0xFFFFFFFF));
    EXPECT_EQ(topDump.GetLastAddress(), 0xFFFFFFFF);

    // The same block with min address 0: the whole space before it is one line.
    top.SetMinAddress(0);
    // At 8 bytes per line, the 16 top bytes fill two data lines after the single range line, which
    // gives three lines.
    CHexDumpText fromZero(top, 8);
    const std::vector<std::string> lines = Lines(WholeDump(fromZero, 1000));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "00000000 - FFFFFFEF  -- no data --");
}

TEST(HexDumpText, StopsWithANamedLineAtTheLengthLimit)
{
    CHexfile image;
    image.AddBlock(0, Counting(1600).data(), 1600);
    const int lineLength = CHexDumpText::GetDumpLineLength(16);
    // The limit leaves room for ten full lines plus 5 characters, too few for an eleventh data
    // line, so the eleventh line names the rest.
    CHexDumpText dump(image, 16, 10 * lineLength + 5);
    const std::string text = WholeDump(dump, 3);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(text.substr(0, 10 * lineLength), CHexDumpText::Dump(image, 16, 0, 159));
    // Ten lines of 16 bytes end at 0x9F, and 1600 bytes end at 0x63F, so the named range is 0xA0
    // to 0x63F.
    EXPECT_EQ(lines[10], "000000A0 - 0000063F  -- not shown, the dump would be too long --");
    // The last address still reaches the max address, although those bytes are not shown.
    EXPECT_EQ(dump.GetLastAddress(), image.GetMaxAddress());
}

TEST(HexDumpText, FindsTheLinesAlreadyWritten)
{
    CHexfile image;
    image.AddBlock(0x100, Counting(64).data(), 64);
    image.AddBlock(0x10000, Counting(64).data(), 64);
    image.SetMinAddress(0x100);
    CHexDumpText dump(image, 16);
    std::string text;
    // Three lines are written, for 0x100, 0x110 and 0x120. An address inside the third line finds
    // its start, and 0x130 does not exist yet.
    dump.Append(text, 3);
    int64_t position = -1;
    int64_t lineAddress = -1;
    ASSERT_TRUE(dump.FindLine(0x125, position, lineAddress));
    EXPECT_EQ(text.substr(static_cast<size_t>(position), 9), "00000120 ");
    EXPECT_EQ(lineAddress, 0x120);
    EXPECT_FALSE(dump.FindLine(0x130, position, lineAddress)) << "not written yet";
    dump.Append(text, 100);
    ASSERT_TRUE(dump.FindLine(0x1003F, position, lineAddress));
    EXPECT_EQ(text.substr(static_cast<size_t>(position), 9), "00010030 ");
    // After the rest is written, 0x140 to 0xFFFF is one range line, so an address in it has no
    // line of its own. 0xFF lies below the min address and 0x10040 lies past the max address.
    EXPECT_FALSE(dump.FindLine(0x2000, position, lineAddress)) << "inside the named range";
    EXPECT_FALSE(dump.FindLine(0xFF, position, lineAddress));
    EXPECT_FALSE(dump.FindLine(0x10040, position, lineAddress));
}
TEST(HexDump, LinesOfEightSixteenAndThirtyTwoBytes)
{
    // Each length is 10 address characters, 3 per byte, 1 per further group of eight, 1 character
    // per byte and a line feed. For 16 bytes that is 10 + 48 + 1 + 16 + 1 = 76.
    EXPECT_EQ(CHexDumpText::GetDumpLineLength(8), 43);
    EXPECT_EQ(CHexDumpText::GetDumpLineLength(16), 76);
    EXPECT_EQ(CHexDumpText::GetDumpLineLength(32), 142);

    CHexfile image;
    image.AddBlock(0, Bytes({0x41, 0x42}).data(), 2);
    // The byte at 0x1F shows only in the 32-byte line, as 43 and as C at the end of the character
    // column.
    image.AddBlock(0x1F, Bytes({0x43}).data(), 1);
    const std::string line16 = "00000000  41 42 -- -- -- -- -- --  -- -- -- -- -- -- -- -- AB              \n";
    ASSERT_EQ(line16.size(), 76u);
    EXPECT_EQ(CHexDumpText::Dump(image, 16, 0, 15), line16);

    EXPECT_EQ(CHexDumpText::Dump(image, 8, 0, 7), "00000000  41 42 -- -- -- -- -- -- AB      \n");
    const std::string line32 = CHexDumpText::Dump(image, 32, 0, 31);
    EXPECT_EQ(line32, "00000000  41 42 -- -- -- -- -- --  -- -- -- -- -- -- -- --  -- -- -- -- -- -- -- --  "
                      "-- -- -- -- -- -- -- 43 AB                             C\n");
    EXPECT_EQ(line32.size(), 142u);

    // The buffer form writes the same text and a NUL.
    std::vector<char> buffer(2 * 76 + 1, 'x');
    // The buffer is pre-filled with 'x', so reading it as a C string proves that a NUL follows the
    // two 76-character lines.
    CHexDumpText::Dump(buffer.data(), image, 16, 0, 31);
    EXPECT_EQ(std::string(buffer.data()), CHexDumpText::Dump(image, 16, 0, 31));
    EXPECT_EQ(std::string(buffer.data()).size(), 2 * 76u);
}

TEST(HexDump, RangesAreClampedAndShortLinesPadded)
{
    std::vector<uint8_t> twenty(20);
    for (int i = 0; i < 20; ++i)
        twenty[i] = static_cast<uint8_t>(0x30 + i);
    CHexfile image;
    image.AddBlock(0x1000, twenty.data(), 20);
    // The end 0x7FFFFFFF is cut to the max address 0x1013. The second line then holds four bytes,
    // and both columns are padded with blanks.
    const std::string dump = CHexDumpText::Dump(image, 16, 0x1000, 0x7FFFFFFF);
    EXPECT_EQ(dump, "00001000  30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F 0123456789:;<=>?\n"
                    "00001010  40 41 42 43                                      @ABC            \n");

    // Addresses without data show as "--" in the hex column and as blanks in the character column.
    EXPECT_EQ(CHexDumpText::Dump(image, 8, 0x10, 0x17), "00000010  -- -- -- -- -- -- -- --         \n")
        << "no block in the range";
    // A range wholly above the image ends up at its max address, 0x1013, whose byte 0x30 + 19 =
    // 0x43 shows as C.
    EXPECT_EQ(CHexDumpText::Dump(image, 8, 0x2000, 0x3000), "00001013  43                      C       \n")
        << "both ends clamp to the max address";
}

TEST(HexDump, CharacterColumn)
{
    CHexfile image;
    image.AddBlock(0, Bytes({0x7F, 0x80, 0x0A, 0x20, 0x7E, 0x00, 0xFF, 0x61}).data(), 8);
    // Only 0x20 to 0x7E appear as themselves; 0x7F, 0x80, 0x0A, 0x00 and 0xFF show as dots.
    EXPECT_EQ(CHexDumpText::Dump(image, 8, 0, 7), "00000000  7F 80 0A 20 7E 00 FF 61 ... ~..a\n");
}

} // namespace
