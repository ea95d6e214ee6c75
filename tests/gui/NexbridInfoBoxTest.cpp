/*
 * Tests the Nexbrid info box against a simulated gateway. It covers the version and MAC texts as
 * pure functions, what the box reads from a connected client, and what it keeps after a failed
 * INFO command. On a private X display, it also covers the error box that a truncated INFO answer
 * brings when the settings panel's button is clicked. Each gateway listens on a free loopback
 * port, and the client connects to the address and port that gateway reports.
 */
#include "CNexbridClientSPI.h"
#include "CNexbridInfoBox.h"
#include "CProgrammerInfo.h"
#include "CSpiApp.h"
#include "ModalResponder.h"
#include "ModalTestSupport.h"
#include "PrivateDisplay.h"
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
    // Firmware text is the lower three bytes in decimal with the top byte ignored, so 0xFF030105
    // gives 3.1.5. Hardware text writes a last byte of 10 to 35 as a letter only for major version
    // 1: 0x0001020A gives 1.2.A, 0x00010224 gives 1.2.36 and 0x0002020A gives 2.2.10.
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
    // Each byte is written as a blank followed by two lower-case hex digits.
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
        // Built before Connect, the box has no device type to show.
        CNexbridInfoBox unconnected(&client, window);
        EXPECT_EQ("", unconnected.GetDeviceTypeText());
    }
    ASSERT_EQ(0, client.Connect(gateway.Address().c_str(), gateway.Port()));
    ASSERT_EQ(0, client.Open());
    CNexbridInfoBox box(&client, window);
    EXPECT_EQ(DeviceTypeToText(3).c_str(), box.GetDeviceTypeText());
    // 0x0001020B has major version 1 and last byte 11, hence the letter B; firmware 0x07030105
    // drops its top byte.
    EXPECT_EQ("1.2.B", box.GetHardwareText());
    EXPECT_EQ("3.1.5", box.GetFirmwareText());
    EXPECT_EQ(" 00 0a 3f 12 34 56", box.GetMacText());
}

TEST_F(NexbridInfoBoxTest, FailedInfoShowsOnlyTheClientsType)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    // The INFO command is answered with return code 3. The box is still built from the connected
    // client and is expected to keep only the device type.
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kInfo),
                        SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 3});
    CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
    ASSERT_EQ(0, client.Connect(gateway.Address().c_str(), gateway.Port()));
    CNexbridInfoBox box(&client, window);
    EXPECT_EQ(0x303, box.GetInfoResult());
    EXPECT_EQ(DeviceTypeToText(3).c_str(), box.GetDeviceTypeText());
    EXPECT_EQ("", box.GetHardwareText());
    EXPECT_EQ("", box.GetMacText());
}

// The settings panel's "Nexbrid Info" button on a display of the test's own, pressed
// with the pointer.
class NexbridInfoInputTest : public ToolkitTest<CSpiApp>
{
protected:
    // Asserting first stops the set-up when there is no private display.
    void SetUp() override
    {
        ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own";
        ToolkitTest<CSpiApp>::SetUp();
    }
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }

    PrivateDisplay display;
};

// An INFO answer short of the fields the box shows is an error, reported as such in
// place of a box of zeros; the gateway is closed all the same.
TEST_F(NexbridInfoInputTest, ShortInfoAnswerIsShownAsAnError)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    app->SetIpAddress(gateway.Address().c_str());
    auto* panel = new CProgrammerInfo(window, PROGRAMMER_MODE_WRITE);
    panel->create();
    window->resize(window->getDefaultWidth(), window->getDefaultHeight());
    window->show(FX::PLACEMENT_SCREEN);
    FX::FXButton* info = FindButton(panel, "Nexbrid Info");
    ASSERT_NE(nullptr, info);
    ASSERT_TRUE(RunEventsUntil(*app, [&] { return info->getWidth() > 1; })) << "laid out";
    const uint16_t command = SimCommand::Generic(SimDeviceType::Spi, SimCommand::kInfo);
    // Two truncations are tried: no payload at all, and 17 bytes kept. Each pass uses its own
    // responder, whose destructor fails the test if its expected box never opened.
    for (const size_t kept : {size_t{0}, size_t{17}})
    {
        // Telegrams from the previous pass are cleared, so received.back() belongs to this click.
        gateway.ClearReceived();
        gateway.InjectFault(command, SimFault{.kind = SimFaultKind::ShortPayload, .keptBytes = kept});
        ModalResponder responder(app.get());
        responder.Expect(ModalResponder::Command(FX::FXMessageBox::ID_CLICKED_OK));
        ASSERT_EQ(0, ClickWithPointer(*app, *info)) << kept;
        // The click goes through the X server: its box comes when it comes.
        ASSERT_TRUE(RunEventsUntil(*app, [&] { return !responder.Shown().empty() && !app->getModalWindow(); }))
            << "the click's box, answered, " << kept;
        ASSERT_EQ(1u, responder.Shown().size()) << kept;
        EXPECT_EQ("Error", responder.Shown()[0].title) << kept;
        EXPECT_TRUE(HasLabel(responder.Shown()[0], ErrorCodeToText(0xC0300))) << kept;
        const std::vector<SimTelegram> received = gateway.Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose), received.back().command) << kept;
    }
}
