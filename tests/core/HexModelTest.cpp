/*
 * Tests the image model CHexfile and the sparse byte map CHexByteMap. The CHexfile cases build
 * images with AddBlock and SetByte, then check the block list, the total size, GetByte reads and
 * the min and max addresses. AddBlock and SetByte only ever raise the max; RecalcMinMax is what
 * derives both limits from the blocks. The CHexByteMap cases store single bytes and check that
 * ToBlocks turns them into blocks of contiguous runs, in ascending address order. BlockLayout,
 * ImageBytes and Bytes come from the shared test support header.
 */
#include <gtest/gtest.h>

#include "CHexByteMap.h"
#include "HexTestSupport.h"

namespace
{
// Bytes 0 to 15; cases that pass a shorter length take a prefix of it.
const std::vector<uint8_t> Sixteen = Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
}

TEST(HexModel, NewModelIsEmpty)
{
    CHexfile image;
    EXPECT_EQ(image.GetFormat(), CHexfile::formatUndefined);
    EXPECT_EQ(image.GetMinAddress(), 0);
    EXPECT_EQ(image.GetMaxAddress(), 0);
    EXPECT_TRUE(image.GetBlocks().empty());
    EXPECT_EQ(image.GetTotalSize(), 0u);
    // An address held by no block reads as 0.
    EXPECT_EQ(image.GetByte(0), 0);
}

TEST(HexModel, UnnamedImagesAreNumberedOnward)
{
    // Three unnamed images in a row must get consecutive numbers, so the counter runs across
    // instances. The first number is read back and only checked to be at least 1, so the case
    // holds whatever count came before it.
    CHexfile first, second, third;
    first.SetFileName(nullptr);
    second.SetFileName(nullptr);
    third.SetFileName(nullptr);
    ASSERT_EQ(first.GetFileName().rfind("tmp", 0), 0u);
    // The name is "tmp" followed by a decimal number; substr(3) skips the prefix, so "tmp7" gives
    // 7.
    const int number = std::stoi(first.GetFileName().substr(3));
    EXPECT_GE(number, 1);
    EXPECT_EQ(second.GetFileName(), "tmp" + std::to_string(number + 1));
    EXPECT_EQ(third.GetFileName(), "tmp" + std::to_string(number + 2));

    third.SetFileName("image.hex");
    EXPECT_EQ(third.GetFileName(), "image.hex");
}

TEST(HexModel, AddBlockRaisesOnlyTheMaxAddress)
{
    CHexfile image;
    image.AddBlock(0x1000, Sixteen.data(), 16);
    EXPECT_EQ(image.GetMaxAddress(), 0x100F);
    // The min stays at its initial 0 rather than following the lowest block start, 0x1000.
    EXPECT_EQ(image.GetMinAddress(), 0);
    // A block below the first is appended after it, not sorted in: the layout keeps the order of
    // the AddBlock calls.
    image.AddBlock(0x0, Sixteen.data(), 4);
    EXPECT_EQ(BlockLayout(image), (std::vector<std::pair<int64_t, uint32_t>>{{0x1000, 16}, {0x0, 4}}));
    // The new block ends at 0x0 + 4 - 1 = 3, below 0x100F, so the max does not move.
    EXPECT_EQ(image.GetMaxAddress(), 0x100F);
    EXPECT_EQ(image.GetTotalSize(), 20u);

    // A null data pointer still adds a block of the given length, which reads back as zeros; the
    // max becomes 0x3000 + 2 - 1 = 0x3001.
    image.AddBlock(0x3000, nullptr, 2);
    EXPECT_EQ(image.GetByte(0x3001), 0);
    EXPECT_EQ(image.GetMaxAddress(), 0x3001);
}

TEST(HexModel, SetByteChangesHeldBytesOrAppendsABlock)
{
    CHexfile image;
    image.AddBlock(0x1000, Sixteen.data(), 16);
    image.AddBlock(0x0, Sixteen.data(), 4);

    // An address inside a held block is changed in place, so the block count stays at 2.
    image.SetByte(0x1005, 0xAA);
    EXPECT_EQ(image.GetBlocks().size(), 2u);
    EXPECT_EQ(image.GetByte(0x1005), 0xAA);

    // An address outside all blocks gets a new one-byte block appended last, which raises the max
    // to 0x2000 and leaves the min at 0.
    image.SetByte(0x2000, 0x55);
    EXPECT_EQ(BlockLayout(image).back(), (std::pair<int64_t, uint32_t>{0x2000, 1}));
    EXPECT_EQ(image.GetMaxAddress(), 0x2000);
    EXPECT_EQ(image.GetMinAddress(), 0x0);
    EXPECT_EQ(image.GetByte(0x2000), 0x55);
    EXPECT_EQ(image.GetByte(0x1800), 0) << "a gap";
    EXPECT_EQ(image.GetByte(0x2001), 0) << "above the max address";
}

TEST(HexModel, RecalcMinMaxFollowsBlocksAndKeepsMinWithoutThem)
{
    CHexfile image;
    image.AddBlock(0x500, Sixteen.data(), 16);
    image.AddBlock(0x200, Sixteen.data(), 2);
    // Lowest start 0x200 and highest end 0x500 + 16 - 1 = 0x50F.
    image.RecalcMinMax();
    EXPECT_EQ(image.GetMinAddress(), 0x200);
    EXPECT_EQ(image.GetMaxAddress(), 0x50F);

    image.Clear();
    EXPECT_EQ(image.GetMinAddress(), 0x200) << "Clear keeps the addresses";
    EXPECT_EQ(image.GetMaxAddress(), 0x50F);
    // With no blocks left, RecalcMinMax sets the max to 0 but leaves the min at its last value.
    image.RecalcMinMax();
    EXPECT_EQ(image.GetMaxAddress(), 0);
    EXPECT_EQ(image.GetMinAddress(), 0x200);
}

namespace
{
// Stores each (address, value) pair in a fresh map, in the given order, and returns the blocks
// that ToBlocks builds from the map.
CHexBlockList MapBlocks(const std::vector<std::pair<uint32_t, uint8_t>>& stores)
{
    CHexByteMap map;
    for (const auto& [address, value] : stores)
        map.SetByte(address, value);
    CHexBlockList blocks;
    map.ToBlocks(blocks);
    return blocks;
}

// Copies each block's start and bytes out, so that whole block lists compare with EXPECT_EQ.
std::vector<std::pair<int64_t, std::vector<uint8_t>>> Contents(const CHexBlockList& blocks)
{
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> contents;
    for (const auto& block : blocks)
        contents.emplace_back(block->GetStart(),
                              std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetLength()));
    return contents;
}
} // namespace

TEST(HexByteMap, RunsJoinAcrossPagesAndGapsSplit)
{
    using Expected = std::vector<std::pair<int64_t, std::vector<uint8_t>>>;
    // 0x0FFE to 0x1001 cross address 0x1000 yet form one block, so contiguous bytes join over that
    // boundary.
    EXPECT_EQ(Contents(MapBlocks({{0x0FFE, 1}, {0x0FFF, 2}, {0x1000, 3}, {0x1001, 4}})),
              (Expected{{0x0FFE, Bytes({1, 2, 3, 4})}}));
    // A single missing address, 0x11, is enough to split a run.
    EXPECT_EQ(Contents(MapBlocks({{0x10, 1}, {0x12, 2}})), (Expected{{0x10, Bytes({1})}, {0x12, Bytes({2})}}));
    EXPECT_EQ(Contents(MapBlocks({{0x1001, 4}, {0x1000, 3}, {0x0FFF, 2}, {0x0FFE, 1}})),
              (Expected{{0x0FFE, Bytes({1, 2, 3, 4})}}))
        << "descending stores";
    EXPECT_EQ(Contents(MapBlocks({{0x20, 1}, {0x20, 9}})), (Expected{{0x20, Bytes({9})}})) << "last store wins";
    // Blocks come out ascending by start. A byte at 0xFFFFFFFF forms its own block rather than
    // wrapping round to join address 0.
    EXPECT_EQ(Contents(MapBlocks({{0xFFFFFFFF, 7}, {0x0, 6}})), (Expected{{0x0, Bytes({6})}, {0xFFFFFFFF, Bytes({7})}}))
        << "the top of the address space does not join the bottom";
    EXPECT_TRUE(MapBlocks({}).empty());
}

TEST(HexByteMap, FullPagesAndDistantRunsComeOutInOrder)
{
    CHexByteMap map;
    // The expected start 0xFFFFD000 = 0xFFFFF000 - 2 * PageSize holds only for a PageSize of
    // 0x1000. The three pages then end at 0xFFFFD000 + 0x3000 - 1 = 0xFFFFFFFF, the top of the
    // address space.
    for (uint32_t i = 0; i < 3 * CHexByteMap::PageSize; ++i)
        map.SetByte(0xFFFFF000u - CHexByteMap::PageSize * 2 + i, static_cast<uint8_t>(i));
    // A lone byte at 0 must come out as a separate first block.
    map.SetByte(0, 0x11);
    CHexBlockList blocks;
    map.ToBlocks(blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->GetStart(), 0);
    EXPECT_EQ(blocks[1]->GetStart(), 0xFFFFD000);
    ASSERT_EQ(blocks[1]->GetLength(), 3 * CHexByteMap::PageSize);
    // Each byte was stored as i truncated to 8 bits, so the values cycle 0 to 255 through the run.
    for (uint32_t i = 0; i < blocks[1]->GetLength(); ++i)
        ASSERT_EQ(blocks[1]->GetData()[i], static_cast<uint8_t>(i)) << i;
}
