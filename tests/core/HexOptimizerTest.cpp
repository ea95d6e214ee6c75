/*
 * Tests CHexOptimizer, which builds a new image from a source CHexfile. CutValue drops runs of one
 * byte value that reach a minimum length, CutRange drops an inclusive address range, and
 * OptimizedName derives the name for the result. Each case adds blocks to a source, runs one
 * operation and compares the block layout of the copy. The value cases also check every kept byte
 * against the source byte at the same address.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CHexOptimizer.h"
#include "HexTestSupport.h"

namespace
{
using Layout = std::vector<std::pair<int64_t, uint32_t>>;

// Makes count copies of the low byte of value.
std::vector<uint8_t> Repeat(int value, size_t count)
{
    return std::vector<uint8_t>(count, static_cast<uint8_t>(value));
}

// Concatenates the parts, in order, into one byte vector.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Adds one block per (start, bytes) pair, in the given order.
void AddBlocks(CHexfile& source, std::initializer_list<std::pair<int64_t, std::vector<uint8_t>>> blocks)
{
    for (const auto& [start, bytes] : blocks)
        source.AddBlock(start, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(HexOptimizer, CutValueDropsLongRunsWithinEachBlock)
{
    // Each case is one block at address 0, and expected is the (start, length) layout left after
    // cutting. In "run inside" the FF bytes at 2..9 are cut, leaving {0, 2} and {0xA, 2}. A run of
    // exactly minLength is cut and one byte shorter is kept. A value above 0xFF never matches a
    // byte, and a minLength of 0 cuts nothing.
    const struct
    {
        const char* name;
        std::vector<uint8_t> block;
        uint32_t value;
        uint32_t minLength;
        Layout expected;
    } cases[] = {
        {"run inside", Join({Bytes({1, 2}), Repeat(0xFF, 8), Bytes({3, 4})}), 0xFF, 8, {{0x0000, 2}, {0x000A, 2}}},
        {"run first", Join({Repeat(0xFF, 8), Bytes({1, 2})}), 0xFF, 8, {{0x0008, 2}}},
        {"run last", Join({Bytes({1}), Repeat(0xFF, 8)}), 0xFF, 8, {{0x0000, 1}}},
        {"run too short", Join({Bytes({1}), Repeat(0xFF, 7), Bytes({2})}), 0xFF, 8, {{0x0000, 9}}},
        {"shorter minimum", Join({Bytes({1}), Repeat(0xFF, 7), Bytes({2})}), 0xFF, 7, {{0x0000, 1}, {0x0008, 1}}},
        {"value above a byte", Repeat(0xFF, 16), 0x1FF, 8, {{0x0000, 16}}},
        {"minimum 0 cuts nothing", Join({Bytes({1}), Repeat(0xFF, 9)}), 0xFF, 0, {{0x0000, 10}}},
        {"only the run", Repeat(0x00, 12), 0x00, 8, {}},
    };
    for (const auto& c : cases)
    {
        CHexfile source;
        AddBlocks(source, {{0, c.block}});
        // The result is a separate image; the next test checks that the source keeps its blocks.
        const auto copy = CHexOptimizer::CutValue(source, c.value, c.minLength);
        EXPECT_EQ(BlockLayout(*copy), c.expected) << c.name;
        // Kept bytes keep their addresses, so each byte in the copy must equal the source byte
        // there.
        for (const auto& [address, value] : ImageBytes(*copy))
            EXPECT_EQ(value, source.GetByte(address)) << c.name << " at " << address;
    }
}

TEST(HexOptimizer, CutValueJudgesRunsPerBlock)
{
    // Four FF end the first block and four more begin the second: neither run is 8 long.
    CHexfile source;
    // The blocks are contiguous, since 0x100 + 5 = 0x105, so only the block boundary keeps the
    // eight FF from counting as one run.
    AddBlocks(source, {{0x100, Join({Bytes({1}), Repeat(0xFF, 4)})}, {0x105, Join({Repeat(0xFF, 4), Bytes({2})})}});
    const auto copy = CHexOptimizer::CutValue(source, 0xFF, 8);
    EXPECT_EQ(BlockLayout(*copy), (Layout{{0x100, 5}, {0x105, 5}}));
    // The min of the copy is 0 rather than 0x100, its max 0x109 is the end of the last block, and
    // its format is left undefined.
    EXPECT_EQ(copy->GetMinAddress(), 0) << "the copy's dump starts at 0";
    EXPECT_EQ(copy->GetMaxAddress(), 0x109);
    EXPECT_EQ(copy->GetFormat(), CHexfile::formatUndefined);
    EXPECT_EQ(BlockLayout(source), (Layout{{0x100, 5}, {0x105, 5}})) << "the source stays as it was";
}

TEST(HexOptimizer, CutRangeKeepsWhatLiesOutside)
{
    // first..last is the source block, filled with 0x5A, and start..end is the inclusive range
    // that is cut. Cutting 0x10..0x1F from 0x00..0x3F leaves 0x10 bytes at 0 and 0x20 bytes from
    // 0x20. A cut that covers one edge keeps only the far side, and a cut just past the block
    // keeps it whole. An end of 0xFFFFFFFF cuts up to the top of the 32-bit space.
    const struct
    {
        int64_t first;
        int64_t last;
        uint32_t start;
        uint32_t end;
        Layout expected;
    } cases[] = {
        {0x00, 0x3F, 0x10, 0x1F, {{0x00, 0x10}, {0x20, 0x20}}},
        {0x10, 0x1F, 0x10, 0x1F, {}},
        {0x18, 0x2F, 0x10, 0x1F, {{0x20, 0x10}}},
        {0x00, 0x1E, 0x10, 0x1F, {{0x00, 0x10}}},
        {0x00, 0x1F, 0x10, 0x1F, {{0x00, 0x10}}},
        {0x00, 0x0F, 0x10, 0x10, {{0x00, 0x10}}},
        {0x80000000, 0x8000000F, 0x80000004, 0xFFFFFFFF, {{0x80000000, 4}}},
    };
    for (const auto& c : cases)
    {
        // The block length is last - first + 1, for example 0x40 for 0x00..0x3F.
        const std::vector<uint8_t> bytes = Repeat(0x5A, static_cast<size_t>(c.last - c.first + 1));
        CHexfile source;
        AddBlocks(source, {{c.first, bytes}});
        const auto copy = CHexOptimizer::CutRange(source, c.start, c.end);
        EXPECT_EQ(BlockLayout(*copy), c.expected) << std::hex << c.first << "-" << c.last;
    }
}

TEST(HexOptimizer, NameGetsTheSuffixBeforeTheLastDot)
{
    // "Optimized" goes before the last dot of the whole string, even a dot in a directory part as
    // in "/data/v1.2/image". With no dot at all, it is appended.
    EXPECT_EQ(CHexOptimizer::OptimizedName("image.hex"), "imageOptimized.hex");
    EXPECT_EQ(CHexOptimizer::OptimizedName("/data/v1.2/image.tar.s19"), "/data/v1.2/image.tarOptimized.s19");
    EXPECT_EQ(CHexOptimizer::OptimizedName("/data/v1.2/image"), "/data/v1Optimized.2/image");
    EXPECT_EQ(CHexOptimizer::OptimizedName("tmp3"), "tmp3Optimized");
}
} // namespace
