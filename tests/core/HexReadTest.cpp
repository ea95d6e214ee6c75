#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "CHexByteMap.h"
#include "CHexDumpText.h"
#include "CHexLineReader.h"
#include "ChildProcess.h"
#include "COrvFile.h"
#include "HexFormats.h"
#include "HexTestSupport.h"

namespace
{
const char* const DataLine = ":10010000214601360121470136007EFE09D2190140";
const std::vector<uint8_t> DataBytes =
    Bytes({0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01, 0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2, 0x19, 0x01});

// ASCII text as UTF-16 in the byte order given, without a byte order mark.
std::string Utf16(const std::string& text, bool littleEndian)
{
    std::string units;
    for (const char c : text)
        units += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return units;
}

class HexRead : public ::testing::Test
{
protected:
    int Load(const std::string& content, int format = CHexfile::formatUndefined)
    {
        m_sPath = m_oDir.Write("in.hex", content);
        return m_oImage.Load(m_sPath.c_str(), format);
    }

    std::map<int64_t, uint8_t> BytesAt(int64_t start, const std::vector<uint8_t>& bytes)
    {
        std::map<int64_t, uint8_t> expected;
        for (size_t i = 0; i < bytes.size(); ++i)
            expected[start + static_cast<int64_t>(i)] = bytes[i];
        return expected;
    }

    ScratchDirectory m_oDir;
    CHexfile m_oImage;
    std::string m_sPath;
};
} // namespace

TEST_F(HexRead, IntelDataRecordLoads)
{
    ASSERT_EQ(Load(std::string(DataLine) + "\n:00000001FF\n"), CHexfile::resultOk);
    EXPECT_EQ(m_oImage.GetFormat(), CHexfile::formatIntel);
    EXPECT_EQ(BlockLayout(m_oImage), (std::vector<std::pair<int64_t, uint32_t>>{{0x100, 16}}));
    EXPECT_EQ(ImageBytes(m_oImage), BytesAt(0x100, DataBytes));
    EXPECT_EQ(m_oImage.GetMinAddress(), 0);
    EXPECT_EQ(m_oImage.GetMaxAddress(), 0x10F);
    EXPECT_EQ(m_oImage.GetFileName(), m_sPath);
    EXPECT_EQ(m_oImage.GetErrorText(), "");
}

TEST_F(HexRead, AddressRecordsSetTheBaseAndTheMinAddress)
{
    ASSERT_EQ(Load(":020000040001F9\n:10000000214601360121470136007EFE09D2190141\n"), CHexfile::resultOk);
    EXPECT_EQ(ImageBytes(m_oImage), BytesAt(0x10000, DataBytes));
    EXPECT_EQ(m_oImage.GetMinAddress(), 0x10000);
    EXPECT_EQ(m_oImage.GetMaxAddress(), 0x1000F);

    // Segment base 0x1000 * 16; the lowest base of the file is the min address.
    CHexfile second;
    const std::string path = m_oDir.Write("seg.hex", ":020000021000EC\n:020010000102EB\n:020000040000FA\n");
    ASSERT_EQ(second.Load(path.c_str(), CHexfile::formatIntel), CHexfile::resultOk);
    EXPECT_EQ(ImageBytes(second), BytesAt(0x10010, Bytes({1, 2})));
    EXPECT_EQ(second.GetMinAddress(), 0);
    EXPECT_EQ(second.GetMaxAddress(), 0x10011);
}

TEST_F(HexRead, ChecksumErrorKeepsTheBytesAndExplains)
{
    const std::string line = ":10010000214601360121470136007EFE09D2190141";
    ASSERT_EQ(Load(line + "\n:00000001FF\n"), CHexfile::resultChecksum);
    EXPECT_EQ(ImageBytes(m_oImage), BytesAt(0x100, DataBytes));
    EXPECT_EQ(m_oImage.GetErrorText(),
              "File <" + m_sPath + ">: checksum error.\n\nInvalid checksum in data line: " + line + ".\n");
}

TEST_F(HexRead, UnsupportedRecordTypeIsRefused)
{
    ASSERT_EQ(Load(":00000006FA\n"), CHexfile::resultRecordType);
    EXPECT_EQ(m_oImage.GetErrorText(),
              "File <" + m_sPath + ">: could not be opened.\n\nInvalid record type in data line: :00000006FA.");
}

// Two records joined on one line: the second would be lost without a word.
TEST_F(HexRead, TextAfterTheChecksumIsAMalformedLine)
{
    const std::string joined = ":0400000001020304F2:0400100011121314A2";
    for (const std::string& text : std::vector<std::string>{joined + "\n", joined + "\r", ":0400000001020304F2 x\n"})
    {
        CHexfile image;
        const std::string path = m_oDir.Write("joined.hex", text);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultFormat) << text;
        EXPECT_TRUE(image.GetBlocks().empty()) << "a malformed line stores nothing";
        EXPECT_NE(image.GetReportText().find("Invalid format in data line: :0400000001020304F2"), std::string::npos)
            << image.GetReportText();
    }
    // Blanks after the checksum are no text.
    EXPECT_EQ(Load(":0400000001020304F2 \t\n"), CHexfile::resultOk);
}

// Lone carriage returns end lines whatever the size of the file.
TEST_F(HexRead, LinesEndedByCarriageReturnsAlone)
{
    std::string text;
    std::map<int64_t, uint8_t> expected;
    for (int record = 0; record < 100; ++record)
    {
        char line[32];
        const unsigned address = static_cast<unsigned>(record) * 16;
        std::snprintf(line, sizeof line, ":01%04X00%02X%02X\r", address, record,
                      (0x100 - ((1 + (address >> 8) + (address & 0xFF) + record) & 0xFF)) & 0xFF);
        text += line;
        expected[address] = static_cast<uint8_t>(record);
    }
    ASSERT_EQ(Load(text + ":00000001FF\r"), CHexfile::resultOk) << m_oImage.GetErrorText();
    EXPECT_EQ(ImageBytes(m_oImage), expected);
}

TEST_F(HexRead, IntelLinesThatAreAcceptedAsWellAsData)
{
    // Start address records (objcopy writes 03), the end record followed by
    // more data, comments, blank lines, lower-case digits and CR LF ends.
    const std::string text = ":040000031000800069\r\n"
                             ":0400000500000100F6\n"
                             ":00000001FF\n"
                             "; a comment\n"
                             "\n"
                             "  \t\n" +
                             std::string(DataLine) + "\r\n" + ":01002000a13e";
    ASSERT_EQ(Load(text), CHexfile::resultOk) << m_oImage.GetErrorText();
    auto expected = BytesAt(0x100, DataBytes);
    expected[0x20] = 0xA1;
    EXPECT_EQ(ImageBytes(m_oImage), expected);
    EXPECT_EQ(BlockLayout(m_oImage), (std::vector<std::pair<int64_t, uint32_t>>{{0x20, 1}, {0x100, 16}}));
}

TEST_F(HexRead, LaterRecordsWinAndOrderDoesNotMatter)
{
    ASSERT_EQ(Load(":01002000A13E\n:01001000B13E\n:01001000B23D\n"), CHexfile::resultOk);
    EXPECT_EQ(ImageBytes(m_oImage), (std::map<int64_t, uint8_t>{{0x10, 0xB2}, {0x20, 0xA1}}));
    EXPECT_EQ(BlockLayout(m_oImage), (std::vector<std::pair<int64_t, uint32_t>>{{0x10, 1}, {0x20, 1}}));
}

TEST_F(HexRead, IntelAddressesWrapAt4GiB)
{
    ASSERT_EQ(Load(":02000004FFFFFC\n:02FFFF00AABB9B\n"), CHexfile::resultOk);
    EXPECT_EQ(ImageBytes(m_oImage), (std::map<int64_t, uint8_t>{{0x0, 0xBB}, {0xFFFFFFFF, 0xAA}}));
    EXPECT_EQ(m_oImage.GetMaxAddress(), 0xFFFFFFFF);
}

TEST_F(HexRead, SRecordsLoad)
{
    ASSERT_EQ(Load("S00600004844521B\nS10500001234B4\nS20701234501020389\nS3080123456701020321\n"
                   "S5030003F9\nS9030000FC\n"),
              CHexfile::resultOk)
        << m_oImage.GetErrorText();
    EXPECT_EQ(m_oImage.GetFormat(), CHexfile::formatSRecord);
    EXPECT_EQ(ImageBytes(m_oImage), (std::map<int64_t, uint8_t>{{0x0, 0x12},
                                                                {0x1, 0x34},
                                                                {0x12345, 1},
                                                                {0x12346, 2},
                                                                {0x12347, 3},
                                                                {0x1234567, 1},
                                                                {0x1234568, 2},
                                                                {0x1234569, 3}}));
    EXPECT_EQ(m_oImage.GetMinAddress(), 0);
    EXPECT_EQ(m_oImage.GetMaxAddress(), 0x1234569);

    CHexfile high;
    const std::string path = m_oDir.Write("high.s19", "S104001005E6\n");
    ASSERT_EQ(high.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk);
    EXPECT_EQ(high.GetMinAddress(), 0x10) << "S-record images take min and max from their blocks";
    EXPECT_EQ(high.GetMaxAddress(), 0x10);
}

TEST_F(HexRead, SRecordChecksumErrorKeepsTheBytes)
{
    ASSERT_EQ(Load("S10500001234FF"), CHexfile::resultChecksum);
    EXPECT_EQ(ImageBytes(m_oImage), (std::map<int64_t, uint8_t>{{0x0, 0x12}, {0x1, 0x34}}));
    EXPECT_EQ(m_oImage.GetErrorText(),
              "File <" + m_sPath + ">: checksum error.\n\nInvalid checksum in data line: S10500001234FF\n")
        << "a last line without a line feed has no '.'";
}

TEST_F(HexRead, BadLinesGiveTheirCodeAndTheLastOneCounts)
{
    struct Case
    {
        const char* text;
        int format;
        int result;
        const char* errorLine;
    };
    const Case cases[] = {
        // Fields that would reach past the end of the line.
        {":00000001F\n", CHexfile::formatIntel, CHexfile::resultFormat, "Invalid format in data line: :00000001F."},
        {":10010000214601360121470136007EFE09D21901\n", CHexfile::formatIntel, CHexfile::resultFormat,
         "Invalid format in data line: :10010000214601360121470136007EFE09D21901."},
        {":0000000400\n", CHexfile::formatIntel, CHexfile::resultFormat, "Invalid format in data line: :0000000400."},
        {":0000000500\n", CHexfile::formatIntel, CHexfile::resultFormat, "Invalid format in data line: :0000000500."},
        {"S10500001234\n", CHexfile::formatSRecord, CHexfile::resultFormat,
         "Invalid format in data line (line length): S10500001234."},
        {"S1020000FD\n", CHexfile::formatSRecord, CHexfile::resultFormat, "Invalid format in data line: S1020000FD."},
        {"S2030000FC\n", CHexfile::formatSRecord, CHexfile::resultFormat, "Invalid format in data line: S2030000FC."},
        // Not a record of the format at all.
        {"garbage\n", CHexfile::formatIntel, CHexfile::resultFormat, "Invalid format in data line: garbage."},
        {":0000\n", CHexfile::formatIntel, CHexfile::resultFormat, "Invalid format in data line: :0000."},
        {"; no comments\n", CHexfile::formatSRecord, CHexfile::resultFormat,
         "Invalid format in data line: ; no comments."},
        {"s10500001234B4\n", CHexfile::formatSRecord, CHexfile::resultFormat,
         "Invalid format in data line: s10500001234B4."},
        {"SX0500001234B4\n", CHexfile::formatSRecord, CHexfile::resultRecordType,
         "Invalid record type in data line: SX0500001234B4."},
        {"S40500001234B4\n", CHexfile::formatSRecord, CHexfile::resultRecordType,
         "Invalid record type in data line: S40500001234B4."},
    };
    for (const Case& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("case.hex", c.text);
        EXPECT_EQ(image.Load(path.c_str(), c.format), c.result) << c.text;
        EXPECT_NE(image.GetErrorText().find(c.errorLine), std::string::npos) << image.GetErrorText();
    }

    // Every line is read; the last bad one decides, a later good one does not clear it.
    ASSERT_EQ(Load(":00000006FA\n:0000\n" + std::string(DataLine) + "\n"), CHexfile::resultFormat);
    EXPECT_EQ(ImageBytes(m_oImage), BytesAt(0x100, DataBytes));
    EXPECT_NE(m_oImage.GetErrorText().find("Invalid format in data line: :0000."), std::string::npos);
}

TEST_F(HexRead, NulInsideALineShowsAsADot)
{
    ASSERT_EQ(Load(std::string(":0001\0zz\n", 9)), CHexfile::resultFormat);
    EXPECT_NE(m_oImage.GetErrorText().find("Invalid format in data line: :0001.zz."), std::string::npos);
}

// A line longer than 1023 characters, its indentation counted, is malformed: the text
// names its number and shows its beginning, and reading goes on after it.
TEST_F(HexRead, LongLineIsMalformedAndReadingGoesOn)
{
    const std::string record = std::string(":10000000") + std::string(1490, '0');
    const std::string data = std::string(DataLine) + "\n";
    const std::string named = " (longer than 1023 characters): " + record.substr(0, 40) + "...";
    const std::string bom = "\xEF\xBB\xBF";
    const struct
    {
        std::string content;
        int result;
        std::string report; // after "Invalid format in data line "
    } cases[] = {
        {record + "\n" + data, CHexfile::resultFormat, "1" + named},
        {data + data + std::string(1500, ' ') + record + "\r\n" + data, CHexfile::resultFormat, "3" + named},
        {"; c\n\t" + record + "\n" + data, CHexfile::resultFormat, "2" + named},
        {bom + std::string(5, '\t') + record.substr(0, 1019) + "\n" + data, CHexfile::resultFormat, "1" + named},
        {"  " + data.substr(0, 43) + std::string(1024 - 45, ' ') + "\n" + data, CHexfile::resultFormat,
         "1 (longer than 1023 characters): " + data.substr(0, 40) + "..."},
        // The longest lines that are still parsed.
        {bom + data.substr(0, 43) + std::string(1023 - 43, ' ') + "\n", CHexfile::resultOk, ""},
        {std::string(1023 - 43, ' ') + data.substr(0, 43) + "\r\n", CHexfile::resultOk, ""},
        // Lines without a record are skipped whatever their length.
        {std::string(3000, ' ') + "\n;" + std::string(3000, 'x') + "\n" + data, CHexfile::resultOk, ""},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("long.hex", c.content);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), c.result) << c.content.substr(0, 60);
        EXPECT_EQ(ImageBytes(image), BytesAt(0x100, DataBytes)) << "the other lines are read";
        if (c.result != CHexfile::resultOk)
        {
            EXPECT_EQ(image.GetReportText(), "File <" + path + ">: Invalid format in data line " + c.report);
        }
    }
}

// An image needs a data byte: text whose lines hold none is refused as an empty file is,
// and a malformed line in it leaves nothing that could be kept.
TEST_F(HexRead, TextWithoutADataByteIsNoData)
{
    const struct
    {
        std::string content;
        int format;
        int result;
    } cases[] = {
        {":00000001FF\n", CHexfile::formatUndefined, CHexfile::resultNoData},
        {":020000040001F9\n:00000001FF\n", CHexfile::formatIntel, CHexfile::resultNoData},
        {"; made by a tool\n;\n", CHexfile::formatUndefined, CHexfile::resultNoData},
        {"S0030000FC\nS9030000FC\n", CHexfile::formatUndefined, CHexfile::resultNoData},
        {"\n \r\n\t\n", CHexfile::formatUndefined, CHexfile::resultNoData},
        {"\n \r\n\t\n", CHexfile::formatSRecord, CHexfile::resultNoData},
        {std::string(1024, '\0'), CHexfile::formatIntel, CHexfile::resultNoData},
        {std::string(1024, '\0'), CHexfile::formatSRecord, CHexfile::resultNoData},
        {"# firmware 1.2\n:00000001FF\n", CHexfile::formatUndefined, CHexfile::resultFormat},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("none.hex", c.content);
        EXPECT_EQ(image.Load(path.c_str(), c.format), c.result) << c.content;
        EXPECT_TRUE(image.GetBlocks().empty()) << c.content;
        EXPECT_FALSE(image.MayKeep(c.result)) << c.content;
        if (c.result == CHexfile::resultNoData)
        {
            EXPECT_EQ(image.GetErrorText(), "File <" + path + ">: could not be opened.\n\n") << c.content;
            EXPECT_EQ(image.GetReportText(), "File <" + path + "> holds no data.") << c.content;
        }
    }
    ASSERT_EQ(Load(":0100000001FF\n"), CHexfile::resultChecksum);
    EXPECT_TRUE(m_oImage.MayKeep(CHexfile::resultChecksum)) << "a bad line beside data may be kept";
}

// Detection looks at the first line that is neither blank nor a comment: records after
// comments are read as the records they are, never as binary text.
TEST_F(HexRead, DetectionLooksAtTheFirstLineWithARecord)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string intel = std::string(DataLine) + "\n:00000001FF\n";
    const struct
    {
        std::string content;
        int result;
        int format;
    } cases[] = {
        {"; made by a tool\n;\n" + intel, CHexfile::resultOk, CHexfile::formatIntel},
        {"\r\n  \n; c\r\n" + intel, CHexfile::resultOk, CHexfile::formatIntel},
        {bom + "; c\n" + intel, CHexfile::resultOk, CHexfile::formatIntel},
        {std::string(DetectionSpan - 100, ';') + "\n" + intel, CHexfile::resultOk, CHexfile::formatIntel},
        {"# firmware 1.2\n" + intel, CHexfile::resultFormat, CHexfile::formatIntel},
        {"\n \nS1130100214601360121470136007EFE09D219013C\n", CHexfile::resultOk, CHexfile::formatSRecord},
        {"; c\nS1130100214601360121470136007EFE09D219013C\n", CHexfile::resultFormat, CHexfile::formatSRecord},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("commented.hex", c.content);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), c.result) << c.content.substr(0, 40);
        EXPECT_EQ(image.GetFormat(), c.format) << c.content.substr(0, 40);
        EXPECT_EQ(ImageBytes(image), BytesAt(0x100, DataBytes)) << c.content.substr(0, 40);
    }

    // Anything else is binary, comment lines before it included; zeros are data.
    const struct
    {
        std::string content;
    } binaries[] = {{"; c\n\x01\x02"}, {std::string(1024, '\0')}, {" \x01"}};
    for (const auto& c : binaries)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("image.bin", c.content);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk);
        EXPECT_EQ(image.GetFormat(), CHexfile::formatBinary);
        EXPECT_EQ(image.GetTotalSize(), c.content.size());
    }
}

// The first line with a record decides, after its indentation: ':' is Intel HEX, 'S' or
// 's' and a digit S-records. Text before it is the reader's to refuse; a line that is not
// text makes the file binary; text in which no line begins a record is no format at all.
TEST(HexDetection, FirstRecordDecidesAfterItsIndentation)
{
    constexpr int kText = -1;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string utf16 = Utf16(":00000001FF\r\n", true);
    const std::string span(DetectionSpan - 1, 'a');
    const struct
    {
        std::string head;
        int format;
    } cases[] = {
        {":00000001FF", CHexfile::formatIntel},
        {"  :00000001FF", CHexfile::formatIntel},
        {"\t:", CHexfile::formatIntel},
        {" \t; comment\n\t# comment\n :00000001FF", CHexfile::formatIntel},
        {"S9030000FC", CHexfile::formatSRecord},
        {"s9030000fc", CHexfile::formatSRecord},
        {"\t s1", CHexfile::formatSRecord},
        {"\r\n  \nS0", CHexfile::formatSRecord},
        {"  \t  ", CHexfile::formatIntel},
        // Text lines before the first record.
        {"Firmware 1.2 for board X\n:00000001FF", CHexfile::formatIntel},
        {"Sx\r\nso far\rS9030000FC", CHexfile::formatSRecord},
        {bom + bom + ":00000001FF\n:00000001FF", CHexfile::formatIntel},
        {"\f:00000001FF\n:00000001FF", CHexfile::formatIntel},
        {"\xC2\xA0:00000001FF\n:00000001FF", CHexfile::formatIntel},
        // Text in which no line begins a record.
        {"Sx", kText},
        {"so far", kText},
        {"  S", kText},
        {"x:00000001FF", kText},
        {"\v:00000001FF", kText},
        {"Firmware 1.2 for board X\n; comment\n", kText},
        {bom + bom + ":00000001FF\n", kText},
        {"\f:00000001FF", kText},
        {"\xC2\xA0:00000001FF", kText},
        {"Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80\n",
         kText},
        {"\xFF\xFE" + utf16, kText},
        {utf16, kText},
        {"\xFE\xFF" + Utf16(":00000001FF\nS1", false), kText},
        {"\xFF\xFE", kText},
        // Text up to the end of the span, which may cut a character.
        {span + "\xC3", kText},
        {span.substr(0, DetectionSpan / 2) + "\n" + span.substr(0, DetectionSpan / 2 - 3) + "\xE2\x82", kText},
        // Anything that is not text before the first record.
        {"x\x01:00000001FF\n:00000001FF", CHexfile::formatBinary},
        {"Firmware\n\x01\x02\n:00000001FF", CHexfile::formatBinary},
        {"\xFF\xFF\xFF\xFF", CHexfile::formatBinary},
        {"\xC0\x80", CHexfile::formatBinary},
        {"\xED\xA0\x80", CHexfile::formatBinary},
        {"\xC2\x85", CHexfile::formatBinary},
        {"ab\xC3", CHexfile::formatBinary},
        {std::string(1024, '\0'), CHexfile::formatBinary},
        {"\x01\x02\x00\x53\x3a\n\xff", CHexfile::formatBinary},
        {"; c\n\x01\x02", CHexfile::formatBinary},
        {std::string("\xFF\xFE\0\xD8", 4), CHexfile::formatBinary},
    };
    for (const auto& c : cases)
    {
        const HexFormat* format = DetectHexFormat(c.head);
        EXPECT_EQ(format ? format->code : kText, c.format) << c.head.substr(0, 60);
    }
}

// Records indented by blanks or tabs are read as the records they are, detected or
// named; S-records in lower case, and a line that only begins like a record, are
// refused, never read as binary text.
TEST_F(HexRead, IndentedRecordsAreReadAndLowerCaseOnesRefused)
{
    const std::string intel = DataLine;
    const std::string srecord = "S1130100214601360121470136007EFE09D219013C";
    const std::string lower = "s1130100214601360121470136007efe09d219013c";
    const struct
    {
        std::string content;
        int format;
        int result;
    } cases[] = {
        {"  " + intel + "\n\t:00000001FF\n", CHexfile::formatIntel, CHexfile::resultOk},
        {"\t" + intel + "\r\n", CHexfile::formatIntel, CHexfile::resultOk},
        {" \t; made by a tool\n " + intel + "\n", CHexfile::formatIntel, CHexfile::resultOk},
        {":10010000214601360121470136007efe09d2190140\n", CHexfile::formatIntel, CHexfile::resultOk},
        {"    " + srecord + "\n\tS9030000FC\n", CHexfile::formatSRecord, CHexfile::resultOk},
        {"S1130100214601360121470136007efe09d219013c\n", CHexfile::formatSRecord, CHexfile::resultOk},
        {lower + "\n", CHexfile::formatSRecord, CHexfile::resultFormat},
        {"\t" + lower + "\n", CHexfile::formatSRecord, CHexfile::resultFormat},
        {"  :1001\n", CHexfile::formatIntel, CHexfile::resultFormat},
        {"\ts1zz\n", CHexfile::formatSRecord, CHexfile::resultFormat},
    };
    for (const auto& c : cases)
    {
        for (const int asked : {CHexfile::formatUndefined, c.format})
        {
            CHexfile image;
            const std::string path = m_oDir.Write("indented.hex", c.content);
            EXPECT_EQ(image.Load(path.c_str(), asked), c.result) << c.content << " as " << asked;
            EXPECT_EQ(image.GetFormat(), c.format) << c.content << " as " << asked;
            if (c.result == CHexfile::resultOk)
                EXPECT_EQ(ImageBytes(image), BytesAt(0x100, DataBytes)) << c.content << " as " << asked;
            else
                EXPECT_TRUE(image.GetBlocks().empty()) << c.content << " as " << asked;
        }
    }
}

// A line that grows past the bound without a line end ends the load with a malformed
// line, whatever it holds: an endless stream ends by itself. Up to the bound, reading goes
// on at the line end.
TEST_F(HexRead, LineLongerThanTheLineEndBoundEndsTheLoad)
{
    const size_t bound = CHexLineReader::LineEndBound;
    const std::string after = std::string("\n") + DataLine + "\n";
    const struct
    {
        std::string content;
        bool dataRead;
    } cases[] = {
        {std::string(bound, '\0') + after, true},        {";" + std::string(bound - 1, 'x') + after, true},
        {std::string(bound + 1, '\0') + after, false},   {";" + std::string(bound, 'x') + after, false},
        {DataLine + std::string(3 * bound, ' '), false},
    };
    for (const auto& c : cases)
    {
        for (int format : {CHexfile::formatIntel, CHexfile::formatSRecord})
        {
            CHexfile image;
            const std::string path = m_oDir.Write("long.hex", c.content);
            const int result = image.Load(path.c_str(), format);
            const bool bounded = image.GetErrorText().find("(no line end within 1 MiB)") != std::string::npos;
            if (c.dataRead && format == CHexfile::formatIntel)
            {
                EXPECT_EQ(result, CHexfile::resultOk) << c.content.size();
                EXPECT_EQ(ImageBytes(image), BytesAt(0x100, DataBytes)) << c.content.size();
            }
            EXPECT_EQ(bounded, !c.dataRead) << c.content.size() << " " << format;
            if (!c.dataRead)
            {
                EXPECT_EQ(result, CHexfile::resultFormat) << c.content.size() << " " << format;
                EXPECT_TRUE(image.GetBlocks().empty()) << c.content.size();
            }
        }
    }
    for (int format : {CHexfile::formatIntel, CHexfile::formatSRecord})
    {
        CHexfile image;
        EXPECT_EQ(image.Load("/dev/zero", format), CHexfile::resultFormat);
    }
}

namespace
{
std::vector<std::pair<std::string, bool>> ReadLines(CHexLineReader& reader)
{
    std::vector<std::pair<std::string, bool>> lines;
    std::string_view line;
    bool lineEnd = false;
    while (reader.Next(line, lineEnd))
        lines.emplace_back(line, lineEnd);
    return lines;
}
} // namespace

TEST(HexLineReader, LinesAcrossTheReadBuffer)
{
    // A CR last in the first buffer with its LF first in the next, a line
    // longer than a buffer, an empty line, and a last line without LF.
    const size_t buffer = CHexLineReader::BufferSize;
    const std::string first(buffer - 1, 'a');
    const std::string longLine(2 * buffer + 5, 'b');
    ScratchDirectory dir;
    const std::string path = dir.Write("lines", first + "\r\n" + longLine + "\n\r\nlast\r");

    COrvFile file;
    ASSERT_TRUE(file.Open(path.c_str(), COrvFile::modeRead));
    CHexLineReader reader(file, 4 * buffer);
    EXPECT_EQ(ReadLines(reader),
              (std::vector<std::pair<std::string, bool>>{{first, true}, {longLine, true}, {"", true}, {"last", true}}));
    EXPECT_FALSE(reader.Failed());
}

// A carriage return alone ends a line as well; a line past the limit is cut, after the
// limit or after the length of its beginning, whichever reaches further, and a blank one
// keeps the beginning that shows it is not blank.
TEST(HexLineReader, LoneCarriageReturnsAndLinesPastTheLimit)
{
    const size_t beginning = CHexLineReader::BeginningLength;
    const std::string blanks(20, ' ');
    const std::string record = ":" + std::string(2 * beginning, '0');
    ScratchDirectory dir;
    const std::string path =
        dir.Write("lines", "a\rb\r\rc\n\rd\r\n" + std::string(30, 'x') + "\n" + blanks + "y" + blanks + "\n" + blanks +
                               std::string(1, '\0') + "\n" + blanks + "\n" + blanks + record + "\n" + "end");
    COrvFile file;
    ASSERT_TRUE(file.Open(path.c_str(), COrvFile::modeRead));
    CHexLineReader reader(file, 9);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"a", true},
        {"b", true},
        {"", true},
        {"c", true},
        {"", true},
        {"d", true},
        {std::string(30, 'x'), true},
        {std::string(10, ' ') + "y" + blanks, true},
        {std::string(10, ' ') + std::string(1, '\0'), true},
        {std::string(10, ' '), true},
        {std::string(10, ' ') + record.substr(0, beginning), true},
        {"end", false},
    };
    EXPECT_EQ(ReadLines(reader), expected);
}

TEST_F(HexRead, EmptyMissingAndUnreadableFiles)
{
    for (int format : {CHexfile::formatUndefined, CHexfile::formatIntel, CHexfile::formatBinary})
    {
        CHexfile image;
        const std::string path = m_oDir.Write("empty.hex", "");
        EXPECT_EQ(image.Load(path.c_str(), format), CHexfile::resultNoData);
        EXPECT_EQ(image.GetErrorText(), "File <" + path + ">: could not be opened.\n\n");
        EXPECT_EQ(image.GetFormat(), CHexfile::formatUndefined);
    }

    const std::string missing = m_oDir.File("missing.hex");
    EXPECT_EQ(m_oImage.Load(missing.c_str(), CHexfile::formatUndefined), CHexfile::resultOpenFailed);
    EXPECT_EQ(m_oImage.GetErrorText(), "File <" + missing + "> could not be opened.");
    EXPECT_EQ(m_oImage.GetFileName(), missing);

    const std::string directory = m_oDir.File("");
    CHexfile image;
    EXPECT_EQ(image.Load(directory.c_str(), CHexfile::formatUndefined), CHexfile::resultOpenFailed);

    EXPECT_EQ(image.Load(nullptr, CHexfile::formatUndefined), CHexfile::resultOk);
    EXPECT_EQ(image.GetErrorText(), "");
}

TEST_F(HexRead, BinaryFilesAreOneBlockAtZero)
{
    const std::string binary("\x01\x02\x00\x53\x3a\n\xff", 7);
    ASSERT_EQ(Load(binary), CHexfile::resultOk);
    EXPECT_EQ(m_oImage.GetFormat(), CHexfile::formatBinary);
    EXPECT_EQ(BlockLayout(m_oImage), (std::vector<std::pair<int64_t, uint32_t>>{{0, 7}}));
    EXPECT_EQ(ImageBytes(m_oImage), BytesAt(0, Bytes({1, 2, 0, 0x53, 0x3a, '\n', 0xff})));
    EXPECT_EQ(m_oImage.GetMaxAddress(), 6);
    EXPECT_EQ(m_oImage.GetMinAddress(), 0);

    // Forced binary reads a text file as bytes; a text first character
    // makes detection read text.
    CHexfile forced;
    const std::string path = m_oDir.Write("text.bin", std::string(DataLine) + "\n");
    ASSERT_EQ(forced.Load(path.c_str(), CHexfile::formatBinary), CHexfile::resultOk);
    EXPECT_EQ(forced.GetTotalSize(), 44u);
    CHexfile detected;
    const std::string binaryLike = m_oDir.Write("colon.bin", std::string(":\x01\x02\x03", 4));
    EXPECT_EQ(detected.Load(binaryLike.c_str(), CHexfile::formatUndefined), CHexfile::resultFormat);
    EXPECT_EQ(detected.GetFormat(), CHexfile::formatIntel);
}

// Editors that save UTF-8 may put a byte order mark before the first line: the text is
// read as text, detected or named, never burnt as binary bytes.
TEST_F(HexRead, ByteOrderMarkBeforeTheFirstLineIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    const struct
    {
        std::string content;
        int format;
        int detected;
    } cases[] = {
        {bom + DataLine + "\n:00000001FF\n", CHexfile::formatUndefined, CHexfile::formatIntel},
        {bom + DataLine + "\n:00000001FF\n", CHexfile::formatIntel, CHexfile::formatIntel},
        {bom + "S1050100214692\nS9030000FC\n", CHexfile::formatUndefined, CHexfile::formatSRecord},
        {bom + "S1050100214692\nS9030000FC\n", CHexfile::formatSRecord, CHexfile::formatSRecord},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("bom.hex", c.content);
        EXPECT_EQ(image.Load(path.c_str(), c.format), CHexfile::resultOk) << c.content << image.GetErrorText();
        EXPECT_EQ(image.GetFormat(), c.detected) << c.content;
        EXPECT_EQ(ImageBytes(image).begin()->first, 0x100) << c.content;
    }

    // A binary image keeps all of its bytes, mark or not.
    CHexfile binary;
    const std::string path = m_oDir.Write("bom.bin", bom + "\x01\x02");
    ASSERT_EQ(binary.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk);
    EXPECT_EQ(binary.GetFormat(), CHexfile::formatBinary);
    EXPECT_EQ(binary.GetTotalSize(), 5u);
}

// A pipe cannot go back to its start after the first bytes told its format: every
// format reads from one all the same (a named pipe here, /dev/stdin for a user).
TEST_F(HexRead, FilesReadFromAPipe)
{
    const struct
    {
        std::string content;
        int format;
        int loaded;
        uint32_t size;
    } cases[] = {
        {std::string(DataLine) + "\n:00000001FF\n", CHexfile::formatUndefined, CHexfile::formatIntel, 16},
        {std::string(DataLine) + "\n", CHexfile::formatIntel, CHexfile::formatIntel, 16},
        {"S1050100214692\nS9030000FC\n", CHexfile::formatUndefined, CHexfile::formatSRecord, 2},
        {std::string(100000, '\xa5'), CHexfile::formatUndefined, CHexfile::formatBinary, 100000},
        {"; made by a tool\n" + std::string(DataLine) + "\n", CHexfile::formatUndefined, CHexfile::formatIntel, 16},
        {std::string(DataLine) + "\n", CHexfile::formatBinary, CHexfile::formatBinary, 44},
    };
    for (const auto& c : cases)
    {
        const std::string pipe = m_oDir.Path() + "/pipe";
        ::unlink(pipe.c_str());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::thread writer(
            [&]
            {
                const int fd = ::open(pipe.c_str(), O_WRONLY);
                if (fd < 0)
                    return;
                size_t done = 0;
                while (done < c.content.size())
                {
                    const ssize_t n = ::write(fd, c.content.data() + done, c.content.size() - done);
                    if (n <= 0)
                        break;
                    done += static_cast<size_t>(n);
                }
                ::close(fd);
            });
        CHexfile image;
        EXPECT_EQ(image.Load(pipe.c_str(), c.format), CHexfile::resultOk)
            << c.content.substr(0, 20) << image.GetErrorText();
        writer.join();
        EXPECT_EQ(image.GetFormat(), c.loaded) << c.content.substr(0, 20);
        EXPECT_EQ(image.GetTotalSize(), c.size) << c.content.substr(0, 20);
    }
}

// A file without a single line end is read in bounded memory, however large: the
// reader reads over a line past its limit instead of collecting it. The file is
// sparse, so it costs no disk.
TEST_F(HexRead, LineWithoutALineEndIsReadInBoundedMemory)
{
    constexpr off_t kSize = 600 << 20;
    const std::string path = m_oDir.Write("endless.hex", ":10");
    ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
    const ForkedResult run = RunForked(
        [&]
        {
            CHexfile image;
            return image.Load(path.c_str(), CHexfile::formatUndefined);
        });
    EXPECT_EQ(run.status, CHexfile::resultFormat);
    EXPECT_LT(run.peakMemoryKiB, 200 << 10) << "KiB to read a file of " << kSize << " bytes";
}

// One byte in every 4 KiB over 1 GiB: a 3.9 MB file whose byte map would take 2 GiB.
// The map stops at its budget with a clear result, and memory stays near the budget.
TEST_F(HexRead, SparseFileBeyondTheMapBudgetIsRefused)
{
    std::string text;
    for (uint32_t address = 0; address < (1u << 30); address += CHexByteMap::PageSize)
    {
        char line[40];
        if ((address & 0xFFFF) == 0)
        {
            const uint32_t upper = address >> 16;
            std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper,
                          (0x100 - ((6 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
            text += line;
        }
        const uint32_t offset = address & 0xFFFF;
        std::snprintf(line, sizeof line, ":01%04X00AA%02X\n", offset,
                      (0x100 - ((1 + (offset >> 8) + (offset & 0xFF) + 0xAA) & 0xFF)) & 0xFF);
        text += line;
    }
    const std::string path = m_oDir.Write("sparse.hex", text);
    const ForkedResult run = RunForked(
        [&]
        {
            CHexfile image;
            const int result = image.Load(path.c_str(), CHexfile::formatUndefined);
            const bool explained = image.GetErrorText().find("spread over more memory") != std::string::npos;
            return result == CHexfile::resultTooLarge && image.GetBlocks().empty() && explained ? 0 : 1;
        });
    EXPECT_EQ(run.status, 0) << "result 148, no blocks and its text";
    EXPECT_LT(run.peakMemoryKiB, 1536 << 10) << "KiB for a file of " << text.size() << " bytes";
}

// The map refuses a page past its budget whatever the order of the bytes, and a dense
// image of the largest memory type lies far inside the budget.
TEST(HexByteMap, PagesPastTheBudgetAreRefused)
{
    CHexByteMap map(2);
    map.SetByte(0x5000, 1);
    map.SetByte(0x1000, 2);
    map.SetByte(0x5001, 3);
    EXPECT_FALSE(map.IsOverBudget());
    map.SetByte(0x3000, 4);
    EXPECT_TRUE(map.IsOverBudget());
    CHexBlockList blocks;
    map.ToBlocks(blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->GetStart(), 0x1000);
    EXPECT_EQ(blocks[1]->GetLength(), 2u);
    map.Clear();
    EXPECT_FALSE(map.IsOverBudget());

    EXPECT_GT(CHexByteMap::PageBudget * CHexByteMap::PageSize, 16u * (16u << 20));
}

// Text under detection is never an image of its characters: a record line after other
// text decides the format and the reader refuses the text line, naming it; text in which
// no line begins a record is refused with a text that says so. Named binary, every such
// file is its bytes.
TEST_F(HexRead, TextUnderDetectionIsRefusedNeverReadAsBytes)
{
    const std::string intel = std::string(DataLine) + "\n:00000001FF\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string textOnly = " is text in which no line begins with a record within its first 64 KiB; -filetype 3 "
                                 "writes it as bytes.";
    const struct
    {
        std::string content;
        std::string report; // after "File <path>"
        bool keepable;
    } cases[] = {
        {"Firmware 1.2 for board X\n" + intel, ": Invalid format in data line: Firmware 1.2 for board X.", true},
        {bom + bom + intel, ": Invalid format in data line: " + bom + DataLine + ".", false},
        {"\f" + intel, ": Invalid format in data line: \f" + std::string(DataLine) + ".", false},
        {"\xC2\xA0" + intel, ": Invalid format in data line: \xC2\xA0" + std::string(DataLine) + ".", false},
        {"Firmware 1.2 for board X\r\n", textOnly, false},
        {bom + bom + DataLine + "\n", textOnly, false},
        {"\f" + std::string(DataLine), textOnly, false},
        {"\xC2\xA0" + std::string(DataLine) + "\n", textOnly, false},
        {"\xFF\xFE" + Utf16(intel, true), textOnly, false},
        {"\xFE\xFF" + Utf16(intel, false), textOnly, false},
        {Utf16(intel, true), textOnly, false},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("text.hex", c.content);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultFormat) << c.report;
        EXPECT_EQ(image.GetReportText(), "File <" + path + ">" + c.report);
        EXPECT_EQ(image.MayKeep(CHexfile::resultFormat), c.keepable) << c.report;
        EXPECT_EQ(ImageBytes(image), BytesAt(0x100, c.keepable ? DataBytes : std::vector<uint8_t>{}))
            << "the records are read, never the text: " << c.report;

        CHexfile named;
        ASSERT_EQ(named.Load(path.c_str(), CHexfile::formatBinary), CHexfile::resultOk);
        EXPECT_EQ(named.GetTotalSize(), c.content.size()) << "named binary, the file is its bytes";
    }

    // The window's text says how the file is read as bytes.
    CHexfile image;
    const std::string path = m_oDir.Write("title.txt", "Firmware 1.2 for board X\n");
    ASSERT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultFormat);
    EXPECT_EQ(image.GetErrorText(), "File <" + path +
                                        "> is text in which no line begins with a record within its first 64 KiB: it "
                                        "is not read as an image.\n\nOpened as \"Binary format\", its characters "
                                        "are read as bytes.");
    EXPECT_EQ(image.GetFormat(), CHexfile::formatUndefined);
}

// Lines of a record type that is not supported (vendor records such as FE) store nothing:
// the load is 144, and an image beside them may be kept, its text naming the types.
TEST_F(HexRead, UnsupportedRecordTypesAreSkippedAndNamed)
{
    const std::string vendor = IntelRecord(0, 0xFE, {1, 2, 3, 4});
    const std::string data = std::string(DataLine) + "\n";
    const std::string checksum = ":10010000214601360121470136007EFE09D2190141\n";
    const struct
    {
        std::string content;
        int result;
        std::string skipped; // after "File <path>: "
    } cases[] = {
        {vendor + data + vendor + ":00000001FF\n", CHexfile::resultRecordType,
         "2 lines of a record type that is not supported were skipped (FE)."},
        {IntelRecord(0, 0xfd, {}) + data + vendor + checksum, CHexfile::resultChecksum,
         "2 lines of a record type that is not supported were skipped (FD, FE)."},
        {":0000000AF6\n" + data, CHexfile::resultRecordType,
         "1 line of a record type that is not supported was skipped (0A)."},
        {"S40500001234B4\nS1130100214601360121470136007EFE09D219013C\nSX0500001234B4\n", CHexfile::resultRecordType,
         "2 lines of a record type that is not supported were skipped (S4, SX)."},
        {data, CHexfile::resultOk, ""},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("vendor.hex", c.content);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), c.result) << c.content;
        EXPECT_EQ(ImageBytes(image), BytesAt(0x100, DataBytes)) << c.content;
        EXPECT_EQ(image.GetSkippedText(), c.skipped.empty() ? "" : "File <" + path + ">: " + c.skipped);
        EXPECT_EQ(image.MayKeep(c.result), c.result != CHexfile::resultOk) << c.content;
    }

    // Kept or not, the window's text fits its question.
    ASSERT_EQ(Load(vendor + data), CHexfile::resultRecordType);
    EXPECT_EQ(m_oImage.GetErrorText(), "File <" + m_sPath +
                                           ">: record type not supported.\n\n"
                                           "Invalid record type in data line: " +
                                           vendor.substr(0, vendor.size() - 1) + ".\n");
    ASSERT_EQ(Load(vendor), CHexfile::resultRecordType);
    EXPECT_FALSE(m_oImage.MayKeep(CHexfile::resultRecordType)) << "nothing to keep";
    EXPECT_EQ(m_oImage.GetErrorText(), "File <" + m_sPath +
                                           ">: could not be opened.\n\n"
                                           "Invalid record type in data line: " +
                                           vendor.substr(0, vendor.size() - 1) + ".");

    // Past eight types, the rest are one "...".
    std::string many;
    for (int type = 0xF0; type <= 0xFF; ++type)
        many += IntelRecord(0, static_cast<uint8_t>(type), {});
    ASSERT_EQ(Load(many + data), CHexfile::resultRecordType);
    EXPECT_EQ(m_oImage.GetSkippedText(), "File <" + m_sPath +
                                             ">: 16 lines of a record type that is not supported were skipped (F0, "
                                             "F1, F2, F3, F4, F5, F6, F7, ...).");
}

// Data read before the first base record lies at base 0, as objcopy writes the 64 KiB
// below its first 04 record: the min address, and with it the dump and the info, start
// there. It is never above the lowest data address; a file that begins with its base
// record keeps that base.
TEST_F(HexRead, DataBeforeTheFirstBaseRecordLiesAtBaseZero)
{
    std::string low;
    for (uint32_t offset = 0; offset < 0x10000; offset += 16)
        low += IntelRecord(offset, 0, std::vector<uint8_t>(16, static_cast<uint8_t>(offset >> 4)));
    const std::string high = ":020000040001F9\n" + IntelRecord(0, 0, DataBytes);
    const struct
    {
        std::string content;
        int64_t min;
    } cases[] = {
        {low + high + ":00000001FF\n", 0},
        {IntelRecord(0x100, 0, DataBytes) + high, 0},
        {":020000040002F8\n" + IntelRecord(0, 0, DataBytes) + high, 0x10000},
        {high, 0x10000},
        {":02000004FFFFFC\n:02FFFF00AABB9B\n", 0},
        {IntelRecord(0x100, 0, DataBytes), 0},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = m_oDir.Write("objcopy.hex", c.content);
        ASSERT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk) << c.content.substr(0, 60);
        EXPECT_EQ(image.GetMinAddress(), c.min) << c.content.substr(0, 60);
    }

    ASSERT_EQ(Load(low + high), CHexfile::resultOk);
    EXPECT_EQ(BlockLayout(m_oImage), (std::vector<std::pair<int64_t, uint32_t>>{{0, 0x10010}}));
    EXPECT_NE(m_oImage.GetInfo().find("Min. address : 0x00000000\n"), std::string::npos) << m_oImage.GetInfo();
    const std::string dump = CHexDumpText::Dump(m_oImage, 16, m_oImage.GetMinAddress(), m_oImage.GetMinAddress() + 15);
    EXPECT_EQ(dump.substr(0, 58), "00000000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00");
}

// The batch mode reports a load failure in one statement: no question, and a bad
// record or an empty file is not a file that "could not be opened".
TEST_F(HexRead, ReportTextStatesTheFailure)
{
    const struct
    {
        std::string text;
        int result;
        std::string report;
    } cases[] = {
        {":00000006FA\n", CHexfile::resultRecordType, ": Invalid record type in data line: :00000006FA."},
        {":0000\n", CHexfile::resultFormat, ": Invalid format in data line: :0000."},
        {":0100000001FF\n", CHexfile::resultChecksum, ": Invalid checksum in data line: :0100000001FF."},
        {"", CHexfile::resultNoData, " holds no data."},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(Load(c.text, CHexfile::formatIntel), c.result) << c.text;
        EXPECT_EQ(m_oImage.GetReportText(), "File <" + m_sPath + ">" + c.report);
    }
    const std::string missing = m_oDir.File("missing.hex");
    ASSERT_EQ(m_oImage.Load(missing.c_str(), CHexfile::formatIntel), CHexfile::resultOpenFailed);
    EXPECT_EQ(m_oImage.GetReportText(), m_oImage.GetErrorText());
}
