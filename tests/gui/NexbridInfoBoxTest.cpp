#include "CNexbridClientSPI.h"
#include "CNexbridInfoBox.h"
#include "SimGateway.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using NexbridInfoBoxTest = ToolkitTest<>;

TEST(NexbridInfoBoxTextTest, VersionTexts)
{
    struct Case
    {
        uint32_t version;
        const char* hardware;
        const char* firmware;
    };
    for (const Case& c : std::vector<Case>{
             {0xAABBCCDD, "KVT-MX", "187.204.221"},
             {0x0001020A, "1.2.A", "1.2.10"},
             {0x00010223, "1.2.Z", "1.2.35"},
             {0x00010203, "1.2.3", "1.2.3"},
             {0x00010224, "1.2.36", "1.2.36"},
             {0x0002020A, "2.2.10", "2.2.10"},
             {0xFF030105, "3.1.5", "3.1.5"},
         })
    {
        EXPECT_EQ(c.hardware, CNexbridInfoBox::HardwareVersionText(c.version)) << std::hex << c.version;
        EXPECT_EQ(c.firmware, CNexbridInfoBox::FirmwareVersionText(c.version)) << std::hex << c.version;
    }
    const uint8_t mac[] = {0x00, 0x0A, 0x3F, 0x12, 0x34, 0x56};
    EXPECT_EQ(" 00 0a 3f 12 34 56", CNexbridInfoBox::MacAddressText(mac));
}

TEST_F(NexbridInfoBoxTest, ShowsWhatTheGatewayReports)
{
    SimGateway gateway;
    SimDeviceInfo info;
    info.hardwareVersion = 0x0001020B;
    info.firmwareVersion = 0x07030105;
    info.mac = {0x00, 0x0A, 0x3F, 0x12, 0x34, 0x56};
    gateway.SetDeviceInfo(info);
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();

    CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
    {
        CNexbridInfoBox unconnected(&client, window);
        EXPECT_EQ("", unconnected.GetDeviceTypeText());
    }
    ASSERT_EQ(0, client.Connect(gateway.Address().c_str(), gateway.Port()));
    ASSERT_EQ(0, client.Open());
    CNexbridInfoBox box(&client, window);
    EXPECT_EQ(DeviceTypeToText(3).c_str(), box.GetDeviceTypeText());
    EXPECT_EQ("1.2.B", box.GetHardwareText());
    EXPECT_EQ("3.1.5", box.GetFirmwareText());
    EXPECT_EQ(" 00 0a 3f 12 34 56", box.GetMacText());
}

TEST_F(NexbridInfoBoxTest, FailedInfoShowsOnlyTheClientsType)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kInfo),
                        SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 3});
    CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
    ASSERT_EQ(0, client.Connect(gateway.Address().c_str(), gateway.Port()));
    CNexbridInfoBox box(&client, window);
    EXPECT_EQ(DeviceTypeToText(3).c_str(), box.GetDeviceTypeText());
    EXPECT_EQ("", box.GetHardwareText());
    EXPECT_EQ("", box.GetMacText());
}
