// The SPI commands that reach the part for the examples of each family, and the erase
// commands that each erase type and erase-mode choice sends.

#include "ProgrammerTestSupport.h"

#include <algorithm>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class ProgrammerCommands : public PartInProcess
{
protected:
    // Writes one block and returns the result; the image stays for inspection.
    int WriteBlock(const CEEPromType& type, int64_t start, const Bytes& data, EraseType eraseType,
                   bool stopAfterFirstPacket = false)
    {
        m_oImage.Clear();
        m_oImage.AddBlock(start, data.data(), static_cast<uint32_t>(data.size()));
        m_poEngine = MakeEngine(&m_oImage, type, eraseType);
        if (stopAfterFirstPacket)
            m_poEngine->m_fOnProgress = [](RecordingProgrammer& engine, const std::string& text)
            {
                if (text.rfind("Data written", 0) == 0)
                    engine.Cancel();
            };
        return m_poEngine->Write();
    }

    CHexfile m_oImage;
    std::unique_ptr<RecordingProgrammer> m_poEngine;
};
} // namespace

TEST_F(ProgrammerCommands, SerialFlashPacket)
{
    Attach("M25P80").Fill(0xFF);
    ASSERT_EQ(WriteBlock(BuiltinType("M25P80"), 0x100, {0xAA, 0xBB}, ERASE_TYPE_NONE), 0);
    const auto transfers = Transfers();
    const std::vector<Bytes> expected = {{0x05, 0x00}, {0x06}, {0x02, 0x00, 0x01, 0x00, 0xAA, 0xBB}};
    ASSERT_GE(transfers.size(), 4u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), transfers.begin()));
    EXPECT_EQ(transfers.back(), Bytes{0x04}) << "write disable ends the write";
}

TEST_F(ProgrammerCommands, ReadyPartNeedsOneStatusRead)
{
    Attach("M25P80");
    CHexfile image;
    image.AddBlock(0x100, nullptr, 16);
    auto engine = MakeEngine(&image, BuiltinType("M25P80"), ERASE_TYPE_NONE);
    ASSERT_EQ(engine->Read(), 0);
    const auto transfers = Transfers();
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0], (Bytes{0x05, 0x00}));
    EXPECT_EQ(Bytes(transfers[1].begin(), transfers[1].begin() + 4), (Bytes{0x03, 0x00, 0x01, 0x00}));
    EXPECT_FALSE(engine->SawText("Wait for status register"));
}

TEST_F(ProgrammerCommands, NinthAddressBitInTheOpcode)
{
    Attach("AT25040A");
    ASSERT_EQ(WriteBlock(BuiltinType("AT25040A"), 0x7C, Bytes(8, 0x11), ERASE_TYPE_NONE), 0);
    ASSERT_EQ(WriteBlock(BuiltinType("AT25040A"), 0x180, {0x22}, ERASE_TYPE_NONE), 0);
    EXPECT_EQ(Commands(0x02, 2), (std::vector<Bytes>{{0x02, 0x7C}, {0x02, 0x80}}));
    EXPECT_EQ(Commands(0x0A, 3), (std::vector<Bytes>{{0x0A, 0x80, 0x22}}));
    EXPECT_EQ(m_pPart->Peek(0x180, 1), Bytes{0x22});
    ASSERT_EQ(m_poEngine->Verify(), 0);
    EXPECT_EQ(Commands(0x0B, 2), (std::vector<Bytes>{{0x0B, 0x80}}));
}

TEST_F(ProgrammerCommands, DataFlashPartialPagesGoThroughTheBuffer)
{
    Attach("AT45DB041D", SimPageMode::Standard);
    const Bytes before = Pattern(m_pPart->Size(), 5);
    m_pPart->Preset(0, before);
    // 300 = page 1, offset 36 at 264-byte pages; two whole pages of data choose PAGE mode.
    const Bytes data = Pattern(2 * 264, 6);
    ASSERT_EQ(WriteBlock(BuiltinType("AT45DB041D"), 300, data, ERASE_TYPE_AUTOMATIC), 0);
    EXPECT_TRUE(Commands(0x50, 1).empty() && Commands(0x7C, 1).empty()) << "pages erased by their program";
    const auto transfers = Transfers();
    const auto first53 = std::find(transfers.begin(), transfers.end(), Bytes{0x53, 0x00, 0x02, 0x00});
    ASSERT_NE(first53, transfers.end());
    const auto buffer = std::find_if(first53, transfers.end(), [](const Bytes& t) { return t[0] == 0x84; });
    ASSERT_NE(buffer, transfers.end());
    EXPECT_EQ(*buffer, Concat({0x84, 0x00, 0x00, 0x24}, Bytes(data.begin(), data.begin() + 228)));
    EXPECT_EQ(Commands(0x83, 4).front(), (Bytes{0x83, 0x00, 0x02, 0x00}));
    // The last packet starts on page 3 and ends inside it: that page is fetched as well.
    EXPECT_EQ(Commands(0x53, 4), (std::vector<Bytes>{{0x53, 0x00, 0x02, 0x00}, {0x53, 0x00, 0x06, 0x00}}));
    Bytes expected = before;
    std::copy(data.begin(), data.end(), expected.begin() + 300);
    EXPECT_TRUE(m_pPart->Contents() == expected) << "the rest of pages 1 and 3 kept their bytes";

    // Without erase the buffer goes to the page by 88.
    ASSERT_EQ(WriteBlock(BuiltinType("AT45DB041D"), 300, {0x00, 0x00}, ERASE_TYPE_NONE), 0);
    EXPECT_EQ(Commands(0x88, 4).back(), (Bytes{0x88, 0x00, 0x02, 0x00}));
}

TEST_F(ProgrammerCommands, DataFlashReadsStayInsideTheirPage)
{
    Attach("AT45DB041D", SimPageMode::PowerOfTwo);
    m_pPart->Preset(0, Pattern(m_pPart->Size(), 8));
    CHexfile image;
    image.AddBlock(0, nullptr, 256);
    image.AddBlock(250, nullptr, 20);
    auto engine = MakeEngine(&image, BuiltinType("AT45DB041D"), ERASE_TYPE_AUTOMATIC);
    ASSERT_EQ(engine->Read(), 0);
    const auto reads = Commands(0xD2, 1024);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].size(), 8u + 256u);
    EXPECT_EQ(Bytes(reads[0].begin(), reads[0].begin() + 4), (Bytes{0xD2, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Bytes(reads[1].begin(), reads[1].begin() + 4), (Bytes{0xD2, 0x00, 0x00, 0xFA}));
    EXPECT_EQ(reads[1].size(), 8u + 6u);
    EXPECT_EQ(Bytes(reads[2].begin(), reads[2].begin() + 4), (Bytes{0xD2, 0x00, 0x01, 0x00}));
    const CHexBlock& crossing = *image.GetBlocks().at(1);
    EXPECT_EQ(Bytes(crossing.GetData(), crossing.GetData() + 20), m_pPart->Peek(250, 20));
}

TEST_F(ProgrammerCommands, SectorsOrChipEraseAsChosen)
{
    Attach("M25P80");
    const CEEPromType m25p80 = BuiltinType("M25P80");
    // The write stops after its first packet; every erase command has gone out by then.
    EXPECT_EQ(WriteBlock(m25p80, 0, Bytes(9 * 65536, 0x5A), ERASE_TYPE_AUTOMATIC, true), PROGRAMMER_CANCELLED);
    std::vector<Bytes> sectors;
    for (uint8_t i = 0; i < 9; ++i)
        sectors.push_back({0xD8, i, 0x00, 0x00});
    EXPECT_EQ(Commands(0xD8, 4), sectors);
    EXPECT_TRUE(Commands(0xC7, 1).empty());

    ClearTransfers();
    EXPECT_EQ(WriteBlock(m25p80, 0, Bytes(10 * 65536, 0x5A), ERASE_TYPE_AUTOMATIC, true), PROGRAMMER_CANCELLED);
    EXPECT_EQ(Commands(0xC7, 1).size(), 1u);
    EXPECT_TRUE(Commands(0xD8, 1).empty());
}

TEST_F(ProgrammerCommands, FullAndNoErase)
{
    Attach("AT25F512").Preset(0, Pattern(65536, 3));
    const CEEPromType at25f = BuiltinType("AT25F512");
    ASSERT_EQ(WriteBlock(at25f, 0x1234, Pattern(100, 4), ERASE_TYPE_FULL), 0);
    ASSERT_EQ(m_poEngine->Verify(), 0);
    EXPECT_EQ(Commands(0x62, 1).size(), 1u);
    EXPECT_TRUE(Commands(0x52, 1).empty());
    EXPECT_EQ(m_pPart->Peek(0, 1), Bytes{0xFF});
    EXPECT_EQ(m_pPart->Peek(0xFFFF, 1), Bytes{0xFF});

    // No erase: the erased memory takes the image as it is.
    ClearTransfers();
    ASSERT_EQ(WriteBlock(at25f, 0x8000, Pattern(300, 7), ERASE_TYPE_NONE), 0);
    EXPECT_EQ(m_poEngine->Verify(), 0);
    EXPECT_TRUE(Commands(0x62, 1).empty());
    EXPECT_TRUE(Commands(0x52, 1).empty());
}

TEST_F(ProgrammerCommands, DataFlashBlockAddresses)
{
    // 4096 bytes at 0: pages 208 ms, blocks 60 ms, sectors 1600 ms, bulk 6000 ms.
    Attach("AT45DB041D", SimPageMode::PowerOfTwo);
    ASSERT_EQ(WriteBlock(BuiltinType("AT45DB041D"), 0, Pattern(4096, 1), ERASE_TYPE_AUTOMATIC), 0);
    EXPECT_EQ(Commands(0x50, 4), (std::vector<Bytes>{{0x50, 0x00, 0x00, 0x00}, {0x50, 0x00, 0x08, 0x00}}));

    const struct
    {
        const char* name;
        SimPageMode mode;
        Bytes block1;
    } cases[] = {
        {"AT45DB041D", SimPageMode::PowerOfTwo, {0x50, 0x00, 0x08, 0x00}},
        {"AT45DB041D", SimPageMode::Standard, {0x50, 0x00, 0x10, 0x00}},
        {"AT45DB161D", SimPageMode::Standard, {0x50, 0x00, 0x20, 0x00}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Attach(c.name, c.mode);
        ClearTransfers();
        const CEEPromType type = BuiltinType(c.name);
        // Seven pages from inside page 7 on: blocks 0 and 1, cheaper than seven page erases.
        const int page = type.GetPageSize() / 32 * (c.mode == SimPageMode::Standard ? 33 : 32);
        ASSERT_EQ(WriteBlock(type, 7 * page + 1, Pattern(7 * page, 2), ERASE_TYPE_AUTOMATIC), 0);
        EXPECT_TRUE(Commands(0x7C, 1).empty()) << "blocks, not sectors";
        EXPECT_EQ(Commands(0x50, 4), (std::vector<Bytes>{{0x50, 0x00, 0x00, 0x00}, c.block1}));
        EXPECT_EQ(m_poEngine->Verify(), 0);
    }
}

// Sector 0 is erased in two parts, 0a (block 0) and 0b (from block 1 on), each only when
// the image touches it; the address of 0b is that of block 1 in the part's page mode.
TEST_F(ProgrammerCommands, DataFlashSectorAddresses)
{
    const struct
    {
        const char* name;
        SimPageMode mode;
        Bytes part0b;
        Bytes sector1;
    } cases[] = {
        {"AT45DB041D", SimPageMode::PowerOfTwo, {0x7C, 0x00, 0x08, 0x00}, {0x7C, 0x01, 0x00, 0x00}},
        {"AT45DB041D", SimPageMode::Standard, {0x7C, 0x00, 0x10, 0x00}, {0x7C, 0x02, 0x00, 0x00}},
        {"AT45DB161D", SimPageMode::PowerOfTwo, {0x7C, 0x00, 0x10, 0x00}, {0x7C, 0x02, 0x00, 0x00}},
        {"AT45DB161D", SimPageMode::Standard, {0x7C, 0x00, 0x20, 0x00}, {0x7C, 0x04, 0x00, 0x00}},
        {"AT45DB642D", SimPageMode::PowerOfTwo, {0x7C, 0x00, 0x20, 0x00}, {0x7C, 0x04, 0x00, 0x00}},
        {"AT45DB642D", SimPageMode::Standard, {0x7C, 0x00, 0x40, 0x00}, {0x7C, 0x08, 0x00, 0x00}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.mode == SimPageMode::Standard ? " standard" : " power of two"));
        SimMemoryPart& part = Attach(c.name, c.mode);
        const Bytes before = Pattern(part.Size(), 11);
        part.Preset(0, before);
        const CEEPromType type = SectorOnly(BuiltinType(c.name));
        const int64_t page = type.GetPageSize() / 32 * (c.mode == SimPageMode::Standard ? 33 : 32);
        const int64_t block = 8 * page;
        const int64_t sector = type.GetSectorSize() / type.GetPageSize() * page;

        // Only part 0b: block 0 keeps its bytes.
        ClearTransfers();
        const Bytes data = Pattern(100, 12);
        ASSERT_EQ(WriteBlock(type, block + 10, data, ERASE_TYPE_AUTOMATIC), 0);
        EXPECT_TRUE(Commands(0x50, 1).empty()) << "sectors, not blocks";
        EXPECT_EQ(Commands(0x7C, 4), (std::vector<Bytes>{c.part0b}));
        ASSERT_EQ(m_poEngine->Verify(), 0);
        EXPECT_EQ(part.Peek(0, block), Bytes(before.begin(), before.begin() + block));
        EXPECT_EQ(part.Peek(block, 10), Bytes(10, 0xFF));

        // From block 0 into 0b, and sector 1: three commands.
        const auto more = Pattern(50, 13);
        m_oImage.Clear();
        m_oImage.AddBlock(block - 10, data.data(), 100);
        m_oImage.AddBlock(sector + 3, more.data(), 50);
        m_poEngine = MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC);
        ClearTransfers();
        ASSERT_EQ(m_poEngine->Write(), 0);
        EXPECT_EQ(Commands(0x7C, 4), (std::vector<Bytes>{{0x7C, 0x00, 0x00, 0x00}, c.part0b, c.sector1}));
        EXPECT_EQ(m_poEngine->Verify(), 0);
        EXPECT_EQ(part.Peek(sector, 3), Bytes(3, 0xFF));
        EXPECT_EQ(part.Peek(sector + 53, 1), Bytes(1, 0xFF));
    }
}

TEST_F(ProgrammerCommands, ClearByChipErase)
{
    Attach("AT45DB081D").Preset(0, Pattern(4096, 1));
    auto engine = MakeEngine(nullptr, BuiltinType("AT45DB081D"), ERASE_TYPE_FULL);
    ASSERT_EQ(engine->Clear(), 0);
    EXPECT_EQ(Commands(0xC7, 4), (std::vector<Bytes>{{0xC7, 0x94, 0x80, 0x9A}}));
    EXPECT_EQ(m_pPart->Contents(), Bytes(m_pPart->Size(), 0xFF));
    EXPECT_TRUE(engine->m_oTotals.empty()) << "a chip erase reports no total";
}

// A type without chip erase is cleared by writing 0xFF over all of it and verifying that,
// instead of reporting success with the memory untouched.
TEST_F(ProgrammerCommands, ClearWithoutChipEraseWritesErasedValue)
{
    for (const char* name : {"M95128", "FM25CL64S", "AT25040A"})
    {
        SCOPED_TRACE(name);
        SimMemoryPart& part = Attach(name);
        part.Preset(0, Pattern(part.Size(), 21));
        auto engine = MakeEngine(nullptr, BuiltinType(name), ERASE_TYPE_FULL);
        ASSERT_EQ(engine->Clear(), 0) << engine->GetResultText();
        EXPECT_EQ(part.Contents(), Bytes(part.Size(), 0xFF));
        // The FM25CL64S chip repeats its 8 KiB over the 64 KiB of its type.
        const int size = static_cast<int>(BuiltinType(name).GetSize());
        EXPECT_EQ(engine->m_oTotals, (std::vector<int>{size, size}));
        engine->Finish(0);
        EXPECT_NE(engine->m_sReport.find("Write time: "), std::string::npos);
        EXPECT_NE(engine->m_sReport.find("Verify time: "), std::string::npos);
    }
}

// The fill (0xFF for a full erase, the fill value for "write value" without an image) covers
// every page of the part's current page mode (33/32 of the type's size in standard mode) and
// never sends the chip erase that the type says it lacks.
TEST_F(ProgrammerCommands, ClearDataFlashWithoutChipErase)
{
    SimMemoryPart& part = Attach("AT45DB041D", SimPageMode::Standard);
    ASSERT_EQ(part.Size(), 540672u);
    CEEPromType noBulk = BuiltinType("AT45DB041D");
    noBulk.bulkErase = false;
    noBulk.bulkEraseTime = -1;
    const struct
    {
        EraseType eraseType;
        uint8_t fill;
    } cases[] = {{ERASE_TYPE_FULL, 0xFF}, {ERASE_TYPE_VALUE, 0x5A}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.eraseType);
        part.Preset(0, Pattern(part.Size(), 22));
        ClearTransfers();
        auto engine = MakeEngine(nullptr, noBulk, c.eraseType);
        engine->SetFillValue(c.fill);
        ASSERT_EQ(engine->Clear(), 0) << engine->GetResultText();
        EXPECT_TRUE(part.Contents() == Bytes(part.Size(), c.fill));
        EXPECT_TRUE(Commands(0xC7, 1).empty());
        EXPECT_EQ(Commands(0x50, 1).size(), 256u) << "erased by its blocks";
    }
}

TEST_F(ProgrammerCommands, ClearWithAFillValue)
{
    Attach("M95040").Preset(0, Pattern(512, 2));
    CHexfile fill;
    fill.AddBlock(std::make_unique<CHexBlock>(0, Bytes(512, 0xA5)));
    auto engine = MakeEngine(&fill, BuiltinType("M95040"), ERASE_TYPE_VALUE);
    EXPECT_EQ(CErasePlan::Choose(ERASE_TYPE_VALUE, BuiltinType("M95040"), CMemoryGeometry(BuiltinType("M95040")), &fill)
                  .GetMode(),
              ERASE_MODE_NONE);
    ASSERT_EQ(engine->Clear(), 0);
    EXPECT_EQ(m_pPart->Contents(), Bytes(512, 0xA5));
}
