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

    ScratchDirectory scratch;
    SimGateway gateway;
};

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
    const struct
    {
        const char* name;
        std::string content;
        std::vector<std::string> options;
        int status;
    } cases[] = {
        {"semicolon.hex", "; made by a tool\n;\n" + records, {}, 0},
        {"hash.hex", "# firmware 1.2\n" + records, {}, 145},
        {"hash-ignored.hex", "# firmware 1.2\n" + records, {"-nocrcerror"}, 0},
    };
    for (const auto& c : cases)
    {
        gateway.MemoryPart()->Preset(0, std::vector<uint8_t>(128, 0xFF));
        const size_t connections = gateway.AcceptedConnections();
        const ProcessResult result = Write(scratch.Write(c.name, c.content), "0", c.options);
        EXPECT_EQ(result.status, c.status) << c.name << result.err;
        if (c.status == 0)
            EXPECT_EQ(gateway.MemoryPart()->Contents(), pattern) << c.name;
        else
            EXPECT_EQ(gateway.AcceptedConnections(), connections) << c.name << ": nothing sent";
    }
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
