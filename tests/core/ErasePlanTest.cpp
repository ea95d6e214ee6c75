#include "CErasePlan.h"
#include "ProgrammerTestSupport.h"

#include <algorithm>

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
    // DataFlash sector 0 is two units: its first block (0a) and the rest (0b).
    bool sector0a;
    bool sector0b;
};

std::vector<unsigned> Indices(const std::vector<int64_t>& starts, int unit)
{
    std::vector<unsigned> indices;
    for (int64_t start : starts)
        indices.push_back(static_cast<unsigned>(start / unit));
    return indices;
}

Choice Choose(const CEEPromType& type, const std::vector<Block>& blocks, EraseType eraseType = ERASE_TYPE_AUTOMATIC)
{
    CHexfile image;
    for (const Block& block : blocks)
        image.AddBlock(block.start, nullptr, block.length);
    const CErasePlan plan = CErasePlan::Choose(eraseType, type, CMemoryGeometry(type), &image);
    const std::vector<int64_t>& sectors = plan.Starts(ERASE_MODE_SECTOR);
    const auto has = [&sectors](int64_t start)
    { return std::find(sectors.begin(), sectors.end(), start) != sectors.end(); };
    return {plan.GetMode(),
            Indices(sectors, type.GetSectorSize()),
            Indices(plan.Starts(ERASE_MODE_BLOCK), type.GetBlockSize()),
            plan.Starts(ERASE_MODE_PAGE).size(),
            has(0),
            type.GetBlockSize() > 0 && has(type.GetBlockSize())};
}
} // namespace

TEST(ErasePlan, SectorsAgainstBulkOnSerialFlash)
{
    const CEEPromType m25p80 = BuiltinType("M25P80");
    const Choice nine = Choose(m25p80, {{0, 9 * 65536}});
    EXPECT_EQ(nine.mode, ERASE_MODE_SECTOR) << "9000 ms < 10000 ms";
    EXPECT_EQ(nine.sectors, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Choose(m25p80, {{0, 10 * 65536}}).mode, ERASE_MODE_BULK) << "a tie goes to the larger unit";
}

TEST(ErasePlan, EveryTouchedUnitIsErased)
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

TEST(ErasePlan, DataFlashExamples)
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

TEST(ErasePlan, EraseTypeAndImage)
{
    const CEEPromType m25p80 = BuiltinType("M25P80");
    EXPECT_EQ(Choose(m25p80, {{0, 16}}, ERASE_TYPE_FULL).mode, ERASE_MODE_BULK);
    EXPECT_EQ(Choose(m25p80, {{0, 16}}, ERASE_TYPE_NONE).mode, ERASE_MODE_NONE);
    EXPECT_EQ(Choose(m25p80, {{0, 16}}, ERASE_TYPE_VALUE).mode, ERASE_MODE_NONE);
    // Any value other than automatic and full erase erases nothing.
    for (int other : {7, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        EXPECT_EQ(Choose(m25p80, {{0, 16}}, static_cast<EraseType>(other)).mode, ERASE_MODE_NONE) << other;
    // An image without bytes leaves the memory alone instead of erasing the chip.
    EXPECT_EQ(Choose(m25p80, {}).mode, ERASE_MODE_NONE);
    // No erase command at all: BULK, which sends only what the family has.
    EXPECT_EQ(Choose(BuiltinType("M95128"), {{0, 16}}).mode, ERASE_MODE_BULK);

    EXPECT_EQ(CErasePlan::Choose(ERASE_TYPE_AUTOMATIC, m25p80, CMemoryGeometry(m25p80), nullptr).GetMode(),
              ERASE_MODE_BULK);
}

// A fill of the whole memory on a part without chip erase is erased by the units it has,
// never by the chip erase it lacks.
TEST(ErasePlan, AFillNeverChipErases)
{
    CEEPromType noBulk = BuiltinType("AT45DB041D");
    noBulk.bulkErase = false;
    CHexfile fill;
    fill.AddBlock(0, nullptr, 540672);
    const CMemoryGeometry standard(noBulk, 264);
    const CErasePlan plan = CErasePlan::Choose(ERASE_TYPE_FULL, noBulk, standard, &fill, true);
    EXPECT_EQ(plan.GetMode(), ERASE_MODE_BLOCK);
    EXPECT_EQ(plan.Starts(ERASE_MODE_BLOCK).size(), 256u);
    EXPECT_EQ(
        CErasePlan::Choose(ERASE_TYPE_FULL, BuiltinType("M95040"), CMemoryGeometry(BuiltinType("M95040")), &fill, true)
            .GetMode(),
        ERASE_MODE_NONE);
}

// The units a type can be erased by are those that both it and its family have, largest
// first; DataFlash sector 0 is its first block and the rest.
TEST(ErasePlan, UnitsOfAType)
{
    const auto units = CErasePlan::Units(BuiltinType("AT45DB041D"));
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].mode, ERASE_MODE_BULK);
    EXPECT_EQ(units[1].mode, ERASE_MODE_SECTOR);
    EXPECT_EQ(units[1].size, 65536);
    EXPECT_EQ(units[1].firstSize, 2048);
    EXPECT_EQ(units[1].StartOf(100), 0);
    EXPECT_EQ(units[1].StartOf(5000), 2048);
    EXPECT_EQ(units[1].StartOf(65536 + 5000), 65536);
    EXPECT_EQ(units[1].Next(0), 2048);
    EXPECT_EQ(units[1].Next(2048), 65536);
    EXPECT_EQ(units[1].Next(65536), 131072);
    EXPECT_EQ(units[2].mode, ERASE_MODE_BLOCK);
    EXPECT_EQ(units[2].firstSize, 0);
    EXPECT_EQ(units[3].mode, ERASE_MODE_PAGE);

    EXPECT_EQ(CErasePlan::Units(BuiltinType("M25P80")).size(), 2u);
    EXPECT_TRUE(CErasePlan::Units(BuiltinType("M95128")).empty());
    // A type's flag without its family's command is no unit.
    CEEPromType blockOnSt = BuiltinType("M25P80");
    blockOnSt.blockErase = true;
    blockOnSt.blockSize = 4096;
    EXPECT_EQ(CErasePlan::Units(blockOnSt).size(), 2u);
}
