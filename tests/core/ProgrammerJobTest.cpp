// An engine configured from a job does what the job says: connection and SPI values, the
// read range and the fill value.

#include "ProgrammerJob.h"
#include "ProgrammerTestSupport.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Fixture on the in-process part: Attach must run before Configure, which dereferences m_pPart and
// shares m_poLog with the transport.
class ProgrammerJobTest : public PartInProcess
{
protected:
    std::unique_ptr<RecordingProgrammer> Configure(CHexfile* image, ProgrammerMode mode, const ProgrammerJob& job)
    {
        // ConfigureProgrammer takes all engine settings from the job, unlike MakeEngine's fixed
        // SPI values and step timeout.
        auto engine =
            std::make_unique<RecordingProgrammer>(image, std::make_unique<SimPartTransport>(*m_pPart, m_poLog));
        ConfigureProgrammer(*engine, mode, job, BuiltinType(job.deviceName));
        return engine;
    }

    static ProgrammerJob Job(EraseType eraseType = ERASE_TYPE_NONE)
    {
        // The connection and SPI values differ from MakeEngine's, so the connection check below
        // shows that they came from the job.
        return ProgrammerJob{.address = "10.1.2.3",
                             .port = 5123,
                             .deviceName = "AT25040A",
                             .baudRate = 250000,
                             .signalLevel = 2,
                             .voltage = 0,
                             .clockMode = 3,
                             .eraseType = eraseType,
                             .stepTimeoutMs = Scaled(10000),
                             .readStart = 0,
                             .readEnd = 511};
    }
};

TEST_F(ProgrammerJobTest, ReadUsesTheConnectionAndTheRange)
{
    const struct
    {
        uint32_t start;
        uint32_t end;
        bool whole;
    } cases[] = {{0, 511, true}, {0x100, 0x10F, false}, {0, 510, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.end);
        // Re-attaching gives each case a fresh part, so no bytes are left over from the case
        // before.
        SimMemoryPart& part = Attach("AT25040A");
        part.Preset(0, Pattern(part.Size(), 7));
        ProgrammerJob job = Job();
        job.readStart = c.start;
        job.readEnd = c.end;
        EXPECT_EQ(job.ReadsWholeMemory(BuiltinType("AT25040A")), c.whole);
        CHexfile image;
        // Less than the whole memory is read into the blocks the caller gives.
        if (!c.whole)
            image.AddBlock(c.start, nullptr, c.end - c.start + 1);
        auto engine = Configure(&image, PROGRAMMER_MODE_READ, job);
        ASSERT_EQ(engine->Read(), 0) << engine->GetResultText();
        // The expected four numbers are the job's baudRate, signalLevel, voltage and clockMode, in
        // that order.
        EXPECT_EQ(m_poLog->LastConnection(), (SimConnection{"10.1.2.3", 5123, {250000, 2, 0, 3}}));
        ASSERT_EQ(image.GetBlocks().size(), 1u);
        const auto& block = image.GetBlocks().front();
        EXPECT_EQ(block->GetStart(), c.start);
        // Inclusive length: 0x100..0x10F gives 0x10F - 0x100 + 1 = 16 bytes.
        EXPECT_EQ(block->GetLength(), c.end - c.start + 1);
        EXPECT_EQ(Bytes(block->GetData(), block->GetData() + block->GetLength()),
                  part.Peek(c.start, c.end - c.start + 1));
    }
}

TEST_F(ProgrammerJobTest, WriteValueClearWritesTheFillValue)
{
    SimMemoryPart& part = Attach("AT25040A");
    // A random preset keeps an untouched part from passing the 0x5A check.
    part.Preset(0, Pattern(part.Size(), 8));
    ProgrammerJob job = Job(ERASE_TYPE_VALUE);
    job.fillValue = 0x5A;
    // A clear needs no image, so nullptr is passed.
    auto engine = Configure(nullptr, PROGRAMMER_MODE_CLEAR, job);
    ASSERT_EQ(engine->Clear(), 0) << engine->GetResultText();
    EXPECT_EQ(part.Contents(), Bytes(part.Size(), 0x5A));
}

} // namespace
