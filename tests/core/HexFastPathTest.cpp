// The vector and buffer paths of hex-file reading and writing give what the plain
// byte-by-byte reading of the text gives, at every position and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "CHexByteMap.h"
#include "CHexLineReader.h"
#include "CHexOutput.h"
#include "COrvFile.h"
#include "HexDigits.h"
#include "HexFormats.h"
#include "HexTestSupport.h"

namespace
{
// The lengths cross the sixteen- and eight-byte steps and the byte-by-byte rest.
constexpr uint32_t MaxRun = 40;
} // namespace

TEST(HexDigits, DecodeReadsEveryPairAsTheTableDoesAtEveryPosition)
{
    std::string text;
    for (int pair = 0; pair < 0x10000; ++pair)
    {
        text += static_cast<char>(pair >> 8);
        text += static_cast<char>(pair & 0xFF);
    }
    std::vector<uint8_t> bytes(MaxRun);
    for (uint32_t count = 1; count <= MaxRun; ++count)
    {
        for (size_t start = 0; start + 2 * count <= text.size(); start += 2 * count)
        {
            const uint32_t sum = HexDigits::Decode(text.data() + start, count, bytes.data());
            uint32_t expectedSum = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint8_t expected = HexDigits::PairValue(text.data() + start + 2 * i);
                ASSERT_EQ(bytes[i], expected) << "count " << count << " at " << start + 2 * i;
                expectedSum += expected;
            }
            ASSERT_EQ(sum, expectedSum) << "count " << count << " at " << start;
        }
    }
}

TEST(HexDigits, EncodeWritesEveryByteAsTheTableDoesAtEveryPosition)
{
    std::vector<uint8_t> bytes;
    for (uint32_t round = 0; round < MaxRun; ++round)
    {
        for (uint32_t value = 0; value < 256; ++value)
            bytes.push_back(static_cast<uint8_t>(value + round));
    }
    std::string text(2 * MaxRun, '\0');
    for (uint32_t count = 1; count <= MaxRun; ++count)
    {
        for (size_t start = 0; start + count <= bytes.size(); start += count)
        {
            uint32_t sum = 5;
            const char* end = HexDigits::Encode(text.data(), bytes.data() + start, count, sum);
            ASSERT_EQ(end, text.data() + 2 * count);
            uint32_t expectedSum = 5;
            for (uint32_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(text.substr(2 * i, 2), std::string(HexDigits::Pairs.text + 2 * bytes[start + i], 2))
                    << "count " << count << " at " << start + i;
                expectedSum += bytes[start + i];
            }
            ASSERT_EQ(sum, expectedSum);
        }
    }
}

// Line ends at every position of the vector step, and a last line without an end whose
// buffer still holds the line feeds of an earlier fill.
TEST(HexLineReader, LineEndsAtEveryPositionOfTheStep)
{
    const char* const ends[] = {"\n", "\r", "\r\n"};
    std::string content;
    std::vector<std::pair<std::string, bool>> expected;
    for (size_t length = 0; length <= MaxRun; ++length)
    {
        for (const char* end : ends)
        {
            const std::string line(length, static_cast<char>('a' + length % 26));
            content += line + end;
            expected.emplace_back(line, true);
        }
    }
    while (content.size() < CHexLineReader::BufferSize)
    {
        content += "x\n";
        expected.emplace_back("x", true);
    }
    content += "tail";
    expected.emplace_back("tail", false);

    ScratchDirectory dir;
    const std::string path = dir.Write("lines", content);
    COrvFile file;
    ASSERT_TRUE(file.Open(path.c_str(), COrvFile::modeRead));
    CHexLineReader reader(file, 1023);
    std::vector<std::pair<std::string, bool>> lines;
    std::string_view line;
    bool lineEnd = false;
    while (reader.Next(line, lineEnd))
        lines.emplace_back(line, lineEnd);
    EXPECT_EQ(lines, expected);
}

// Records in ascending order that run into a later run, the page budget and the limit
// are stored as any other records are.
TEST(HexByteMap, AscendingRecordsStopAtTheNextRunTheBudgetAndTheLimit)
{
    const auto record = [](uint8_t value) { return std::vector<uint8_t>(16, value); };
    using Expected = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;
    const auto contents = [](CHexByteMap& map)
    {
        CHexBlockList blocks;
        map.ToBlocks(blocks);
        Expected result;
        for (const auto& block : blocks)
            result.emplace_back(block->GetStart(),
                                std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetLength()));
        return result;
    };

    CHexByteMap overlapping;
    overlapping.SetBytes(0x1008, record(0xEE).data(), 16);
    overlapping.SetBytes(0x0FF0, record(1).data(), 16);
    overlapping.SetBytes(0x1000, record(2).data(), 16);
    std::vector<uint8_t> joined = record(1);
    const std::vector<uint8_t> second = record(2);
    joined.insert(joined.end(), second.begin(), second.end());
    joined.insert(joined.end(), 8, 0xEE);
    EXPECT_EQ(contents(overlapping), (Expected{{0x0FF0, joined}})) << "the later record wins over the run";

    CHexByteMap budget(1);
    for (uint32_t address = 0; address < CHexByteMap::PageSize; address += 16)
        budget.SetBytes(address, record(3).data(), 16);
    EXPECT_FALSE(budget.IsOverBudget());
    budget.SetBytes(CHexByteMap::PageSize, record(4).data(), 16);
    EXPECT_TRUE(budget.IsOverBudget());
    EXPECT_EQ(contents(budget), (Expected{{0, std::vector<uint8_t>(CHexByteMap::PageSize, 3)}}));

    CHexByteMap limited(CHexByteMap::PageBudget, 0x28);
    limited.SetBytes(0x00, record(5).data(), 16);
    limited.SetBytes(0x10, record(6).data(), 16);
    EXPECT_FALSE(limited.IsBeyondLimit());
    limited.SetBytes(0x20, record(7).data(), 16);
    EXPECT_TRUE(limited.IsBeyondLimit());
}

// A file is handed on in pieces that join to the whole; a cancel request stops the
// pieces at the next one.
TEST(HexOutput, PiecesJoinAndACancelStopsThem)
{
    CHexfile image;
    std::vector<uint8_t> bytes(3 * CHexOutput::BufferSize / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    image.AddBlock(0xFFF0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    for (int format : {CHexfile::formatIntel, CHexfile::formatSRecord, CHexfile::formatBinary})
    {
        ScratchDirectory dir;
        const std::string path = dir.File("image");
        ASSERT_EQ(image.Save(path.c_str(), format), CHexfile::resultOk);
        CHexfile loaded;
        ASSERT_EQ(loaded.Load(path.c_str(), format), CHexfile::resultOk);
        const int64_t start = format == CHexfile::formatBinary ? 0 : image.GetBlocks().front()->GetStart();
        EXPECT_EQ(BlockLayout(loaded), (std::vector<std::pair<int64_t, uint32_t>>{{start, bytes.size()}})) << format;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), loaded.GetBlocks().front()->GetData())) << format;

        std::atomic<bool> cancel{false};
        size_t pieces = 0;
        const ContentSink sink = [&](std::string_view)
        {
            ++pieces;
            cancel = true;
            return 0;
        };
        CHexOutput output(sink, &cancel);
        FindHexFormat(format)->createWriter()->WriteTo(image, output);
        EXPECT_EQ(output.Finish(), ECANCELED) << format;
        EXPECT_EQ(pieces, 1u) << format;
    }
}
