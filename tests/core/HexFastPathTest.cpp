// The vector and buffer paths of hex-file reading and writing give what the plain
// byte-by-byte reading of the text gives, at every position and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CHexByteMap.h"
#include "CHexInput.h"
#include "CHexLineReader.h"
#include "CHexOutput.h"
#include "CIntelHexReader.h"
#include "COrvFile.h"
#include "CSRecordReader.h"
#include "HexDigits.h"
#include "HexFormats.h"
#include "HexTestSupport.h"

namespace
{
// The lengths cross the sixteen- and eight-byte steps and the byte-by-byte rest.
constexpr uint32_t MaxRun = 40;

using MapContents = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;

MapContents Contents(CHexByteMap& map)
{
    CHexBlockList blocks;
    map.ToBlocks(blocks);
    MapContents result;
    for (const auto& block : blocks)
        result.emplace_back(block->GetStart(),
                            std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetLength()));
    return result;
}

// Every character of a text; characters that no record has between its digits.
std::string EveryCharacter()
{
    std::string text;
    for (int c = 0; c < 256; ++c)
        text += static_cast<char>(c);
    return text;
}

// Readers with their quick way and their line by line way at hand.
struct IntelReader : CIntelHexReader
{
    using CIntelHexReader::ParseLine;
    using CIntelHexReader::TakeRecord;
};
struct SRecordReader : CSRecordReader
{
    using CSRecordReader::ParseLine;
    using CSRecordReader::TakeRecord;
};

// head, the digits of bytes and count data bytes, and those of the checksum with which
// they all add up to total.
std::string RecordText(const std::string& head, std::vector<uint8_t> bytes, uint32_t count, uint8_t total)
{
    for (uint32_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 37 + 0xA5));
    uint32_t sum = 0;
    for (uint8_t byte : bytes)
        sum += byte;
    bytes.push_back(static_cast<uint8_t>(total - sum));
    std::string text = head;
    for (uint8_t byte : bytes)
        text.append(HexDigits::Pairs.text + 2 * byte, 2);
    return text;
}

// An Intel HEX data record of count bytes, lower-case digits where asked.
std::string IntelRecord(uint32_t count, bool lowerCase)
{
    std::string text = RecordText(":", {static_cast<uint8_t>(count), 0x12, 0xF0, 0x00}, count, 0x00);
    if (lowerCase)
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return std::tolower(c); });
    return text;
}

// An S1, S2 or S3 record of count data bytes.
std::string SRecord(int type, uint32_t count)
{
    const uint32_t addressBytes = type + 1;
    std::vector<uint8_t> head = {static_cast<uint8_t>(addressBytes + count + 1)};
    for (uint32_t i = 0; i < addressBytes; ++i)
        head.push_back(static_cast<uint8_t>(0xFE - i));
    return RecordText("S" + std::to_string(type), head, count, 0xFF);
}

// The quick way takes a record only where reading its line stores the same bytes with
// no complaint, and what it stored before it let go of one is stored again by the line.
template <typename Reader>
void ExpectQuickAsLine(Reader& reader, const std::string& text, bool taken)
{
    const std::string padded = text + std::string(CHexLineReader::Slack, '0');
    CHexByteMap quick;
    const size_t length = reader.TakeRecord(std::string_view(padded.data(), text.size()), quick);
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = std::string_view(text).substr(0, end);
    const bool lineEnd = end != std::string::npos;
    CHexByteMap read;
    CHexfile model;
    std::string error;
    const int code = reader.ParseLine(line, lineEnd, read, model, error);
    if (taken)
    {
        ASSERT_NE(length, 0u) << text;
    }
    if (length != 0)
    {
        EXPECT_EQ(code, CHexfile::resultOk) << text;
        const size_t ending = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        EXPECT_EQ(length, end + ending) << text;
    }
    else
        reader.ParseLine(line, lineEnd, quick, model, error);
    EXPECT_EQ(Contents(quick), Contents(read)) << text;
}

template <typename Reader>
void ExpectQuickAsLineForEveryChange(const std::string& record)
{
    Reader reader;
    for (const char* ending : {"\n", "\r\n"})
        ExpectQuickAsLine(reader, record + ending, true);
    for (const char* ending : {"", "\r", " \n", "\t\r\n", "\rx"})
        ExpectQuickAsLine(reader, record + ending, false);
    for (size_t position = 0; position < record.size(); ++position)
    {
        for (const char c : {'g', 'G', ' ', '\0', '\n', '\r', '/', ':', '@', '`', 'f', 'F', '0', '9'})
        {
            std::string changed = record;
            changed[position] = c;
            ExpectQuickAsLine(reader, changed + "\n", false);
        }
    }
    ExpectQuickAsLine(reader, record.substr(0, record.size() - 1) + "\n", false);
    ExpectQuickAsLine(reader, record + "0\n", false);
}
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

// The checked decoders give what the table gives and tell whether every character of
// theirs is a hex digit; the one for data writes no byte beyond its count.
TEST(HexDigits, CheckedDecodersTellEveryCharacterThatIsNoDigit)
{
    const std::string characters = EveryCharacter();
    const auto isDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (uint32_t count = 1; count <= MaxRun; ++count)
    {
        for (size_t at = 0; at < characters.size(); ++at)
        {
            // Sound digits with one character of every kind at every position.
            std::string text(2 * count + CHexLineReader::Slack, '7');
            for (size_t i = 0; i < 2 * count; ++i)
                text[i] = "0123456789abcdefABCDEF"[(i + at) % 22];
            const size_t position = at % (2 * count);
            text[position] = characters[at];
            const bool sound = isDigit(characters[at]);
            std::vector<uint8_t> bytes(count + 1, 0x5A);
            uint32_t sum = 0;
            ASSERT_EQ(HexDigits::DecodeSound(text.data(), count, bytes.data(), sum), sound)
                << "count " << count << " character " << at << " at " << position;
            EXPECT_EQ(bytes[count], 0x5A) << "count " << count;
            if (count <= 8)
            {
                uint64_t few = 0;
                uint32_t fewSum = 0;
                ASSERT_EQ(HexDigits::DecodeFew(text.data(), count, few, fewSum), sound) << "count " << count;
                if (sound)
                {
                    EXPECT_EQ(fewSum, sum);
                }
                for (uint32_t i = 0; sound && i < count; ++i)
                    EXPECT_EQ(few >> 8 * i & 0xFF, HexDigits::PairValue(text.data() + 2 * i));
            }
            if (!sound)
                continue;
            uint32_t expectedSum = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                ASSERT_EQ(bytes[i], HexDigits::PairValue(text.data() + 2 * i)) << "count " << count;
                expectedSum += bytes[i];
            }
            EXPECT_EQ(sum, expectedSum);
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

TEST(HexTextReader, TheQuickWayTakesASoundRecordAsItsLineDoes)
{
    for (uint32_t count : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 32u, 33u, 255u})
    {
        ExpectQuickAsLineForEveryChange<IntelReader>(IntelRecord(count, false));
        ExpectQuickAsLineForEveryChange<IntelReader>(IntelRecord(count, true));
    }
    for (int type : {1, 2, 3})
    {
        for (uint32_t count : {0u, 1u, 16u, 17u, 250u})
            ExpectQuickAsLineForEveryChange<SRecordReader>(SRecord(type, count));
    }
    // Records the quick way leaves to their lines: other types and short counts.
    IntelReader intel;
    for (const char* record : {":00000001FF", ":020000040001F9", ":0400000500000000F7"})
        ExpectQuickAsLine(intel, std::string(record) + "\n", false);
    SRecordReader sRecord;
    for (const char* record : {"S00600004844521B", "S5030001FB", "S9030000FC", "S1021234B7", "S70500000000FA"})
        ExpectQuickAsLine(sRecord, std::string(record) + "\n", false);
}

// A file of records read ahead, in several buffers, with line ends of both kinds,
// comments, blank lines and a bad checksum among them: every byte arrives and the
// bad line decides the result.
TEST(HexTextReader, RecordsAcrossBuffersMixWithLinesOfEveryKind)
{
    std::vector<uint8_t> bytes(3 * CHexLineReader::BufferSize / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
    CHexfile image;
    image.AddBlock(0x7FF0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::string written;
    ASSERT_TRUE(FindHexFormat(CHexfile::formatIntel)->createWriter()->Write(image, written));
    std::string content;
    size_t line = 0;
    std::string badLine;
    for (size_t start = 0; start < written.size(); ++line)
    {
        const size_t end = written.find('\n', start);
        std::string record = written.substr(start, end - start);
        start = end + 1;
        if (line == 20000)
        {
            record.back() = record.back() == '0' ? '1' : '0';
            badLine = record;
        }
        content += record + (line % 3 == 0 ? "\r\n" : "\n");
        if (line % 1000 == 0)
            content += "; comment\n\n";
    }
    ASSERT_FALSE(badLine.empty());
    ScratchDirectory dir;
    const std::string path = dir.Write("mixed.hex", content);
    CHexfile loaded;
    ASSERT_EQ(loaded.Load(path.c_str(), CHexfile::formatIntel), CHexfile::resultChecksum);
    EXPECT_NE(loaded.GetErrorText().find(badLine), std::string::npos);
    EXPECT_EQ(ImageBytes(loaded), ImageBytes(image));
}

// A file longer than a buffer is read ahead; a cancel request ends it within the
// buffers already read.
TEST(HexLineReader, ACancelEndsReadingAhead)
{
    std::string content;
    while (content.size() < 4 * CHexLineReader::BufferSize)
        content += "x\n";
    ScratchDirectory dir;
    const std::string path = dir.Write("lines", content);
    COrvFile file;
    ASSERT_TRUE(file.Open(path.c_str(), COrvFile::modeRead));
    std::atomic<bool> cancel{false};
    CHexLineReader reader(CHexInput(file.GetHandle(), &cancel), 1023);
    std::string_view line;
    bool lineEnd = false;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(reader.Next(line, lineEnd));
    cancel = true;
    size_t after = 0;
    while (reader.Next(line, lineEnd))
        ++after;
    EXPECT_LT(after, CHexLineReader::BufferSize);
    EXPECT_TRUE(reader.Cancelled());
    EXPECT_FALSE(reader.Failed());
}

// Records in ascending order that run into a later run, the page budget and the limit
// are stored as any other records are.
TEST(HexByteMap, AscendingRecordsStopAtTheNextRunTheBudgetAndTheLimit)
{
    const auto record = [](uint8_t value) { return std::vector<uint8_t>(16, value); };
    using Expected = MapContents;
    const auto contents = Contents;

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

// Pieces are written while the next one is formatted: the first failure of the sink,
// or what it throws, ends them.
TEST(HexOutput, AFailingSinkEndsThePieces)
{
    CHexfile image;
    const std::vector<uint8_t> bytes(4 * CHexOutput::BufferSize, 0x3C);
    image.AddBlock(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    const std::unique_ptr<CHexWriter> writer = FindHexFormat(CHexfile::formatSRecord)->createWriter();

    size_t pieces = 0;
    const ContentSink failing = [&](std::string_view)
    {
        ++pieces;
        return pieces == 3 ? ENOSPC : 0;
    };
    CHexOutput output(failing);
    writer->WriteTo(image, output);
    EXPECT_EQ(output.Finish(), ENOSPC);
    EXPECT_EQ(pieces, 3u);

    const ContentSink throwing = [](std::string_view) -> int { throw std::bad_alloc(); };
    CHexOutput thrown(throwing);
    EXPECT_THROW(
        {
            writer->WriteTo(image, thrown);
            thrown.Finish();
        },
        std::bad_alloc);
}
