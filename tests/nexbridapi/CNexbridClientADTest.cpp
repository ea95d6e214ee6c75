/*
 * Runs the analog client against a simulated analog gateway. One test reads four analog values and
 * the digital lines, then checks which commands the gateway received. The other injects a no-data
 * reply to READ and expects the error code, with the output vector emptied rather than keeping its
 * 42.
 */
#include "CNexbridClientAD.h"

#include <gtest/gtest.h>

#include "SimGateway.h"

TEST(AnalogClient, ReadsAnalogAndDigitalOnItsDefaultPort)
{
    SimGateway gateway(SimDeviceType::Analog);
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    // Connect below is given port 0, so the client has to pick its own default, and that default
    // must match the 5006 the analog gateway listens on.
    EXPECT_EQ(gateway.Port(), 5006);
    gateway.SetAnalogValues({1, 0xFFFFFFFF, 70000, 0});
    gateway.SetDigitalInputs(0x81);

    CNexbridClientAD client(5000);
    client.SetName("analog");
    ASSERT_EQ(client.Connect(gateway.Address().c_str(), 0), 0);
    ASSERT_EQ(client.Open(), 0);

    std::vector<uint32_t> values{42};
    ASSERT_EQ(client.Read(values), 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{1, 0xFFFFFFFF, 70000, 0}));

    uint32_t inputs = 0;
    uint32_t outputs = 1;
    ASSERT_EQ(client.ReadDigital(&inputs, &outputs), 0);
    EXPECT_EQ(inputs, 0x81u);
    EXPECT_EQ(outputs, 0u);

    const auto received = gateway.Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].command, 0x0701);
    EXPECT_EQ(received[1].command, 0x0730);
    EXPECT_EQ(received[2].command, 0x0740);
}

TEST(AnalogClient, FailedReadLeavesNoValues)
{
    SimGateway gateway(SimDeviceType::Analog);
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    SimFault noData;
    noData.kind = SimFaultKind::NoData;
    gateway.InjectFault(CNexbridClientAD::CommandRead, noData);

    CNexbridClientAD client(5000);
    ASSERT_EQ(client.Connect(gateway.Address().c_str(), 0), 0);
    std::vector<uint32_t> values{42};
    EXPECT_EQ(client.Read(values), 0xC0700);
    EXPECT_TRUE(values.empty());
}
