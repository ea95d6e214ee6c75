// Serial flash, serial EEPROM and FRAM driven by raw SPI transfers.

#include "SimFram.h"
#include "SimPartFactory.h"
#include "SimSerialEeprom.h"
#include "SimSerialFlash.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// SPI opcodes for write enable, write disable and read status register.
constexpr uint8_t kWren = 0x06;
constexpr uint8_t kWrdi = 0x04;
constexpr uint8_t kRdsr = 0x05;

// The status byte is clocked out during the dummy byte that follows the opcode, so it is the
// second received byte.
uint8_t Status(SimSpiTarget& part)
{
    return part.Transfer({kRdsr, 0x00})[1];
}

// The 24-bit address is sent most significant byte first; 0x000100 goes out as 00 01 00. The four
// bytes received during opcode and address are dropped, and count dummy bytes clock out the data.
Bytes Read3(SimSpiTarget& part, uint32_t address, size_t count)
{
    Bytes tx{0x03, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    tx.resize(4 + count);
    const Bytes rx = part.Transfer(tx);
    return {rx.begin() + 4, rx.end()};
}

// Page program 0x02 with a 24-bit big-endian address and the data in the same transfer.
void Program3(SimSpiTarget& part, uint32_t address, const Bytes& data)
{
    Bytes tx(4 + data.size());
    tx[0] = 0x02;
    tx[1] = uint8_t(address >> 16);
    tx[2] = uint8_t(address >> 8);
    tx[3] = uint8_t(address);
    std::copy(data.begin(), data.end(), tx.begin() + 4);
    part.Transfer(tx);
}

// Each case holds the part name, its erase opcodes, and the sizes in bytes of the whole part, a
// page and a sector.
struct FlashCase
{
    const char* name;
    uint8_t sectorErase;
    uint8_t chipErase;
    size_t size;
    size_t pageSize;
    size_t sectorSize;
};

// Lets gtest print a case by its part name.
void PrintTo(const FlashCase& c, std::ostream* os)
{
    *os << c.name;
}

class SimSerialFlashTest : public testing::TestWithParam<FlashCase>
{
protected:
    // Time scale 0 removes busy times, so each program or erase is finished before the next
    // transfer.
    SimSerialFlashTest() : part(GetParam().name) { part.SetTimeScale(0); }
    SimSerialFlash part;
};

// Status bit 1 (0x02) is the write-enable latch. A program needs the latch and clears it, so a
// second program without WREN is ignored.
TEST_P(SimSerialFlashTest, ProgramsOnlyWithTheLatchAndOnlyClearsBits)
{
    Program3(part, 0x100, {0x00});
    EXPECT_EQ(part.Peek(0x100, 1), Bytes{0xFF}) << "program without write enable";

    part.Transfer({kWren});
    EXPECT_EQ(Status(part), 0x02);
    Program3(part, 0x100, {0xF0, 0x5A});
    EXPECT_EQ(Status(part), 0x00) << "latch cleared by the program";
    Program3(part, 0x100, {0x00});
    EXPECT_EQ(part.Peek(0x100, 2), (Bytes{0xF0, 0x5A}));

    part.Transfer({kWren});
    Program3(part, 0x100, {0x0F, 0xFF});
    // Programming only clears bits: 0xF0 & 0x0F = 0x00, and 0x5A & 0xFF stays 0x5A.
    EXPECT_EQ(part.Peek(0x100, 2), (Bytes{0x00, 0x5A})) << "new = old AND data";

    part.Transfer({kWren});
    part.Transfer({kWrdi});
    Program3(part, 0x100, {0x00, 0x00});
    EXPECT_EQ(part.Peek(0x101, 1), Bytes{0x5A}) << "write disable";

    // A WREN transfer with a byte after the opcode sets no latch.
    part.Transfer({kWren, 0x00});
    EXPECT_EQ(Status(part), 0x00) << "write enable must end right after its opcode";
    EXPECT_EQ(Read3(part, 0x100, 2), (Bytes{0x00, 0x5A}));
}

// The address counter wraps inside the page, so four bytes started two before the page end put the
// last two at the page start.
TEST_P(SimSerialFlashTest, PageProgramWrapsWithinItsPage)
{
    const size_t page = GetParam().pageSize;
    const uint32_t pageStart = 3 * page;
    part.Transfer({kWren});
    Program3(part, pageStart + page - 2, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(part.Peek(pageStart + page - 2, 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(part.Peek(pageStart, 2), (Bytes{0x33, 0x44}));
    EXPECT_EQ(part.Peek(pageStart + page, 1), Bytes{0xFF}) << "next page untouched";

    // More than a page: only the last page-size bytes are programmed.
    Bytes data(page + 2);
    // The first two bytes are 0x00 and the rest 0xF7. If the leading zeros were programmed, the
    // AND would leave 0x00 at the page start.
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<uint8_t>(i < 2 ? 0x00 : 0xF7);
    }
    part.Transfer({kWren});
    Program3(part, 5 * page, data);
    // With page = 256, the 258 bytes start at 5*256, and the first three bytes there read 0xF7, so
    // the two zeros were not kept.
    EXPECT_EQ(part.Peek(5 * page, 3), (Bytes{0xF7, 0xF7, 0xF7}));
}

TEST_P(SimSerialFlashTest, ErasesSectorsAndChipOnlyOnExactCommands)
{
    const FlashCase& c = GetParam();
    // Filling with 0x00 makes erased bytes (0xFF) stand out.
    part.Fill(0x00);
    // An address inside sector 1. With a 64 KiB sector it is 0x010123, sent as 01 01 23.
    const uint32_t inSector1 = static_cast<uint32_t>(c.sectorSize + 0x123);
    part.Transfer({c.sectorErase, uint8_t(inSector1 >> 16), uint8_t(inSector1 >> 8), uint8_t(inSector1)});
    EXPECT_EQ(part.Peek(c.sectorSize, 1), Bytes{0x00}) << "erase without write enable";

    part.Transfer({kWren});
    // An erase with an extra byte after the address is ignored, and the latch it would have used
    // stays set.
    part.Transfer({c.sectorErase, uint8_t(inSector1 >> 16), uint8_t(inSector1 >> 8), uint8_t(inSector1), 0x00});
    EXPECT_EQ(part.Peek(c.sectorSize, 1), Bytes{0x00}) << "chip select rose late";
    EXPECT_EQ(Status(part), 0x02);

    part.Transfer({c.sectorErase, uint8_t(inSector1 >> 16), uint8_t(inSector1 >> 8), uint8_t(inSector1)});
    const Bytes all = part.Contents();
    EXPECT_EQ(all[c.sectorSize - 1], 0x00);
    EXPECT_EQ(all[c.sectorSize], 0xFF);
    EXPECT_EQ(all[2 * c.sectorSize - 1], 0xFF);
    // Parts with only two sectors have no sector 2 to check.
    if (c.size > 2 * c.sectorSize)
    {
        EXPECT_EQ(all[2 * c.sectorSize], 0x00);
    }
    EXPECT_EQ(Status(part), 0x00);

    part.Transfer({kWren});
    // The chip erase with a trailing byte is ignored. The latch stays set, so the exact command
    // that follows works without another WREN.
    part.Transfer({c.chipErase, 0x00});
    EXPECT_EQ(part.Peek(0, 1), Bytes{0x00});
    part.Transfer({c.chipErase});
    EXPECT_EQ(part.Contents(), Bytes(c.size, 0xFF));
}

TEST_P(SimSerialFlashTest, BusyPartAnswersOnlyTheStatusRead)
{
    const FlashCase& c = GetParam();
    part.Preset(0, {0x12});
    // While the part is held busy, status bit 0 is set, WREN sets no latch and a read clocks out
    // 0xFF.
    part.SetHeldBusy(true);
    EXPECT_EQ(Status(part), 0x01);
    part.Transfer({kWren});
    EXPECT_EQ(Status(part), 0x01) << "write enable while busy";
    EXPECT_EQ(Read3(part, 0, 1), Bytes{0xFF}) << "read while busy";
    part.SetHeldBusy(false);
    EXPECT_EQ(Read3(part, 0, 1), Bytes{0x12});

    // A sector erase keeps the part busy for its (scaled) erase time.
    part.SetTimeScale(1000);
    part.Transfer({kWren});
    part.Transfer({c.sectorErase, 0, 0, 0});
    EXPECT_EQ(Status(part) & 0x01, 0x01);
    EXPECT_TRUE(part.IsBusy());
}

TEST_P(SimSerialFlashTest, ReadsWrapAtTheMemoryEnd)
{
    const size_t size = GetParam().size;
    // A read starting two bytes before the end continues from address 0.
    part.Preset(size - 2, {0xA1, 0xA2});
    part.Preset(0, {0xB1, 0xB2});
    EXPECT_EQ(Read3(part, static_cast<uint32_t>(size - 2), 4), (Bytes{0xA1, 0xA2, 0xB1, 0xB2}));
}

// Test names come from the part names.
INSTANTIATE_TEST_SUITE_P(Parts, SimSerialFlashTest,
                         testing::Values(FlashCase{"M25P80", 0xD8, 0xC7, 1048576, 256, 65536},
                                         FlashCase{"M25P05", 0xD8, 0xC7, 65536, 256, 32768},
                                         FlashCase{"AT25F512", 0x52, 0x62, 65536, 128, 32768},
                                         FlashCase{"AT25F4096", 0x52, 0x62, 524288, 256, 65536}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimSerialEeprom, WritesReplaceBytesAndWrapWithinThePage)
{
    SimSerialEeprom part("M95128"); // 64-byte pages, two address bytes
    part.SetTimeScale(0);
    part.Fill(0x00);
    part.Transfer({0x02, 0x00, 0x40, 0xAB});
    EXPECT_EQ(part.Peek(0x40, 1), Bytes{0x00}) << "write without write enable";

    part.Transfer({kWren});
    // The write starts at 0x7E in the 64-byte page 0x40 to 0x7F. 0x7E and 0x7F take FF and 0F,
    // then 11 and 22 wrap to 0x40 and 0x41.
    part.Transfer({0x02, 0x00, 0x7E, 0xFF, 0x0F, 0x11, 0x22});
    EXPECT_EQ(part.Peek(0x7E, 2), (Bytes{0xFF, 0x0F})) << "bytes replaced, not ANDed";
    EXPECT_EQ(part.Peek(0x40, 2), (Bytes{0x11, 0x22})) << "wrap to the page start";
    EXPECT_EQ(part.Peek(0x80, 1), Bytes{0x00});
    EXPECT_FALSE(part.WriteEnabled());
    // A read is not bounded by the page. After three bytes of opcode and address it gives 0x0F
    // from 0x7F, then 0x00 from 0x80.
    EXPECT_EQ(part.Transfer({0x03, 0x00, 0x7F, 0, 0}), (Bytes{0xFF, 0xFF, 0xFF, 0x0F, 0x00}));
}

TEST(SimSerialEeprom, WriteCycleKeepsThePartBusy)
{
    SimSerialEeprom part("AT25640A");
    // The scaled write cycle keeps the part busy after the write, so the following WREN and read
    // are ignored.
    part.SetTimeScale(1000);
    part.Transfer({kWren});
    part.Transfer({0x02, 0x00, 0x10, 0x42});
    EXPECT_EQ(Status(part) & 0x01, 0x01);
    part.Transfer({kWren});
    EXPECT_EQ(Status(part) & 0x02, 0x00) << "write enable ignored while busy";
    // Index 3 is the first data byte after the opcode and two address bytes.
    EXPECT_EQ(part.Transfer({0x03, 0x00, 0x10, 0x00})[3], 0xFF) << "read ignored while busy";
}

struct NinthBitCase
{
    const char* name;
    size_t size;
};

void PrintTo(const NinthBitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SimSerialEepromNinthBit : public testing::TestWithParam<NinthBitCase>
{
};

TEST_P(SimSerialEepromNinthBit, OpcodeBit3IsAddressBit8OnTheLargestParts)
{
    SimSerialEeprom part(GetParam().name);
    part.SetTimeScale(0);
    part.Transfer({kWren});
    // 0x0A is the write opcode 0x02 with bit 3 set. On 512-byte parts it writes to 0x110 instead
    // of 0x10.
    part.Transfer({0x0A, 0x10, 0xAB});
    part.Transfer({kWren});
    part.Transfer({0x02, 0x11, 0xCD});
    // On 512-byte parts, 0x0B (read with bit 3) at 0x10 gives 0xAB from 0x110, then 0xFF from
    // 0x111, which the plain write to 0x11 did not touch.
    if (GetParam().size == 512)
    {
        EXPECT_EQ(part.Peek(0x110, 1), Bytes{0xAB});
        EXPECT_EQ(part.Peek(0x10, 1), Bytes{0xFF});
        EXPECT_EQ(part.Transfer({0x0B, 0x10, 0x00, 0x00}), (Bytes{0xFF, 0xFF, 0xAB, 0xFF}));
    }
    else
    {
        // Smaller parts ignore the bit; address bits above the size are ignored too.
        EXPECT_EQ(part.Peek(0x10 % GetParam().size, 1), Bytes{0xAB});
        EXPECT_EQ(part.Transfer({0x0B, 0x10, 0x00})[2], 0xAB);
    }
    // The plain write and read at 0x11 agree on every part.
    EXPECT_EQ(part.Transfer({0x03, 0x11, 0x00})[2], 0xCD);
}

INSTANTIATE_TEST_SUITE_P(Parts, SimSerialEepromNinthBit,
                         testing::Values(NinthBitCase{"M95040", 512}, NinthBitCase{"AT25040A", 512},
                                         NinthBitCase{"M95020", 256}, NinthBitCase{"AT25010A", 128}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimFram, WritesRunAcrossPagesWrapAtEightKibAndNeverBusy)
{
    SimFram part;
    // A nonzero time scale still leaves the FRAM never busy.
    part.SetTimeScale(1000);
    EXPECT_EQ(part.Size(), 8192u);
    part.Transfer({kWren});
    // Two bytes from 0x03FF cross 0x400 without wrapping to a page start.
    part.Transfer({0x02, 0x03, 0xFF, 0x01, 0x02});
    EXPECT_EQ(part.Peek(0x3FF, 2), (Bytes{0x01, 0x02})) << "no page wrap";
    EXPECT_EQ(Status(part), 0x00) << "never busy, latch cleared";

    part.Transfer({kWren});
    // Address 0xFFFF is masked to 13 bits, 0x1FFF, so the second byte wraps to 0.
    part.Transfer({0x02, 0xFF, 0xFF, 0x0A, 0x0B}); // upper three address bits ignored
    EXPECT_EQ(part.Peek(0x1FFF, 1), Bytes{0x0A});
    EXPECT_EQ(part.Peek(0, 1), Bytes{0x0B});
    part.Transfer({0x02, 0x00, 0x00, 0x55});
    // Read address 0x2000 masks to 0, which still holds 0x0B because the write without WREN was
    // ignored.
    EXPECT_EQ(part.Transfer({0x03, 0x20, 0x00, 0x00})[3], 0x0B) << "write without latch ignored";
}

TEST(SimPartNames, EveryBuiltInTypeHasAPartAndUnknownNamesAreRefused)
{
    const std::vector<std::string> names = SimPartNames();
    // 33 built-in names, each of which must create a part reporting the same name.
    EXPECT_EQ(names.size(), 33u);
    for (const std::string& name : names)
    {
        const auto part = SimCreatePart(name);
        ASSERT_TRUE(part) << name;
        EXPECT_EQ(part->Name(), name);
    }
    EXPECT_FALSE(SimCreatePart("M25P81"));
    // Each part class throws when given the name of another family's part.
    EXPECT_THROW(SimSerialFlash("M95128"), std::invalid_argument);
    EXPECT_THROW(SimSerialEeprom("M25P80"), std::invalid_argument);
    EXPECT_THROW(SimFram("FM25L16"), std::invalid_argument);
}

} // namespace
