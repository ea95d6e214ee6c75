// How operations fail: cancel, step time-out, verify mismatch, gateway faults, images
// that do not fit, and the report texts that tell the user. The part is reached in process;
// the gateway's own faults go through the simulated gateway.

#include "CEEPromTypes.h"
#include "NexbridResultCodes.h"
#include "ProgrammerTestSupport.h"

#include <future>

namespace
{
using Bytes = std::vector<uint8_t>;

template <typename Part>
class Failure : public Part
{
protected:
    // One block of random bytes at start.
    void SetImage(int64_t start, uint32_t length)
    {
        m_oImage.Clear();
        const Bytes data = Pattern(length, 31);
        m_oImage.AddBlock(start, data.data(), length);
    }
    // The engine cancels itself on the first progress text that begins with prefix.
    std::unique_ptr<RecordingProgrammer> CancellingEngine(const CEEPromType& type, EraseType eraseType,
                                                          std::string prefix)
    {
        auto engine = this->MakeEngine(&m_oImage, type, eraseType);
        engine->m_fOnProgress = [prefix](RecordingProgrammer& self, const std::string& text)
        {
            if (text.rfind(prefix, 0) == 0)
                self.Cancel();
        };
        return engine;
    }

    CHexfile m_oImage;
};

using ProgrammerFailure = Failure<PartInProcess>;
using ProgrammerGatewayFault = Failure<SimulatedPart>;

std::string ReportOf(RecordingProgrammer& engine, int result)
{
    engine.Finish(result);
    return engine.m_sReport;
}
} // namespace

TEST_F(ProgrammerFailure, CancelDuringEraseWriteAndRead)
{
    Attach("M25P80");
    const CEEPromType type = BuiltinType("M25P80");
    SetImage(0x10000, 3 * 65536);

    // The erase stops at the cancel; nothing is programmed afterwards.
    auto erasing = CancellingEngine(type, ERASE_TYPE_AUTOMATIC, "Sector erasing");
    EXPECT_EQ(erasing->Write(), PROGRAMMER_CANCELLED);
    EXPECT_TRUE(Commands(0x02, 1).empty());
    EXPECT_NE(ReportOf(*erasing, PROGRAMMER_CANCELLED).find("\nError occured: Operation cancelled."),
              std::string::npos);

    auto writing = CancellingEngine(type, ERASE_TYPE_NONE, "Data written");
    EXPECT_EQ(writing->Write(), PROGRAMMER_CANCELLED);
    EXPECT_EQ(Commands(0x02, 1).size(), 1u);
    EXPECT_TRUE(Commands(0x04, 1).empty()) << "no write disable after a cancel";

    // A cancelled read leaves no half image behind.
    auto reading = CancellingEngine(type, ERASE_TYPE_NONE, "Reading at");
    EXPECT_EQ(reading->Read(), PROGRAMMER_CANCELLED);
    EXPECT_TRUE(m_oImage.GetBlocks().empty());
}

TEST_F(ProgrammerFailure, CancelDuringChipEraseOfAClear)
{
    // Ten seconds of chip erase: the cancel comes with the first waiting text.
    Attach("M25P80").SetTimeScale(1.0);
    auto engine = CancellingEngine(BuiltinType("M25P80"), ERASE_TYPE_FULL, "Wait for status register");
    EXPECT_EQ(engine->Clear(), PROGRAMMER_CANCELLED) << "a cancelled erase is not a cleared memory";
    EXPECT_EQ(Commands(0xC7, 1).size(), 1u);
}

TEST_F(ProgrammerFailure, PartBusyPastTheStepTimeout)
{
    Attach("M25P80").SetHeldBusy(true);
    SetImage(0, 16);
    auto engine = MakeEngine(&m_oImage, BuiltinType("M25P80"), ERASE_TYPE_NONE);
    engine->SetStepTimeout(700);
    EXPECT_EQ(engine->Write(), PROGRAMMER_STEP_TIMEOUT);
    EXPECT_TRUE(engine->SawText("Wait for status register ...\nFilter:0x01 Mask:0x01\nRead:0x01"));
    EXPECT_TRUE(Commands(0x02, 1).empty());
    EXPECT_NE(ReportOf(*engine, PROGRAMMER_STEP_TIMEOUT).find("Error occured: Step timeout."), std::string::npos);
}

TEST_F(ProgrammerFailure, ByteAlteredBeforeVerify)
{
    SimMemoryPart& part = Attach("AT25256");
    SetImage(0x200, 64);
    auto engine = MakeEngine(&m_oImage, BuiltinType("AT25256"), ERASE_TYPE_NONE);
    ASSERT_EQ(engine->Write(), 0);
    const uint8_t image = m_oImage.GetByte(0x205);
    const uint8_t memory = static_cast<uint8_t>(~image);
    part.Preset(0x205, {memory});
    EXPECT_EQ(engine->Verify(), PROGRAMMER_VERIFY_FAILED);
    // The first difference with both bytes, in the last progress text and in the result line.
    const std::string mismatch = "Mismatch at address 0x00000205: memory " + CHexfile::HexString(memory, 2) +
                                 ", image " + CHexfile::HexString(image, 2) + ".";
    const std::string last = engine->m_oTexts.back();
    EXPECT_TRUE(last.ends_with("(64bytes).  \n" + mismatch + "\n")) << last;
    EXPECT_EQ(ReportOf(*engine, PROGRAMMER_VERIFY_FAILED), last + "\nError occured: Verify of written data failed.");
    EXPECT_EQ(engine->ResultLine(PROGRAMMER_VERIFY_FAILED), "Verify of written data failed. " + mismatch);
}

TEST_F(ProgrammerGatewayFault, GatewayFaults)
{
    const struct
    {
        const char* what;
        SimFaultKind kind;
        uint16_t command;
        int result;
    } cases[] = {
        {"device refuses a transfer", SimFaultKind::ReturnCode, SimCommand::kSpiDataReq, 0x3FF},
        {"wrong check byte", SimFaultKind::WrongCheck, SimCommand::kSpiDataReq, 0xA0000},
        {"other command confirmed", SimFaultKind::WrongCommand, SimCommand::kSpiDataReq, 0xB0000},
        {"confirmation without data", SimFaultKind::NoData, SimCommand::kSpiDataReq, 0xC0300},
        {"parameters refused", SimFaultKind::ReturnCode, SimCommand::kSpiSetGlobals, 0x3FF},
    };
    Attach("M95256");
    SetImage(0x100, 200);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SimFault fault;
        fault.kind = c.kind;
        m_oGateway.InjectFault(c.command, fault, 1);
        auto writer = MakeEngine(&m_oImage, BuiltinType("M95256"), ERASE_TYPE_NONE);
        EXPECT_EQ(writer->Write(), c.result);
        EXPECT_NE(ReportOf(*writer, c.result).find("Error occured: " + ErrorCodeToText(c.result)), std::string::npos);

        // A failed read leaves an empty image.
        m_oGateway.InjectFault(c.command, fault, 1);
        CHexfile memory;
        memory.AddBlock(0, nullptr, 32768);
        auto reader = MakeEngine(&memory, BuiltinType("M95256"), ERASE_TYPE_NONE);
        EXPECT_EQ(reader->Read(), c.result);
        EXPECT_TRUE(memory.GetBlocks().empty());
    }
}

TEST_F(ProgrammerGatewayFault, OpenRefused)
{
    Attach("M95256");
    m_oGateway.RefuseOpen();
    SetImage(0, 16);
    auto engine = MakeEngine(&m_oImage, BuiltinType("M95256"), ERASE_TYPE_NONE);
    engine->OnProgress(0, "Start writing ... ");
    EXPECT_EQ(engine->Write(), 0x301);
    EXPECT_EQ(ReportOf(*engine, 0x301),
              "Start writing ... \nError occured: Open failed, maximum number of connections reached");
}

// Bytes at or beyond the memory size are refused before anything goes to the gateway,
// instead of wrapping the address over the start of the memory.
TEST_F(ProgrammerFailure, ImageBeyondTheMemory)
{
    Attach("M95040");
    const CEEPromType type = BuiltinType("M95040");
    const struct
    {
        int64_t start;
        uint32_t length;
    } cases[] = {{509, 4}, {512, 1}, {-1, 2}, {0x100000200, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        SetImage(0, 16);
        m_oImage.AddBlock(c.start, nullptr, c.length);
        auto engine = MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC);
        EXPECT_EQ(engine->Write(), PROGRAMMER_OUT_OF_RANGE);
        EXPECT_EQ(engine->Verify(), PROGRAMMER_OUT_OF_RANGE);
        EXPECT_EQ(engine->Read(), PROGRAMMER_OUT_OF_RANGE);
        EXPECT_NE(ReportOf(*engine, PROGRAMMER_OUT_OF_RANGE).find("Data outside of the memory at address "),
                  std::string::npos);
    }
    EXPECT_EQ(m_poLog->Connects(), 0u);

    SetImage(496, 16);
    auto lastBytes = MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC);
    EXPECT_EQ(lastBytes->Write(), 0) << "the last byte of the memory is inside it";
}

TEST_F(ProgrammerFailure, UnusableType)
{
    Attach("M95040");
    SetImage(0, 16);
    const CEEPromType eeprom{.name = "BROKEN", .size = 512, .sectorSize = -1, .blockSize = -1, .pageSize = 16};
    CEEPromType noPage = eeprom;
    noPage.pageSize = 0;
    CEEPromType noFamily = eeprom;
    noFamily.family = static_cast<EEPromFamily>(9);
    CEEPromType wideAddress = eeprom;
    wideAddress.addressBytes = 5;
    CEEPromType noSectorSize = eeprom;
    noSectorSize.sectorSize = 0;
    noSectorSize.sectorErase = true;
    noSectorSize.sectorEraseTime = 1;
    // One address byte without the ninth bit in the opcode reaches 256 bytes only.
    const CEEPromType beyondReach = eeprom;
    const CEEPromType dataFlashTwoBytes{.name = "BROKEN",
                                        .family = EEPROM_FAMILY_AT45,
                                        .size = 32768,
                                        .sectorSize = -1,
                                        .blockSize = -1,
                                        .pageSize = 256,
                                        .addressBytes = 2};
    for (const CEEPromType& type : {noPage, noFamily, wideAddress, noSectorSize, beyondReach, dataFlashTwoBytes})
    {
        EXPECT_FALSE(CHexProgrammer::AcceptsType(type));
        auto engine = MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC);
        EXPECT_EQ(engine->Write(), PROGRAMMER_INVALID_TYPE);
        EXPECT_EQ(engine->Clear(), PROGRAMMER_INVALID_TYPE);
    }
    EXPECT_EQ(m_poLog->Connects(), 0u);
}

// A catalogue record may claim a memory the program cannot hold (size 0 with four address
// bytes is 4 GiB): every operation is refused before anything is allocated or sent.
TEST_F(ProgrammerFailure, OversizedTypeIsRefusedBeforeAnythingIsAllocated)
{
    Attach("M25P80");
    CEEPromType huge = CEEPromTypesFile::DefaultRecord();
    ASSERT_TRUE(TypeFromString(huge, "HUGE,0,0,-1,-1,256,4,1,0,0,0,100,-1,-1,-1,41"));
    ASSERT_EQ(huge.GetSize(), 0xFFFFFFFFu);
    CEEPromType justOver = huge;
    justOver.size = (256u << 20) + 256;
    for (const CEEPromType& type : {huge, justOver})
    {
        SCOPED_TRACE(type.GetSize());
        EXPECT_FALSE(CHexProgrammer::AcceptsType(type));
        CHexfile memory;
        auto reader = MakeEngine(&memory, type, ERASE_TYPE_NONE);
        reader->SetWholeMemory();
        EXPECT_EQ(reader->Read(), PROGRAMMER_INVALID_TYPE);
        EXPECT_TRUE(memory.GetBlocks().empty());
        EXPECT_TRUE(reader->SawText("The memory type is larger than the 256 MiB the program can hold: HUGE\n"));
        EXPECT_EQ(MakeEngine(nullptr, type, ERASE_TYPE_FULL)->Clear(), PROGRAMMER_INVALID_TYPE);
        EXPECT_EQ(MakeEngine(nullptr, type, ERASE_TYPE_VALUE)->Clear(), PROGRAMMER_INVALID_TYPE);
        SetImage(0, 16);
        EXPECT_EQ(MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC)->Write(), PROGRAMMER_INVALID_TYPE);
    }
    EXPECT_EQ(m_poLog->Connects(), 0u);
}

// The bound a caller checks an image against before the part has told its page mode: a
// DataFlash may hold 33/32 of its type's size, other memories just their size.
TEST(ProgrammerMemorySize, LargestMemoryOfAType)
{
    const struct
    {
        const char* name;
        uint64_t bytes;
    } cases[] = {{"AT45DB041D", 540672}, {"M25P80", 1048576}, {"M95128", 16384}, {"FM25CL64S", 65536}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CHexProgrammer::LargestMemoryBytes(BuiltinType(c.name)), c.bytes);
        EXPECT_TRUE(CHexProgrammer::AcceptsType(BuiltinType(c.name)));
    }
}

// A backup of a DataFlash in standard page mode holds 33/32 of the type's size: it is
// written back byte for byte into a part in that mode, and refused by a part in the
// power-of-two mode, after nothing but the status read that told the mode.
TEST_F(ProgrammerFailure, DataFlashImageMustFitThePageModeOfThePart)
{
    const CEEPromType type = BuiltinType("AT45DB041D");
    SetImage(0, 540672);
    const CHexBlock& backup = *m_oImage.GetBlocks().front();
    Attach("AT45DB041D", SimPageMode::Standard).Preset(0, Bytes(540672, 0x00));
    auto writer = MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC);
    ASSERT_EQ(writer->Write(), 0) << writer->GetResultText();
    ASSERT_EQ(writer->Verify(), 0) << writer->GetResultText();
    EXPECT_TRUE(m_pPart->Contents() == Bytes(backup.GetData(), backup.GetData() + backup.GetLength()));

    Attach("AT45DB041D", SimPageMode::PowerOfTwo);
    ClearTransfers();
    auto refused = MakeEngine(&m_oImage, type, ERASE_TYPE_AUTOMATIC);
    EXPECT_EQ(refused->Write(), PROGRAMMER_OUT_OF_RANGE);
    EXPECT_TRUE(refused->SawText("Data outside of the memory at address 0x00080000, memory size 0x00080000."));
    EXPECT_EQ(Transfers(), (std::vector<Bytes>{{0xD7, 0x00}}));
}

// A gateway that stopped answering costs one client time-out, not a second one for the
// CLOSE that the engine still sends when it ends.
TEST_F(ProgrammerGatewayFault, CloseAfterATimedOutRequestWaitsBriefly)
{
    Attach("M95256");
    SetImage(0, 16);
    auto engine = MakeEngine(&m_oImage, BuiltinType("M95256"), ERASE_TYPE_NONE);
    constexpr uint16_t close = SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose);
    const SimFault silent{.kind = SimFaultKind::NoReply};
    m_oGateway.InjectFault(SimCommand::kSpiDataReq, silent, SimGateway::kForever);
    m_oGateway.InjectFault(close, silent);
    EXPECT_EQ(engine->Write(), 0x40000);
    auto closing = std::async(std::launch::async, [&engine] { engine.reset(); });
    EXPECT_EQ(closing.wait_for(Scaled(std::chrono::milliseconds(3000))), std::future_status::ready)
        << "the CLOSE waited for a second client time-out of 5000 ms";
    closing.wait();
    const auto received = m_oGateway.Received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(), [](const SimTelegram& t) { return t.command == close; }),
              1)
        << "the CLOSE is still sent";
}

TEST(ProgrammerReport, ErrorTexts)
{
    EXPECT_EQ(CHexProgrammer::ErrorText(0x3FF), "Nexbrid command failed");
    EXPECT_EQ(CHexProgrammer::ErrorText(0x1000000), "Requested number of bytes could not be read.");
    EXPECT_EQ(CHexProgrammer::ErrorText(0x4000000), "Step timeout.");
    EXPECT_EQ(CHexProgrammer::ErrorText(0x40000), "TCP/IP timeout occured");
}

TEST_F(ProgrammerFailure, SuccessReportsThePhases)
{
    Attach("M95256");
    SetImage(0, 100);
    auto engine = MakeEngine(&m_oImage, BuiltinType("M95256"), ERASE_TYPE_NONE);
    ASSERT_EQ(engine->Write(), 0);
    ASSERT_EQ(engine->Verify(), 0);
    const std::string report = ReportOf(*engine, 0);
    EXPECT_EQ(report.rfind("EEPPROM data successful transferred:\nErase time: 0:00:", 0), 0u) << report;
    size_t at = 0;
    for (const char* label : {"\nWrite time: 0:00:", "\nVerify time: 0:00:", "\nSum time: 0:00:"})
    {
        at = report.find(label, at);
        EXPECT_NE(at, std::string::npos) << label;
    }
    EXPECT_EQ(report.back(), '\n');

    CHexfile memory;
    memory.AddBlock(0, nullptr, 64);
    auto reader = MakeEngine(&memory, BuiltinType("M95256"), ERASE_TYPE_NONE);
    ASSERT_EQ(reader->Read(), 0);
    const std::string readReport = ReportOf(*reader, 0);
    EXPECT_EQ(readReport.rfind("EEPPROM data successful transferred:\nRead time: 0:00:", 0), 0u) << readReport;
}
