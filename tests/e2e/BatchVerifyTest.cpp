// The job word "verify" of the real program against a simulated memory: it compares and
// names the first difference, loads its image as "write" does, and never erases or
// programs (the gateway's log of telegrams shows what it sent).

#include "BatchE2ESupport.h"
#include "CHexfile.h"
#include "SimGateway.h"
#include "SimMemoryPart.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace
{
constexpr uint32_t kStart = 0x100;
constexpr size_t kLength = 0x400;

class BatchVerifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = &gateway.SetMemoryPart("M25P05");
        ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
        part->Preset(kStart, image);
        imageFile = scratch.Write("image.hex", IntelHex(ToByteMap(kStart, image)));
    }

    // Without a display, and without -nowindow: the job runs as with it.
    ProcessResult Verify(const std::string& file)
    {
        return RunWithoutDisplay(
            {FerrowritePath(), "verify", "-ipaddress", gateway.Address(), "-eeprom", "M25P05", "-file", file},
            scratch.Path());
    }

    // The SPI commands the gateway was sent: only status and data reads.
    void ExpectOnlyReads()
    {
        std::set<uint8_t> opcodes;
        for (const SimTelegram& telegram : gateway.Received())
            if (telegram.command == SimCommand::kSpiDataReq && !telegram.data.empty())
                opcodes.insert(telegram.data[0]);
        EXPECT_EQ(opcodes, (std::set<uint8_t>{0x03, 0x05})) << "read data and read status only";
    }

    ScratchDirectory scratch;
    SimGateway gateway;
    SimMemoryPart* part = nullptr;
    const std::vector<uint8_t> image = Pattern(kLength, 9);
    std::string imageFile;
};

TEST_F(BatchVerifyTest, AgreeingMemoryGivesZero)
{
    const ProcessResult result = Verify(imageFile);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    ExpectOnlyReads();
}

// One byte differs at the first address of the image, or at its last: 162, and the line
// names the address, the memory's byte and the image's byte.
TEST_F(BatchVerifyTest, OneDifferingByteAtEitherEndIsNamed)
{
    for (const size_t offset : {size_t{0}, kLength - 1})
    {
        SCOPED_TRACE(offset);
        const uint32_t address = kStart + static_cast<uint32_t>(offset);
        const uint8_t memory = static_cast<uint8_t>(image[offset] ^ 0x5A);
        part->Preset(address, {memory});
        gateway.ClearReceived();
        const ProcessResult result = Verify(imageFile);
        EXPECT_EQ(162, result.status);
        EXPECT_EQ("Ferrowrite: result 0x2000000: Verify of written data failed. Mismatch at address " +
                      CHexfile::HexString(address, 8) + ": memory " + CHexfile::HexString(memory, 2) + ", image " +
                      CHexfile::HexString(image[offset], 2) + ".\n",
                  result.err);
        ExpectOnlyReads();
        part->Preset(address, {image[offset]});
    }
}

// The image is loaded before anything is sent, and refused as "write" refuses it.
TEST_F(BatchVerifyTest, ImageIsRefusedAsWriteRefusesIt)
{
    std::string damaged = IntelHex(ToByteMap(kStart, image));
    // Another last digit in the checksum of the first record.
    char& digit = damaged[damaged.find('\n') - 1];
    digit = digit == '0' ? '1' : '0';
    const ProcessResult result = Verify(scratch.Write("damaged.hex", damaged));
    EXPECT_EQ(146, result.status);
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}
} // namespace
