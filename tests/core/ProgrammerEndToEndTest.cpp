// Write, verify and read against simulated parts of every family, checking the whole
// memory afterwards: what the image says, and nothing else changed beyond the erased units.
// The whole-memory read covers every byte of the part in its page mode; a part smaller than
// its type (the FM25CL64S chip) repeats itself over the type's size.

#include "ProgrammerTestSupport.h"
#include "SimDataFlash.h"

#include <algorithm>

namespace
{
struct PartCase
{
    const char* name;
    SimPageMode mode;
};

void PrintTo(const PartCase& c, std::ostream* out)
{
    *out << c.name << (c.mode == SimPageMode::PowerOfTwo ? " power-of-two pages" : "");
}

std::string CaseName(const ::testing::TestParamInfo<PartCase>& info)
{
    return std::string(info.param.name) + (info.param.mode == SimPageMode::PowerOfTwo ? "_pow2" : "");
}

// Blocks with unaligned starts and ends, one crossing a page boundary, one starting on a
// page boundary and ending inside the page, one across the middle of the memory (a sector
// boundary on flash, the ninth address bit on the 512-byte EEPROMs), one near the end.
void AddSparseBlocks(CHexfile& image, uint32_t size, uint32_t page)
{
    const struct
    {
        int64_t start;
        uint32_t length;
    } blocks[] = {
        {page / 2 + 3, page + page / 3},
        {3 * page, page / 2 + 1},
        {size / 2 - 5, 10},
        {size - page - 5, page},
    };
    unsigned seed = 1;
    for (const auto& block : blocks)
    {
        const auto data = Pattern(block.length, seed++);
        image.AddBlock(block.start, data.data(), block.length);
    }
}

// Unit size in bytes of the part's current page mode.
int64_t UnitBytes(const CEEPromType& type, int unit, uint32_t page)
{
    return static_cast<int64_t>(unit) / type.GetPageSize() * page;
}

// The memory after a write: the erased units that the image touches set to 0xFF, then the image.
std::vector<uint8_t> Expected(std::vector<uint8_t> memory, const CHexfile& image, const CEEPromType& type,
                              int eraseMode, uint32_t page)
{
    int64_t unit = 0;
    // A type without chip erase gets BULK too, which leaves the memory as it was.
    if (eraseMode == ERASE_MODE_BULK && type.HasBulkErase())
        unit = static_cast<int64_t>(memory.size());
    else if (eraseMode == ERASE_MODE_SECTOR)
        unit = UnitBytes(type, type.GetSectorSize(), page);
    else if (eraseMode == ERASE_MODE_BLOCK)
        unit = UnitBytes(type, type.GetBlockSize(), page);
    if (unit > 0)
        for (const auto& block : image.GetBlocks())
        {
            const int64_t from = block->GetStart() / unit * unit;
            const int64_t to = block->GetEnd() / unit * unit + unit;
            std::fill(memory.begin() + from, memory.begin() + std::min<int64_t>(to, memory.size()), 0xFF);
        }
    for (const auto& block : image.GetBlocks())
        std::copy(block->GetData(), block->GetData() + block->GetLength(), memory.begin() + block->GetStart());
    return memory;
}

uint32_t CurrentPage(SimMemoryPart& part, const CEEPromType& type)
{
    if (auto* dataFlash = dynamic_cast<SimDataFlash*>(&part))
        return static_cast<uint32_t>(dataFlash->PageSize());
    return static_cast<uint32_t>(type.GetPageSize());
}

class ProgrammerEndToEnd : public SimulatedPart, public ::testing::WithParamInterface<PartCase>
{
};
} // namespace

TEST_P(ProgrammerEndToEnd, WriteVerifyAndReadTheWholeMemory)
{
    const CEEPromType type = BuiltinType(GetParam().name);
    SimMemoryPart& part = Attach(GetParam().name, GetParam().mode);
    const uint32_t page = CurrentPage(part, type);
    part.Preset(0, Pattern(part.Size(), 99));
    const std::vector<uint8_t> before = part.Contents();

    CHexfile image;
    AddSparseBlocks(image, static_cast<uint32_t>(part.Size()), page);
    auto engine = MakeEngine(&image, type, ERASE_TYPE_AUTOMATIC);
    ASSERT_EQ(engine->Write(), 0) << engine->GetResultText();
    ASSERT_EQ(engine->Verify(), 0) << engine->GetResultText();
    EXPECT_EQ(engine->m_nBytes, 2LL * image.GetTotalSize());
    // The standard-mode DataFlash chose its units after learning its page size.
    const int mode = CErasePlan::Choose(ERASE_TYPE_AUTOMATIC, type, CMemoryGeometry(type, page), &image).GetMode();
    const std::vector<uint8_t> expected = Expected(before, image, type, mode, page);
    ASSERT_TRUE(part.Contents() == expected) << "erase mode " << mode;

    CHexfile memory;
    auto reader = MakeEngine(&memory, type, ERASE_TYPE_AUTOMATIC);
    reader->SetWholeMemory();
    ASSERT_EQ(reader->Read(), 0) << reader->GetResultText();
    ASSERT_EQ(memory.GetBlocks().size(), 1u);
    const CHexBlock& read = *memory.GetBlocks().at(0);
    EXPECT_EQ(read.GetStart(), 0);
    EXPECT_EQ(read.GetLength(), type.GetSize() / type.GetPageSize() * page);
    EXPECT_EQ(reader->m_oTotals, std::vector<int>{static_cast<int>(read.GetLength())});
    size_t wrong = 0;
    for (size_t i = 0; i < read.GetLength(); ++i)
        wrong += read.GetData()[i] != expected[i % expected.size()];
    EXPECT_EQ(wrong, 0u);
    for (const auto& block : image.GetBlocks())
        EXPECT_TRUE(
            std::equal(block->GetData(), block->GetData() + block->GetLength(), read.GetData() + block->GetStart()))
            << "block at " << block->GetStart();
}

INSTANTIATE_TEST_SUITE_P(
    Families, ProgrammerEndToEnd,
    ::testing::Values(PartCase{"M25P80", SimPageMode::Standard}, PartCase{"AT25F512", SimPageMode::Standard},
                      PartCase{"AT25F2048", SimPageMode::Standard}, PartCase{"M95128", SimPageMode::Standard},
                      PartCase{"M95040", SimPageMode::Standard}, PartCase{"AT25040A", SimPageMode::Standard},
                      PartCase{"AT25080A", SimPageMode::Standard}, PartCase{"FM25CL64S", SimPageMode::Standard},
                      PartCase{"AT45DB041D", SimPageMode::Standard}, PartCase{"AT45DB041D", SimPageMode::PowerOfTwo},
                      PartCase{"AT45DB161D", SimPageMode::Standard}, PartCase{"AT45DB161D", SimPageMode::PowerOfTwo}),
    CaseName);
