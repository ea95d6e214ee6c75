// The batch jobs of the real program against the simulated gateway: what the simulated
// part holds afterwards, the exit status and the line on standard error.

#include "BatchE2ESupport.h"

#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
// Runs the real program's batch commands (write, read, clear, set) against a simulated gateway and
// checks what it leaves behind: the exit status, a substring of standard error, the simulated
// part's memory or the settings file the program stores. A GatewayProcess runs a memory part with
// an optional time scale and preset contents. An in-process SimGateway is used where a test must
// count connections or inspect received telegrams. Every job command line is built by RunJob from
// a Job, and image files come from ImageFile in the format that the -filetype option names.
// ExpectHolds then compares the image with the memory read back.
struct Job
{
    // Batch verb, placed right after the program path; the address and memory follow as the
    // -ipaddress and -eeprom values.
    std::string command;
    std::string address;
    std::string memory;
    // Appended after -nowindow, so a test can add -file, -filetype, -erasetype and similar options
    // without repeating the fixed part.
    std::vector<std::string> options;
};

class BatchJobTest : public ::testing::Test
{
protected:
    // The argument order is fixed: program, command, address, memory, -nowindow, then the extra
    // options. The job runs with scratch.Path() as its base, so the settings file it stores is
    // later found below that path.
    ProcessResult RunJob(const Job& job)
    {
        std::vector<std::string> argv = {FerrowritePath(), job.command, "-ipaddress", job.address,
                                         "-eeprom",        job.memory,  "-nowindow"};
        argv.insert(argv.end(), job.options.begin(), job.options.end());
        return e2e::Run(argv, scratch.Path());
    }

    // Writes image as file type (1 Intel HEX, 2 S-record, 3 binary from address 0).
    std::string ImageFile(const ByteMap& image, int fileType, const std::string& name = "image")
    {
        // With the default name, two calls in one test write to the same path, and the second
        // overwrites the first.
        const std::string path = scratch.File(name);
        if (fileType == 2)
            WriteFile(path, SRecord(image));
        else if (fileType == 3)
        {
            // For binary, only the values are written, in map order, and their addresses are
            // dropped. The file is therefore only correct for a gapless image starting at address
            // 0, which is why the binary write case uses start 0.
            std::string bytes;
            for (const auto& [address, value] : image)
                bytes.push_back(static_cast<char>(value));
            WriteFile(path, bytes);
        }
        else
            WriteFile(path, IntelHex(image));
        return path;
    }

    static void ExpectHolds(const std::vector<uint8_t>& memory, const ByteMap& image)
    {
        // Mismatches are counted and reported once, instead of one failure per byte, which could
        // mean thousands of lines.
        size_t wrong = 0;
        for (const auto& [address, value] : image)
            wrong += address >= memory.size() || memory[address] != value;
        EXPECT_EQ(0u, wrong) << "of " << image.size() << " image bytes differ";
    }

    ScratchDirectory scratch;
};

struct WriteCase
{
    const char* memory;
    int fileType;
    // The start also seeds the test pattern, since it is passed as Pattern's second argument.
    uint32_t start;
    size_t length;
};

void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.memory << " file type " << c.fileType;
}

class BatchWriteTest : public BatchJobTest, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(BatchWriteTest, SimulatedPartHoldsTheImage)
{
    const WriteCase& c = GetParam();
    GatewayProcess gateway(c.memory, scratch);
    ASSERT_TRUE(gateway.IsRunning());
    const ByteMap image = ToByteMap(c.start, Pattern(c.length, c.start));
    const ProcessResult result =
        RunJob({"write",
                gateway.Address(),
                c.memory,
                {"-file", ImageFile(image, c.fileType), "-filetype", std::to_string(c.fileType)}});
    ASSERT_EQ(0, result.status) << result.err;
    // A successful write prints nothing at all on standard error.
    EXPECT_EQ("", result.err);
    ExpectHolds(gateway.Memory(), image);
}

// Binary images start at address 0.
INSTANTIATE_TEST_SUITE_P(Families, BatchWriteTest,
                         ::testing::Values(WriteCase{"M25P05", 1, 0x7F80, 0x300},
                                           WriteCase{"AT25F512", 2, 0x100, 0x280}, WriteCase{"FM25CL64S", 3, 0, 0x500},
                                           WriteCase{"M95040", 0, 0x10, 0x1E0},
                                           WriteCase{"AT45DB041D", 1, 0x200, 0x300}),
                         [](const auto& info) { return std::string(info.param.memory); });

struct EraseCase
{
    const char* name;
    // Preset for sector 0, the sector that does not hold the image.
    const char* eraseType;
    // Preset for sector 1, the sector holding the image.
    uint8_t presetOtherSector;
    uint8_t presetImageSector;
    uint8_t expectedInOtherSector; // sector 0, untouched by the image in sector 1
    uint8_t expectedBesideImage;   // sector 1 outside the image
};

void PrintTo(const EraseCase& c, std::ostream* out)
{
    *out << "erase type " << c.eraseType;
}

class BatchEraseTypeTest : public BatchJobTest, public ::testing::WithParamInterface<EraseCase>
{
};

TEST_P(BatchEraseTypeTest, ErasesAsChosen)
{
    const EraseCase& c = GetParam();
    constexpr uint32_t kSector = 32768; // M25P05
    // Both sectors start as the image-sector value, and the first kSector bytes are then
    // overwritten with the other-sector value. The result is 64 KiB: sector 0 at 0..32767 and
    // sector 1 at 32768..65535.
    std::vector<uint8_t> preset(2 * kSector, c.presetImageSector);
    std::fill(preset.begin(), preset.begin() + kSector, c.presetOtherSector);
    GatewayProcess gateway("M25P05", scratch, 0.001, preset);
    ASSERT_TRUE(gateway.IsRunning());
    // The 0x100 image bytes sit at 0x8040..0x813F, entirely inside sector 1, with space on both
    // sides for the checks below.
    const ByteMap image = ToByteMap(kSector + 0x40, Pattern(0x100, 7));
    const ProcessResult result =
        RunJob({"write", gateway.Address(), "M25P05", {"-file", ImageFile(image, 1), "-erasetype", c.eraseType}});
    ASSERT_EQ(0, result.status) << result.err;
    const std::vector<uint8_t> memory = gateway.Memory();
    ASSERT_EQ(2 * kSector, memory.size());
    ExpectHolds(memory, image);
    EXPECT_EQ(c.expectedInOtherSector, memory[0x10]);
    // The checks cover a byte before the image (0x8010) and the very last byte of sector 1
    // (0xFFFF). Together they show whether the whole sector was erased, not just the image range.
    EXPECT_EQ(c.expectedBesideImage, memory[kSector + 0x10]);
    EXPECT_EQ(c.expectedBesideImage, memory[2 * kSector - 1]);
}

// Automatic: only sector 1 turns to 0xFF and sector 0 keeps 0x00. Full erase: both sectors read
// 0xFF. No erase: sector 1 is preset to 0xFF so the image can still be programmed, and the 0x00 in
// sector 0 stays.
INSTANTIATE_TEST_SUITE_P(M25P05, BatchEraseTypeTest,
                         ::testing::Values(EraseCase{"Automatic", "0", 0x00, 0x00, 0x00, 0xFF},
                                           EraseCase{"FullErase", "1", 0x00, 0x00, 0xFF, 0xFF},
                                           EraseCase{"NoErase", "2", 0x00, 0xFF, 0x00, 0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

// Erase types other than 0 (automatic) and 1 (full erase) erase nothing: markers beside
// the image, in its own sector and in another, stay; the stored setting keeps the value.
TEST_F(BatchJobTest, EraseTypesOtherThanZeroAndOneEraseNothing)
{
    constexpr uint32_t kSector = 32768; // M25P05
    for (const char* eraseType : {"2", "3", "7"})
    {
        // Erased memory carries a 0x00 marker in each sector. If any erase ran, the marker would
        // become 0xFF.
        std::vector<uint8_t> preset(2 * kSector, 0xFF);
        preset[0x10] = 0x00;
        preset[kSector + 0x10] = 0x00;
        GatewayProcess gateway("M25P05", scratch, 0.001, preset);
        ASSERT_TRUE(gateway.IsRunning());
        const ByteMap image = ToByteMap(kSector + 0x40, Pattern(3, 5));
        const ProcessResult result =
            RunJob({"write", gateway.Address(), "M25P05", {"-file", ImageFile(image, 1), "-erasetype", eraseType}});
        ASSERT_EQ(0, result.status) << eraseType << ": " << result.err;
        const std::vector<uint8_t> memory = gateway.Memory();
        ASSERT_EQ(2 * kSector, memory.size());
        ExpectHolds(memory, image);
        EXPECT_EQ(0x00, memory[0x10]) << eraseType;
        EXPECT_EQ(0x00, memory[kSector + 0x10]) << eraseType;
        // The erase type is stored exactly as given, including the unusual values 3 and 7.
        EXPECT_THAT(ReadFile(scratch.Path() + ".foxrc/Orvanta GmbH/Ferrowrite"),
                    HasSubstr(std::string("SPIEraseType=") + eraseType + "\n"));
    }
}

TEST_F(BatchJobTest, WriteWithoutEraseOverProgrammedBitsFailsVerify)
{
    // Every byte starts at 0x00, with no erase (type 2). The 0x5A image cannot be programmed over
    // bits that are already cleared, so readback differs and the job ends with 162.
    GatewayProcess gateway("M25P05", scratch, 0.001, std::vector<uint8_t>(0x1000, 0x00));
    ASSERT_TRUE(gateway.IsRunning());
    const ByteMap image = ToByteMap(0x100, std::vector<uint8_t>(0x40, 0x5A));
    const ProcessResult result =
        RunJob({"write", gateway.Address(), "M25P05", {"-file", ImageFile(image, 1), "-erasetype", "2"}});
    EXPECT_EQ(162, result.status);
    EXPECT_THAT(result.err, HasSubstr("0x2000000"));
    EXPECT_THAT(result.err, HasSubstr("Verify of written data failed."));
}

TEST_F(BatchJobTest, ChecksumErrorStopsTheJobUnlessAllowed)
{
    const ByteMap image = ToByteMap(0x20, Pattern(0x40, 3));
    std::string text = IntelHex(image);
    // Corrupt the checksum of the second line; its data stays readable.
    const size_t second = text.find('\n') + 1;
    const size_t end = text.find('\n', second);
    // The flip always changes the last checksum digit: '0' becomes '1', and anything else becomes
    // '0'. Only the checksum goes wrong; the data digits stay valid hex. This relies on the line
    // ending in '\n' directly after the checksum.
    text[end - 1] = text[end - 1] == '0' ? '1' : '0';
    const std::string path = scratch.File("bad.hex");
    WriteFile(path, text);

    // This in-process gateway counts connections. Zero connections afterwards proves the checksum
    // error stopped the job before any contact.
    SimGateway refused;
    ASSERT_TRUE(refused.StartOnFreeLoopback(5002)) << refused.LastError();
    const ProcessResult stopped = RunJob({"write", refused.Address(), "M95040", {"-file", path}});
    EXPECT_EQ(146, stopped.status);
    EXPECT_THAT(stopped.err, HasSubstr("0x92"));
    EXPECT_EQ(0u, refused.AcceptedConnections());

    // A separate gateway process serves the permitted run, so its memory holds only what that run
    // wrote.
    GatewayProcess gateway("M95040", scratch);
    ASSERT_TRUE(gateway.IsRunning());
    const ProcessResult allowed = RunJob({"write", gateway.Address(), "M95040", {"-file", path, "-nocrcerror"}});
    ASSERT_EQ(0, allowed.status) << allowed.err;
    ExpectHolds(gateway.Memory(), image);
}

class BatchReadTest : public BatchJobTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(BatchReadTest, SavesTheWholeMemory)
{
    const int fileType = GetParam();
    const std::vector<uint8_t> contents = Pattern(512, 11);
    // The 512 preset bytes are compared against the whole saved file, so the test also checks that
    // the read covers exactly this many bytes.
    GatewayProcess gateway("M95040", scratch, 0.001, contents);
    ASSERT_TRUE(gateway.IsRunning());
    const std::string path = scratch.File("read.out");
    const ProcessResult result =
        RunJob({"read", gateway.Address(), "M95040", {"-file", path, "-filetype", std::to_string(fileType)}});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string saved = ReadFile(path);
    std::optional<ByteMap> read;
    if (fileType == 1)
        read = ParseIntelHex(saved);
    else if (fileType == 2)
        read = ParseSRecord(saved);
    else
        read = ToByteMap(0, std::vector<uint8_t>(saved.begin(), saved.end()));
    // On a parse failure, the start of the saved file is shown to reveal what format was written.
    ASSERT_TRUE(read.has_value()) << saved.substr(0, 200);
    EXPECT_EQ(ToByteMap(0, contents), *read);
}

// Every file type but 1 and 2 saves raw binary.
INSTANTIATE_TEST_SUITE_P(FileTypes, BatchReadTest, ::testing::Values(0, 1, 2, 3, 7, -1),
                         [](const auto& info)
                         { return (info.param < 0 ? "Minus" : "Type") + std::to_string(std::abs(info.param)); });

TEST_F(BatchJobTest, ReadIntoAnUnwritablePathReportsTheSaveFailure)
{
    GatewayProcess gateway("M95010", scratch);
    ASSERT_TRUE(gateway.IsRunning());
    // A regular file used as a directory makes blocker + "/read.hex" impossible to create.
    const std::string blocker = scratch.File("plain-file");
    WriteFile(blocker, "x");
    const ProcessResult result = RunJob({"read", gateway.Address(), "M95010", {"-file", blocker + "/read.hex"}});
    // Either of two save-failure statuses is accepted.
    EXPECT_TRUE(result.status == 128 || result.status == 129) << result.status;
    EXPECT_THAT(result.err, HasSubstr("0x8"));
}

class BatchClearTest : public BatchJobTest, public ::testing::WithParamInterface<const char*>
{
};

// M25P05 has a chip erase; M95040 is cleared by writing 0xFF over it.
TEST_P(BatchClearTest, LeavesTheMemoryErased)
{
    // Only 512 bytes are preset to 0x00, yet the check below covers the whole memory. Any byte
    // left un-erased fails the test.
    GatewayProcess gateway(GetParam(), scratch, 0.001, std::vector<uint8_t>(512, 0x00));
    ASSERT_TRUE(gateway.IsRunning());
    const ProcessResult result = RunJob({"clear", gateway.Address(), GetParam(), {}});
    ASSERT_EQ(0, result.status) << result.err;
    const std::vector<uint8_t> memory = gateway.Memory();
    // Without this guard, an empty memory would compare equal to an empty expected vector.
    ASSERT_FALSE(memory.empty());
    EXPECT_EQ(std::vector<uint8_t>(memory.size(), 0xFF), memory);
}

INSTANTIATE_TEST_SUITE_P(Types, BatchClearTest, ::testing::Values("M25P05", "M95040"));

// A job stores the values it ran with, so the next run and the window start from them.
TEST_F(BatchJobTest, JobStoresItsSettings)
{
    GatewayProcess gateway("M25P05", scratch);
    ASSERT_TRUE(gateway.IsRunning());
    const ProcessResult result = RunJob({"clear", gateway.Address(), "M25P05", {"-baudrate", "250000"}});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string registry = ReadFile(scratch.Path() + ".foxrc/Orvanta GmbH/Ferrowrite");
    EXPECT_THAT(registry, HasSubstr("[SETTINGS]"));
    EXPECT_THAT(registry, HasSubstr("ipaddress=" + gateway.Address() + "\n"));
    EXPECT_THAT(registry, HasSubstr("device=M25P05\n"));
    EXPECT_THAT(registry, HasSubstr("SPIBaudrate=250000\n"));
}

TEST_F(BatchJobTest, SetSendsTheSpiParameters)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    // The set command takes no -eeprom, so the command line is built by hand instead of through
    // RunJob.
    const ProcessResult result = e2e::Run({FerrowritePath(), "set", "-ipaddress", gateway.Address(), "-baudrate",
                                           "400000", "-level", "2", "-volt", "1", "-clock", "3"},
                                          scratch.Path());
    ASSERT_EQ(0, result.status) << result.err;
    const std::optional<SimSpiGlobals> globals = gateway.LastSpiGlobals();
    ASSERT_TRUE(globals.has_value());
    // The recorded values match -baudrate, -level, -volt and -clock in the order given.
    EXPECT_EQ((SimSpiGlobals{400000, 2, 1, 3}), *globals);
}

TEST_F(BatchJobTest, UnknownMemoryTypeIsRefused)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    for (const char* command : {"read", "write", "clear"})
    {
        const ProcessResult result =
            RunJob({command, gateway.Address(), "NoSuchPart", {"-file", scratch.File("any.hex")}});
        EXPECT_EQ(160, result.status) << command;
        EXPECT_THAT(result.err, HasSubstr("0xa0")) << command;
    }
    // None of the three commands contacted the gateway, so the unknown part is refused before
    // connecting.
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

TEST_F(BatchJobTest, UnreachableGatewayGivesTheConnectionStatus)
{
    // An address is obtained but no gateway is started on it, so the connection attempt fails.
    const std::string nobody = SimFreeLoopbackAddress(5002);
    ASSERT_FALSE(nobody.empty());
    const ProcessResult result = RunJob({"clear", nobody, "M95010", {}});
    // Any status in 172..176 is accepted, because the exact connection failure may vary.
    EXPECT_GE(result.status, 172);
    EXPECT_LE(result.status, 176);
    EXPECT_THAT(result.err, HasSubstr("Ferrowrite: result 0x"));
}

TEST_F(BatchJobTest, PartBusyPastTheDeviceTimeoutGivesStepTimeout)
{
    // A time scale this large keeps the chip erase busy for days.
    GatewayProcess gateway("M25P05", scratch, 1e9);
    ASSERT_TRUE(gateway.IsRunning());
    // With the part kept busy, the 300 given as -devicetimeout expires long before the erase would
    // finish.
    const ProcessResult result = RunJob({"clear", gateway.Address(), "M25P05", {"-devicetimeout", "300"}});
    EXPECT_EQ(164, result.status);
    EXPECT_THAT(result.err, HasSubstr("0x4000000"));
    EXPECT_THAT(result.err, HasSubstr("Step timeout."));
}

// A part that stays busy is polled with pauses wherever the job waits for it first:
// before an erase, before the first read packet, before the page mode is known. At most
// a few hundred status reads a second, not as many as the gateway can answer.
TEST_F(BatchJobTest, PartThatStaysBusyIsNotHammered)
{
    const struct
    {
        const char* command;
        const char* memory;
        // The first byte of the request that each family uses to read its status; it is used below
        // to pick out polls.
        uint8_t statusOpcode;
    } cases[] = {
        {"write", "M25P80", 0x05},
        {"read", "M25P80", 0x05},
        {"clear", "AT45DB041D", 0xD7},
        {"write", "AT45DB041D", 0xD7},
    };
    // One image file is made and shared by both write cases; the read case saves into its own file
    // instead.
    const std::string image = ImageFile(ToByteMap(0x100, Pattern(64, 7)), 1);
    for (const auto& c : cases)
    {
        SimGateway gateway;
        // The part never reports ready, so every case ends in a step timeout after the 1500 given
        // as -devicetimeout.
        gateway.SetMemoryPart(c.memory).SetHeldBusy(true);
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        const ProcessResult result = RunJob(
            {c.command,
             gateway.Address(),
             c.memory,
             {"-file", c.command == std::string("read") ? scratch.File("read.hex") : image, "-devicetimeout", "1500"}});
        EXPECT_EQ(164, result.status) << c.command << " " << c.memory << ": " << result.err;
        const std::vector<SimTelegram> received = gateway.Received();
        // Polls are counted as SPI data requests whose first byte is that family's status opcode.
        const auto polls = std::count_if(received.begin(), received.end(),
                                         [&](const SimTelegram& telegram)
                                         {
                                             return telegram.command == SimCommand::kSpiDataReq &&
                                                    !telegram.data.empty() && telegram.data[0] == c.statusOpcode;
                                         });
        EXPECT_GT(polls, 1) << c.command << " " << c.memory;
        // More than one poll shows the job kept waiting. Fewer than 600 within the timeout shows
        // it paused between polls instead of sending them as fast as the gateway answers.
        EXPECT_LT(polls, 600) << c.command << " " << c.memory;
    }
}
} // namespace
