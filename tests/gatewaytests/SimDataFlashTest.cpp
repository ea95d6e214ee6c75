// DataFlash driven by raw SPI transfers in both page modes.

#include "SimDataFlash.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

// One part in one page mode together with what the tests expect of it. pageShift is the page
// size's bit count rounded up, so 264-byte pages need 9 bits and 256-byte pages need 8.
struct FlashCase
{
    const char* name;
    SimPageMode mode;
    size_t pages;
    size_t pageSize;    // in this mode
    unsigned pageShift; // bit position of the page number in a byte address
    size_t sectorPages;
    // The full status byte when idle. It differs between the two modes of one part only in bit 0,
    // e.g. 0x9D for power-of-two and 0x9C for standard on AT45DB041D.
    uint8_t readyStatus;
};

// Lets gtest show the part name in messages instead of the struct's raw bytes.
void PrintTo(const FlashCase& c, std::ostream* os)
{
    *os << c.name;
}

class SimDataFlashTest : public testing::TestWithParam<FlashCase>
{
protected:
    // Time scale 0 means no command leaves the part busy; the busy test raises it again.
    SimDataFlashTest() : part(GetParam().name, GetParam().mode) { part.SetTimeScale(0); }

    static uint32_t Address(size_t page, size_t offset)
    {
        // Page 5, offset 3 with 264-byte pages (shift 9) gives 0xA00 | 3 = 0xA03.
        return static_cast<uint32_t>(page << GetParam().pageShift | offset);
    }

    // Sends opcode, three big-endian address bytes, then more, all in one transfer; the result
    // holds the bytes clocked back.
    Bytes Command(uint8_t opcode, size_t page, size_t offset = 0, const Bytes& more = {})
    {
        const uint32_t a = Address(page, offset);
        Bytes tx(4 + more.size());
        tx[0] = opcode;
        tx[1] = uint8_t(a >> 16);
        tx[2] = uint8_t(a >> 8);
        tx[3] = uint8_t(a);
        std::copy(more.begin(), more.end(), tx.begin() + 4);
        return part.Transfer(tx);
    }

    Bytes PageBytes(size_t page) { return part.Peek(page * GetParam().pageSize, GetParam().pageSize); }

    SimDataFlash part;
};

TEST_P(SimDataFlashTest, StatusReportsReadyDensityAndPageMode)
{
    EXPECT_EQ(part.Size(), GetParam().pages * GetParam().pageSize);
    // D7 answers 0xFF for the opcode byte, then the status once for every further byte.
    EXPECT_EQ(part.Transfer({0xD7, 0x00, 0x00}), (Bytes{0xFF, GetParam().readyStatus, GetParam().readyStatus}));
}

TEST_P(SimDataFlashTest, BufferWriteThenPageProgramWithAndWithoutErase)
{
    const size_t last = GetParam().pageSize - 1;
    // Zeros page 5 first, so the built-in erase of 0x83 is visible.
    part.Preset(5 * GetParam().pageSize, Bytes(GetParam().pageSize, 0x00));
    Command(0x84, 0, last, {0x5A, 0xA5}); // wraps to offset 0 of the buffer
    EXPECT_EQ(part.Buffer(0)[last], 0x5A);
    EXPECT_EQ(part.Buffer(0)[0], 0xA5);

    // 0x83 programs buffer 1 into page 5; the expectation relies on buffer 1's unwritten bytes
    // being 0xFF.
    Command(0x83, 5);
    Bytes expected(GetParam().pageSize, 0xFF);
    expected[last] = 0x5A;
    expected[0] = 0xA5;
    EXPECT_EQ(PageBytes(5), expected) << "built-in erase";

    // Without erase the buffer only clears bits.
    Command(0x87, 0, 0, {0x0F});
    part.Preset(6 * GetParam().pageSize, {0x3C});
    // Without erase the page becomes old AND buffer: 0x3C AND 0x0F = 0x0C, while the next byte
    // stays 0xFF.
    Command(0x89, 6);
    EXPECT_EQ(part.Peek(6 * GetParam().pageSize, 2), (Bytes{0x0C, 0xFF}));

    // Page to buffer keeps the rest of a page for a partial update.
    Command(0x53, 5);
    EXPECT_EQ(part.Buffer(0), expected);
    Command(0x84, 0, 1, {0x77});
    Command(0x88, 7);
    expected[1] = 0x77;
    EXPECT_EQ(PageBytes(7), expected);

    // Program through buffer 2 in one command.
    Command(0x85, 8, 2, {0x99});
    EXPECT_EQ(part.Peek(8 * GetParam().pageSize, 3), (Bytes{0x0F, 0xFF, 0x99}));
}

TEST_P(SimDataFlashTest, ReadsWrapAsTheirCommandsSay)
{
    const size_t size = GetParam().pageSize;
    part.Preset(3 * size - 1, {0x10, 0x20}); // last byte of page 2, first of page 3
    part.Preset(2 * size, {0x30});

    // D2 takes four dummy bytes after the address, so data starts at index 8. Offset size - 1
    // holds 0x10, and the read wraps to offset 0 of the same page, which holds 0x30.
    Bytes pageRead = Command(0xD2, 2, size - 1, Bytes(4 + 2, 0x00));
    EXPECT_EQ(Bytes(pageRead.begin() + 8, pageRead.end()), (Bytes{0x10, 0x30})) << "D2 wraps within the page";

    // 0B takes one dummy byte, so data starts at index 5, and the byte after page 2 comes from the
    // first byte of page 3.
    Bytes arrayRead = Command(0x0B, 2, size - 1, Bytes(1 + 2, 0x00));
    EXPECT_EQ(Bytes(arrayRead.begin() + 5, arrayRead.end()), (Bytes{0x10, 0x20})) << "0B runs into the next page";

    part.Preset(part.Size() - 1, {0x40});
    // 03 has no dummy byte, so data starts at index 4; the byte after the last one is address 0,
    // which is 0xFF.
    Bytes endRead = Command(0x03, GetParam().pages - 1, size - 1, Bytes(2, 0x00));
    EXPECT_EQ(Bytes(endRead.begin() + 4, endRead.end()), (Bytes{0x40, 0xFF})) << "03 wraps at the memory end";
}

TEST_P(SimDataFlashTest, ErasesPagesBlocksSectorPartsAndChip)
{
    const FlashCase& c = GetParam();
    const auto erased = [&](size_t page) { return PageBytes(page) == Bytes(c.pageSize, 0xFF); };
    part.Fill(0x00);

    // An extra byte after the address cancels the page erase.
    Command(0x81, 20, 0, {0x00});
    EXPECT_FALSE(erased(20)) << "chip select rose late";
    Command(0x81, 20);
    EXPECT_TRUE(erased(20));
    EXPECT_FALSE(erased(19));
    EXPECT_FALSE(erased(21));

    // Blocks are eight pages, so page 13 lies in block 1.
    Command(0x50, 13); // block 1: pages 8-15
    EXPECT_FALSE(erased(7));
    EXPECT_TRUE(erased(8));
    EXPECT_TRUE(erased(15));
    EXPECT_FALSE(erased(16));

    part.Fill(0x00);
    // Sector 0 is split: an address in block 0 erases sector 0a, and any later page of sector 0
    // erases sector 0b.
    Command(0x7C, 3); // sector 0a: block 0
    EXPECT_TRUE(erased(0));
    EXPECT_TRUE(erased(7));
    EXPECT_FALSE(erased(8));
    Command(0x7C, 8); // sector 0b: the rest of sector 0
    EXPECT_TRUE(erased(8));
    EXPECT_TRUE(erased(c.sectorPages - 1));
    EXPECT_FALSE(erased(c.sectorPages));
    // Any page inside sector 2 erases the whole of sector 2.
    Command(0x7C, 2 * c.sectorPages + 5);
    EXPECT_FALSE(erased(2 * c.sectorPages - 1));
    EXPECT_TRUE(erased(2 * c.sectorPages));
    EXPECT_TRUE(erased(3 * c.sectorPages - 1));
    EXPECT_FALSE(erased(3 * c.sectorPages));

    // The chip erase takes a four-byte sequence; a fifth byte cancels it.
    part.Transfer({0xC7, 0x94, 0x80, 0x9A, 0x00});
    EXPECT_FALSE(erased(c.pages - 1));
    part.Transfer({0xC7, 0x94, 0x80, 0x9A});
    EXPECT_EQ(part.Contents(), Bytes(part.Size(), 0xFF));
}

TEST_P(SimDataFlashTest, BusyPartServesStatusAndTheOtherBufferOnly)
{
    // A large time scale keeps the program running through every check below.
    part.SetTimeScale(1000);
    Command(0x84, 0, 0, {0x11});
    Command(0x83, 1); // programs from buffer 1
    const uint8_t status = part.Transfer({0xD7, 0x00})[1];
    EXPECT_EQ(status & 0x80, 0) << "bit 7 clear while busy";
    // Apart from the ready bit, the status matches the idle value.
    EXPECT_EQ(status & 0x3F, GetParam().readyStatus & 0x3F);

    Command(0x84, 0, 0, {0x22});
    // Buffer 1 feeds the running program, so writes to it are ignored until the part is ready.
    EXPECT_EQ(part.Buffer(0)[0], 0x11) << "buffer in use";
    Command(0x87, 0, 0, {0x33});
    EXPECT_EQ(part.Buffer(1)[0], 0x33) << "the other buffer is free";
    Command(0x81, 1);
    EXPECT_EQ(part.Peek(GetParam().pageSize, 1), Bytes{0x11}) << "erase ignored while busy";
    EXPECT_EQ(Command(0xD2, 1, 0, Bytes(5, 0x00)).back(), 0xFF) << "read ignored while busy";

    // 0x06 has no meaning for this part and does not end the busy state.
    part.Transfer({0x06}); // no write-enable latch: ignored, still busy
    EXPECT_TRUE(part.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Parts, SimDataFlashTest,
                         testing::Values(FlashCase{"AT45DB041D", SimPageMode::PowerOfTwo, 2048, 256, 8, 256, 0x9D},
                                         FlashCase{"AT45DB041D", SimPageMode::Standard, 2048, 264, 9, 256, 0x9C},
                                         FlashCase{"AT45DB081D", SimPageMode::Standard, 4096, 264, 9, 256, 0xA4},
                                         FlashCase{"AT45DB161D", SimPageMode::PowerOfTwo, 4096, 512, 9, 256, 0xAD},
                                         FlashCase{"AT45DB161D", SimPageMode::Standard, 4096, 528, 10, 256, 0xAC},
                                         FlashCase{"AT45DB321D", SimPageMode::PowerOfTwo, 8192, 512, 9, 128, 0xB5},
                                         FlashCase{"AT45DB321D", SimPageMode::Standard, 8192, 528, 10, 128, 0xB4},
                                         FlashCase{"AT45DB642D", SimPageMode::PowerOfTwo, 8192, 1024, 10, 256, 0xBD},
                                         FlashCase{"AT45DB642D", SimPageMode::Standard, 8192, 1056, 11, 256, 0xBC}),
                         [](const auto& info) {
                             // The suffix keeps the test names unique, since each part appears in
                             // both page modes.
                             return std::string(info.param.name) +
                                    (info.param.mode == SimPageMode::PowerOfTwo ? "_binary" : "_standard");
                         });

} // namespace
