#include "ProgrammerTestSupport.h"

#include <limits>

namespace
{
struct Block
{
    int64_t start;
    uint32_t length;
};

struct Choice
{
    int mode;
    std::vector<unsigned> sectors;
    std::vector<unsigned> blocks;
    size_t pages;
    bool sector0a;
    bool sector0b;
};

Choice Choose(const CEEPromType& type, const std::vector<Block>& blocks, int eraseType = ERASE_TYPE_AUTOMATIC)
{
    CHexfile image;
    for (const Block& block : blocks)
        image.AddBlock(block.start, nullptr, block.length);
    CHexProgrammer engine(&image);
    engine.SetSpiParameters(1000000, 0, 0, 0, eraseType);
    const int mode = engine.SetDevice(type);
    EXPECT_EQ(mode, engine.GetEraseMode());
    return {mode,
            engine.GetSectorList(),
            engine.GetBlockList(),
            engine.GetPageList().size(),
            engine.GetSector0a(),
            engine.GetSector0b()};
}
} // namespace

TEST(ProgrammerEraseMode, SectorsAgainstBulkOnSerialFlash)
{
    const CEEPromType m25p80 = BuiltinType("M25P80");
    const Choice nine = Choose(m25p80, {{0, 9 * 65536}});
    EXPECT_EQ(nine.mode, ERASE_MODE_SECTOR) << "9000 ms < 10000 ms";
    EXPECT_EQ(nine.sectors, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Choose(m25p80, {{0, 10 * 65536}}).mode, ERASE_MODE_BULK) << "a tie goes to the larger unit";
}

TEST(ProgrammerEraseMode, EveryTouchedUnitIsErased)
{
    const CEEPromType m25p80 = BuiltinType("M25P80");
    // 32 bytes across the boundary of sectors 0 and 1: both hold image bytes.
    EXPECT_EQ(Choose(m25p80, {{0xFFF0, 0x20}}).sectors, (std::vector<unsigned>{0, 1}));
    // One sector long, but starting inside sector 2: it reaches into sector 3.
    EXPECT_EQ(Choose(m25p80, {{0x20100, 0x10000}}).sectors, (std::vector<unsigned>{2, 3}));
    // Unsorted, overlapping units are listed once, in the order first met.
    EXPECT_EQ(Choose(m25p80, {{0x30000, 16}, {0x10, 16}, {0x30100, 16}}).sectors, (std::vector<unsigned>{3, 0}));

    const Choice dataFlash = Choose(BuiltinType("AT45DB041D"), {{0x7F0, 0x20}});
    EXPECT_EQ(dataFlash.mode, ERASE_MODE_BLOCK);
    EXPECT_EQ(dataFlash.blocks, (std::vector<unsigned>{0, 1}));
}

TEST(ProgrammerEraseMode, DataFlashExamples)
{
    const CEEPromType at45 = BuiltinType("AT45DB041D");
    // Pages 13 x 16 = 208, blocks 30 x 2 = 60, sectors 1600, bulk 6000.
    const Choice twoBlocks = Choose(at45, {{0, 4096}});
    EXPECT_EQ(twoBlocks.mode, ERASE_MODE_BLOCK);
    EXPECT_EQ(twoBlocks.pages, 16u);
    EXPECT_TRUE(twoBlocks.sector0a && twoBlocks.sector0b);
    // A block shorter than a page adds no page; the single block is cheapest then.
    const Choice short_ = Choose(at45, {{0, 100}});
    EXPECT_EQ(short_.pages, 0u);
    EXPECT_EQ(short_.mode, ERASE_MODE_BLOCK);
    // Whole pages of data are cheapest erased by their own program command.
    EXPECT_EQ(Choose(at45, {{0, 256}}).mode, ERASE_MODE_PAGE);

    const CEEPromType sectors = SectorOnly(at45);
    const Choice only0b = Choose(sectors, {{0x900, 1000}});
    EXPECT_EQ(only0b.mode, ERASE_MODE_SECTOR);
    EXPECT_FALSE(only0b.sector0a);
    EXPECT_TRUE(only0b.sector0b);
    const Choice only0a = Choose(sectors, {{0x100, 100}});
    EXPECT_TRUE(only0a.sector0a);
    EXPECT_FALSE(only0a.sector0b);
    // Ending on the last byte of block 0 does not touch part 0b.
    EXPECT_FALSE(Choose(sectors, {{0, 2048}}).sector0b);
    EXPECT_TRUE(Choose(sectors, {{0, 2049}}).sector0b);
}

TEST(ProgrammerEraseMode, EraseTypeAndImage)
{
    const CEEPromType m25p80 = BuiltinType("M25P80");
    EXPECT_EQ(Choose(m25p80, {{0, 16}}, ERASE_TYPE_FULL).mode, ERASE_MODE_BULK);
    EXPECT_EQ(Choose(m25p80, {{0, 16}}, ERASE_TYPE_NONE).mode, ERASE_MODE_NONE);
    EXPECT_EQ(Choose(m25p80, {{0, 16}}, ERASE_TYPE_VALUE).mode, ERASE_MODE_NONE);
    // Any value other than automatic and full erase erases nothing.
    for (int other : {7, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        EXPECT_EQ(Choose(m25p80, {{0, 16}}, other).mode, ERASE_MODE_NONE) << other;
    // An image without bytes leaves the memory alone instead of erasing the chip.
    EXPECT_EQ(Choose(m25p80, {}).mode, ERASE_MODE_NONE);
    // No erase command at all: BULK, which sends only what the family has.
    EXPECT_EQ(Choose(BuiltinType("M95128"), {{0, 16}}).mode, ERASE_MODE_BULK);

    CHexProgrammer withoutImage(nullptr);
    withoutImage.SetSpiParameters(1000000, 0, 0, 0, ERASE_TYPE_AUTOMATIC);
    EXPECT_EQ(withoutImage.SetDevice(m25p80), ERASE_MODE_BULK);
}

TEST(ProgrammerEraseMode, DataFlashAddressSplit)
{
    const struct
    {
        int pageSize;
        int64_t address;
        uint32_t pageBits;
        uint32_t offset;
    } cases[] = {
        {256, 0x12345, 0x12300, 0x45},     {264, 300, 1 << 9, 36},
        {512, 0x1FFFF, 0x1FE00, 0x1FF},    {528, 528 * 5 + 7, 5 << 10, 7},
        {1024, 0x7FFFFF, 0x7FFC00, 0x3FF}, {1056, 1056 * 8191 + 1055, 8191u << 11, 1055},
    };
    for (const auto& c : cases)
    {
        uint32_t pageBits = 0;
        uint32_t offset = 0;
        CHexProgrammer::SplitDataFlashAddress(c.pageSize, c.address, pageBits, offset);
        EXPECT_EQ(pageBits, c.pageBits) << c.pageSize << " " << c.address;
        EXPECT_EQ(offset, c.offset) << c.pageSize << " " << c.address;
    }
}
