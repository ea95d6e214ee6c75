/*
 * Tests the DIO check client in three areas: its table between device-type numbers and names, the
 * range of device types its setter accepts, and its exchanges with a simulated digital gateway and
 * a simulated analog gateway. The gateway tests connect over loopback. They check both the values
 * the client reads back and the telegrams the gateway received.
 */
#include "CNexbridClientDIOCheck.h"

#include <gtest/gtest.h>

#include "SimGateway.h"

TEST(DIOCheckClient, DeviceTypeNameTable)
{
    // A name maps to its number only when spelt exactly: a name in another case gives 0, and
    // numbers outside the table come back as "unknown device".
    EXPECT_EQ(CNexbridClientDIOCheck::DeviceTypeOfName("Nexbrid SPI"), 3);
    EXPECT_EQ(CNexbridClientDIOCheck::DeviceTypeOfName("Nexbrid AD"), 7);
    EXPECT_EQ(CNexbridClientDIOCheck::DeviceTypeOfName("Nexbrid ???"), 10);
    EXPECT_EQ(CNexbridClientDIOCheck::DeviceTypeOfName("nexbrid spi"), 0);
    EXPECT_EQ(CNexbridClientDIOCheck::NameOfDeviceType(5), "Nexbrid DIO");
    EXPECT_EQ(CNexbridClientDIOCheck::NameOfDeviceType(12), "unknown device");
    EXPECT_EQ(CNexbridClientDIOCheck::NameOfDeviceType(0), "unknown device");
}

TEST(DIOCheckClient, SetDeviceTypeAcceptsOnlyOneToTen)
{
    // A new client starts at device type 7, Nexbrid AD. The values 0 and 11 are ignored, and 10 is
    // the largest value accepted.
    CNexbridClientDIOCheck client(1500);
    EXPECT_EQ(client.GetDeviceType(), 7);
    client.SetDeviceType(0);
    client.SetDeviceType(11);
    EXPECT_EQ(client.GetDeviceType(), 7);
    EXPECT_EQ(client.GetDeviceTypeName(), "Nexbrid AD");
    client.SetDeviceType(10);
    EXPECT_EQ(client.GetDeviceType(), 10);
    EXPECT_EQ(client.GetDeviceTypeName(), "Nexbrid ???");
}

TEST(DIOCheckClient, DigitalGatewayGetsItsOwnPortAndCommandsButNoAnalogRead)
{
    SimGateway gateway(SimDeviceType::DigitalIo);
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    // A digital I/O gateway listens on 5004 even when started on a free port, and Connect below is
    // given port 0 yet still reaches it.
    EXPECT_EQ(gateway.Port(), 5004);
    gateway.SetDigitalInputs(0xA5);

    CNexbridClientDIOCheck client(1500);
    client.SetName("dio");
    client.SetDeviceType(5);
    ASSERT_EQ(client.Connect(gateway.Address().c_str(), 0), 0);
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    ASSERT_EQ(client.ReadDigital(&inputs, &outputs), 0);
    EXPECT_EQ(inputs, 0xA5u);

    std::vector<uint32_t> values{1};
    // An analog read against a digital gateway returns 255 and leaves the values untouched.
    EXPECT_EQ(client.ReadAnalog(values), 255);
    EXPECT_EQ(values, std::vector<uint32_t>{1});
    const auto received = gateway.Received();
    // Only one telegram may arrive, the digital read numbered 0x0540, so the refused analog read
    // sent nothing.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].command, 0x0540);
}

TEST(DIOCheckClient, AnalogGatewayAnswersAnalogRead)
{
    SimGateway gateway(SimDeviceType::Analog);
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    gateway.SetAnalogValues({5, 6, 7, 8});
    CNexbridClientDIOCheck client(1500);
    ASSERT_EQ(client.Connect(gateway.Address().c_str(), 0), 0);
    std::vector<uint32_t> values;
    ASSERT_EQ(client.ReadAnalog(values), 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{5, 6, 7, 8}));
}
