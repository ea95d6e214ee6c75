// Batch options that would send the wrong thing are refused by the real program before
// anything reaches the simulated gateway.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BatchE2ESupport.h"
#include "SimGateway.h"

namespace
{

constexpr int kRefusedOption = 151;

class BatchOptionRefusalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_oGateway.StartOnFreeLoopback()) << m_oGateway.LastError();
        // The stored address reaches the gateway: an empty -ipaddress must not fall back to it.
        const std::filesystem::path registry = std::filesystem::path(m_oHome.Path()) / ".foxrc" / "Orvanta GmbH";
        std::filesystem::create_directories(registry);
        WriteFile((registry / "Ferrowrite").string(),
                  "[SETTINGS]\nipaddress=" + m_oGateway.Address() + "\ndevice=M25P80\n");
        m_sImage = m_oHome.File("image.hex");
        WriteFile(m_sImage, ":0100000055AA\n:00000001FF\n");
    }

    // Runs the program; expects the refusal of option, in one line, with nothing sent.
    void ExpectRefused(std::vector<std::string> arguments, const std::string& option)
    {
        arguments.insert(arguments.begin(), e2e::FerrowritePath());
        const e2e::ProcessResult run = e2e::Run(arguments, m_oHome.Path());
        std::string shown;
        for (size_t i = 1; i < arguments.size(); ++i)
            shown += " [" + arguments[i] + "]";
        EXPECT_EQ(run.status, kRefusedOption) << shown << ": " << run.err;
        EXPECT_NE(run.err.find(option + " "), std::string::npos) << shown << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(m_oGateway.AcceptedConnections(), 0u) << shown;
        EXPECT_TRUE(m_oGateway.Received().empty()) << shown;
    }

    ScratchDirectory m_oHome;
    SimGateway m_oGateway;
    std::string m_sImage;
};

// An unset shell variable gives an empty value; the stored memory type or address in
// its place would program another part.
TEST_F(BatchOptionRefusalTest, AnEmptyOptionValueSendsNothing)
{
    const std::string address = m_oGateway.Address();
    ExpectRefused({"write", "-ipaddress", address, "-eeprom", "", "-file", m_sImage, "-nowindow"}, "-eeprom");
    ExpectRefused({"write", "-ipaddress", "", "-eeprom", "M25P80", "-file", m_sImage, "-nowindow"}, "-ipaddress");
    ExpectRefused({"read", "-ipaddress", address, "-eeprom", "M25P80", "-file", "", "-nowindow"}, "-file");
    ExpectRefused({"clear", "-ipaddress", address, "-nowindow", "-eeprom"}, "-eeprom");
    ExpectRefused({"set", "-ipaddress", "", "-level", "2"}, "-ipaddress");
}

// "set" hands level, voltage and clock mode to the gateway as bytes: a level of 257 was
// sent as 1, +5.0 V signals.
TEST_F(BatchOptionRefusalTest, SetOutsideTheGatewaysValuesSendsNothing)
{
    const struct
    {
        const char* option;
        const char* value;
    } cases[] = {
        {"-level", "257"}, {"-level", "-1"},  {"-level", "4"}, {"-level", "70000"}, {"-volt", "-1"},
        {"-volt", "2"},    {"-clock", "259"}, {"-clock", "4"}, {"-clock", "-1"},
    };
    for (const auto& c : cases)
        ExpectRefused({"set", "-ipaddress", m_oGateway.Address(), c.option, c.value}, c.option);
}

} // namespace
