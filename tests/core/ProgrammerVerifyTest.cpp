// Verify finds a single wrong byte wherever it lies: at the first, a middle and the last
// byte of a read packet and of the memory, in every family and both DataFlash page modes.

#include "ProgrammerTestSupport.h"

#include <cstdio>

namespace
{
// One parameter set: name becomes the test name suffix, type the built-in part whose family is
// then overridden, and mode the simulated page mode.
struct VerifyCase
{
    const char* name;
    const char* type;
    EEPromFamily family;
    SimPageMode mode;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Packet
{
    int64_t address = -1;
    uint32_t length = 0;
};

// The read packets a verify reported, from its progress texts.
std::vector<Packet> ReadPackets(const RecordingProgrammer& engine)
{
    std::vector<Packet> packets;
    for (const std::string& text : engine.m_oTexts)
    {
        unsigned long long address = 0;
        unsigned length = 0;
        // A space in the format matches any run of whitespace, none included, so
        // "0x00000000(1bytes)" parses too; a text counts only when both address and length
        // convert.
        if (std::sscanf(text.c_str(), "Reading at address 0x%llx (%ubytes)", &address, &length) == 2)
            packets.push_back({static_cast<int64_t>(address), length});
    }
    return packets;
}

class ProgrammerVerify : public PartInProcess, public ::testing::WithParamInterface<VerifyCase>
{
};
} // namespace

TEST_P(ProgrammerVerify, FindsAWrongByteAtEachEdgeOfAPacketAndOfTheMemory)
{
    const VerifyCase& c = GetParam();
    CEEPromType type = BuiltinType(c.type);
    type.family = c.family;
    SimMemoryPart& part = Attach(c.type, c.mode);
    part.Preset(0, Pattern(part.Size(), 7));
    const std::vector<uint8_t> contents = part.Contents();
    CHexfile image;
    image.AddBlock(0, contents.data(), static_cast<uint32_t>(contents.size()));

    auto clean = MakeEngine(&image, type, ERASE_TYPE_NONE);
    // The image equals the part, so a clean verify must pass, and its texts give the packet layout
    // used below.
    ASSERT_EQ(clean->Verify(), 0) << clean->GetResultText();
    const std::vector<Packet> packets = ReadPackets(*clean);
    ASSERT_GE(packets.size(), 2u);
    // The second packet gives packet edges apart from the memory's first byte, which the list
    // covers on its own; a packet at 256 of 256 bytes would add 256, 384 and 511.
    const Packet second = packets[1];
    const int64_t size = static_cast<int64_t>(contents.size());
    const int64_t wrong[] = {
        second.address, second.address + second.length / 2, second.address + second.length - 1, 0, size / 2, size - 1};
    for (const int64_t address : wrong)
    {
        SCOPED_TRACE(address);
        const uint8_t byte = contents[static_cast<size_t>(address)];
        // ~byte always differs from byte, so exactly one byte is wrong; it is restored at the end
        // of the loop so that the next address starts from a clean part.
        part.Preset(static_cast<uint32_t>(address), {static_cast<uint8_t>(~byte)});
        // A new engine for each address, so no state of an earlier verify carries over.
        auto engine = MakeEngine(&image, type, ERASE_TYPE_NONE);
        EXPECT_EQ(engine->Verify(), PROGRAMMER_VERIFY_FAILED);
        EXPECT_TRUE(engine->SawText("Mismatch at address " + CHexfile::HexString(static_cast<uint64_t>(address), 8)))
            << engine->m_oTexts.back();
        part.Preset(static_cast<uint32_t>(address), {byte});
    }
}

// The M25P80 runs as two families and the AT45 in both page modes, each under its own test name.
INSTANTIATE_TEST_SUITE_P(
    Families, ProgrammerVerify,
    ::testing::Values(VerifyCase{"ST", "M25P80", EEPROM_FAMILY_ST, SimPageMode::Standard},
                      VerifyCase{"AT26F", "M25P80", EEPROM_FAMILY_AT26F, SimPageMode::Standard},
                      VerifyCase{"AT45", "AT45DB041D", EEPROM_FAMILY_AT45, SimPageMode::Standard},
                      VerifyCase{"AT45_pow2", "AT45DB041D", EEPROM_FAMILY_AT45, SimPageMode::PowerOfTwo},
                      VerifyCase{"AT25F", "AT25F512", EEPROM_FAMILY_AT25F, SimPageMode::Standard},
                      VerifyCase{"AT250x0A", "AT25040A", EEPROM_FAMILY_AT250X0A, SimPageMode::Standard},
                      VerifyCase{"M950x0", "M95040", EEPROM_FAMILY_ST_M950XX, SimPageMode::Standard}),
    [](const auto& info) { return std::string(info.param.name); });
