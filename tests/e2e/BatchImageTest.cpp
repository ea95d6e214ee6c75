// Images as users' files hold them, written by the real program through a gateway that
// records what it gets: records after comment lines, files without a data byte, and
// streams without a line end.

#include "BatchE2ESupport.h"

#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
class BatchImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway.SetMemoryPart("M95010");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    }

    ProcessResult Write(const std::string& path, const std::string& fileType, std::vector<std::string> options = {})
    {
        std::vector<std::string> argv = {FerrowritePath(), "write",  "-ipaddress", gateway.Address(),
                                         "-eeprom",        "M95010", "-file",      path,
                                         "-filetype",      fileType, "-nowindow"};
        argv.insert(argv.end(), options.begin(), options.end());
        return e2e::Run(argv, scratch.Path());
    }

    struct FileCase
    {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        int status;
        std::string said; // on standard error
    };

    // Writes each file under detection into a memory of 0xFF: a job that ends with 0
    // leaves expected there, any other sends nothing.
    void ExpectWritten(const std::vector<FileCase>& cases, const std::vector<uint8_t>& expected)
    {
        for (const FileCase& c : cases)
        {
            gateway.MemoryPart()->Preset(0, std::vector<uint8_t>(128, 0xFF));
            const size_t connections = gateway.AcceptedConnections();
            const std::string path = scratch.Write(c.name, c.content);
            const ProcessResult result = Write(path, "0", c.options);
            EXPECT_EQ(result.status, c.status) << c.name << result.err;
            if (c.status == 0)
                EXPECT_EQ(gateway.MemoryPart()->Contents(), expected) << c.name;
            else
                EXPECT_EQ(gateway.AcceptedConnections(), connections) << c.name << ": nothing sent";
            const size_t named = c.said.find("<>");
            const std::string said =
                named == std::string::npos ? c.said : c.said.substr(0, named + 1) + path + c.said.substr(named + 1);
            EXPECT_THAT(result.err, HasSubstr(said)) << c.name;
        }
    }

    ScratchDirectory scratch;
    SimGateway gateway;
};

// ASCII text as UTF-16 in the byte order given.
std::string Utf16(const std::string& text, bool littleEndian)
{
    std::string units;
    for (const char c : text)
        units += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    return units;
}

struct ImageCase
{
    const char* name;
    std::string content;
    const char* fileType;
    int status;
};

void PrintTo(const ImageCase& c, std::ostream* out)
{
    *out << c.name;
}

class BatchImageWithoutDataTest : public BatchImageTest, public ::testing::WithParamInterface<ImageCase>
{
};
} // namespace

// Lines without a data byte are no image: refused as an empty file is, before anything
// is sent, also where malformed lines may be ignored.
TEST_P(BatchImageWithoutDataTest, IsRefusedBeforeAnythingIsSent)
{
    const ImageCase& c = GetParam();
    const std::string path = scratch.Write("image.hex", c.content);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-nocrcerror"}})
    {
        const ProcessResult result = Write(path, c.fileType, options);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 147)
        {
            EXPECT_THAT(result.err, HasSubstr("Ferrowrite: result 0x93: File <" + path + "> holds no data."));
        }
        EXPECT_EQ(gateway.AcceptedConnections(), 0u) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BatchImageWithoutDataTest,
                         ::testing::Values(ImageCase{"EndRecord", ":00000001FF\n", "0", 147},
                                           ImageCase{"EndRecordAsIntelHex", ":020000040001F9\n:00000001FF\n", "1", 147},
                                           ImageCase{"Comments", "; made by a tool\n;\n", "0", 147},
                                           ImageCase{"S9", "S0030000FC\nS9030000FC\n", "0", 147},
                                           ImageCase{"S9AsSRecords", "S9030000FC\n", "2", 147},
                                           ImageCase{"BlankLines", "\n \r\n\t\n", "0", 147},
                                           ImageCase{"BlankLinesAsIntelHex", "\n \r\n\t\n", "1", 147},
                                           ImageCase{"NulBytesAsIntelHex", std::string(1024, '\0'), "1", 147},
                                           ImageCase{"NulBytesAsSRecords", std::string(1024, '\0'), "2", 147},
                                           ImageCase{"HashLines", "# firmware 1.2\n:00000001FF\n", "0", 145}),
                         [](const auto& info) { return std::string(info.param.name); });

// Detection reads the records after comment lines; a '#' line is a malformed line of
// Intel HEX, so that file is refused, or, with malformed lines ignored, programmed as the
// records it holds. Never as its text.
TEST_F(BatchImageTest, RecordsAfterCommentLinesAreProgrammedByteForByte)
{
    const std::vector<uint8_t> pattern = Pattern(128, 5);
    const std::string records = IntelHex(ToByteMap(0, pattern));
    ExpectWritten({{"semicolon.hex", "; made by a tool\n;\n" + records, {}, 0, ""},
                   {"hash.hex", "# firmware 1.2\n" + records, {}, 145, "data line: # firmware 1.2."},
                   {"hash-ignored.hex", "# firmware 1.2\n" + records, {"-nocrcerror"}, 0, ""}},
                  pattern);
}

// Text is never written as its characters under detection: other text before the
// records is a malformed line as a '#' line is, and text in which no line begins a
// record (also in UTF-16) is refused with a line that says how to write it as bytes.
TEST_F(BatchImageTest, TextUnderDetectionIsNeverWrittenAsItsCharacters)
{
    // One record: each file fits the memory as its characters too.
    std::vector<uint8_t> pattern = Pattern(16, 7);
    const std::string records = IntelHex(ToByteMap(0, pattern));
    pattern.resize(128, 0xFF);
    const std::string firstRecord = records.substr(0, records.find('\n'));
    const std::string bom = "\xEF\xBB\xBF";
    const std::string text = "Ferrowrite: result 0x91: File <> is text in which no line begins with a record within "
                             "its first 64 KiB; -filetype 3 writes it as bytes.";
    const std::string title = "Firmware 1.2 for board X\n";
    ExpectWritten({{"title.hex", title + records, {}, 145, "data line: Firmware 1.2 for board X."},
                   {"title-ignored.hex", title + records, {"-nocrcerror"}, 0, ""},
                   {"bom.hex", bom + bom + records, {}, 145, "data line: " + bom + firstRecord + "."},
                   {"formfeed.hex", "\f" + records, {}, 145, "data line: \\x0c" + firstRecord + "."},
                   {"nbsp.hex", "\xC2\xA0" + records, {}, 145, "data line: \xC2\xA0" + firstRecord + "."},
                   {"title.txt", title, {}, 145, text},
                   {"title-ignored.txt", title, {"-nocrcerror"}, 145, text},
                   {"one-record.hex", bom + bom + firstRecord + "\n", {}, 145, text},
                   {"utf16.hex", "\xFF\xFE" + Utf16(records, true), {}, 145, text},
                   {"utf16be.hex", "\xFE\xFF" + Utf16(records, false), {}, 145, text},
                   {"utf16-without-mark.hex", Utf16(records, true), {}, 145, text}},
                  pattern);

    // Named binary, text is its bytes.
    gateway.MemoryPart()->Preset(0, std::vector<uint8_t>(128, 0xFF));
    const ProcessResult result = Write(scratch.Write("title.bin", title), "3");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<uint8_t> memory = gateway.MemoryPart()->Contents();
    EXPECT_EQ(std::string(memory.begin(), memory.begin() + static_cast<long>(title.size())), title);
}

// Records of a type that is not supported, such as the vendor records (FE) of many real
// images, refuse the file (144); with -nocrcerror they are skipped with a warning line
// that names their type, and the rest is written.
TEST_F(BatchImageTest, UnsupportedRecordTypesAreSkippedWithAWarningUnderNoCrcError)
{
    const std::vector<uint8_t> pattern = Pattern(128, 9);
    const std::string records = IntelHex(ToByteMap(0, pattern));
    const std::string vendor = ":040000FE01020304F4\n";
    const size_t middle = records.find('\n', records.size() / 2) + 1;
    const std::string content = vendor + records.substr(0, middle) + vendor + records.substr(middle);
    ExpectWritten({{"vendor.hex",
                    content,
                    {},
                    144,
                    "Ferrowrite: result 0x90: File <>: Invalid record type in data line: :040000FE01020304F4."},
                   {"vendor-ignored.hex",
                    content,
                    {"-nocrcerror"},
                    0,
                    "Ferrowrite: warning: File <>: 2 lines of a record type that is not supported were skipped "
                    "(FE).\n"}},
                  pattern);
}

// A line longer than 1023 characters, its indentation counted, is malformed: the line
// names its number and shows its beginning.
TEST_F(BatchImageTest, LongLinesAreNamedByTheirNumberAndBeginning)
{
    const std::vector<uint8_t> pattern = Pattern(128, 11);
    const std::string records = IntelHex(ToByteMap(0, pattern));
    const size_t second = records.find('\n') + 1;
    const std::string secondRecord = records.substr(second, records.find('\n', second) - second);
    const std::string named = "Ferrowrite: result 0x91: File <>: Invalid format in data line 2 (longer than 1023 "
                              "characters): " +
                              secondRecord.substr(0, 40) + "...\n";
    const std::string indented =
        records.substr(0, second) + std::string(2000 - secondRecord.size(), ' ') + records.substr(second);
    const std::string exactly =
        records.substr(0, second) + std::string(1024 - secondRecord.size(), '\t') + records.substr(second);
    ExpectWritten({{"indented.hex", indented, {}, 145, named},
                   {"exactly.hex", exactly, {}, 145, named},
                   {"just-within.hex", exactly.substr(0, second) + exactly.substr(second + 1), {}, 0, ""}},
                  pattern);
}

// A stream without a line end, read as text, ends by itself once a line has grown past
// the bound, before anything is sent.
TEST_F(BatchImageTest, EndlessStreamWithoutALineEndEndsByItself)
{
    for (const char* fileType : {"1", "2"})
    {
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult result = Write("/dev/zero", fileType);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.status, 145) << result.err;
        EXPECT_THAT(result.err, HasSubstr("(no line end within 1 MiB)"));
        EXPECT_LT(took.count(), Scaled(10.0)) << "-filetype " << fileType;
        EXPECT_EQ(gateway.AcceptedConnections(), 0u);
    }
}
