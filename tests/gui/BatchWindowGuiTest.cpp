#include "CMainBatchWindow.h"
#include "CProgrammerInfo.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "ModalTestSupport.h"
#include "PrivateDisplay.h"
#include "SimGateway.h"
#include "WidgetTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace FX;
using ::testing::HasSubstr;

namespace
{
// A batch application over the command line, with its window created: the job runs.
class BatchWindowGuiTest : public ::testing::Test
{
protected:
    void Start(std::vector<std::string> arguments)
    {
        UseTemporaryHome();
        args = std::move(arguments);
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        app = std::make_unique<CSpiApp>(true);
        app->init(argc, argv.data());
        app->InitCommandLine(argc, argv.data());
        app->ParseCommandLine();
        window = new CMainBatchWindow(app.get());
        app->create();
    }

    void TearDown() override { app.reset(); }

    SimGateway gateway;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::unique_ptr<CSpiApp> app;
    CMainBatchWindow* window = nullptr;
};

TEST_F(BatchWindowGuiTest, ClosingTheWindowCancelsTheRunningJob)
{
    // The chip erase keeps the part busy for days.
    gateway.SetMemoryPart("M25P05").SetTimeScale(1e9);
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    Start({"ferrowrite", "clear", "-ipaddress", gateway.Address(), "-eeprom", "M25P05", "-nowindow"});
    ASSERT_EQ(0, app->GetExitCode());
    ASSERT_TRUE(window->IsJobRunning());
    // Wait for the erase command: open, globals, status, write enable, erase.
    ASSERT_TRUE(gateway.WaitForReceived(5, Scaled(std::chrono::seconds(10))));

    window->handle(nullptr, FXSEL(SEL_CLOSE, 0), nullptr);
    EventLoopDeadline deadline(*app, "the end of the cancelled job");
    EXPECT_EQ(0x3000000, app->run());
    EXPECT_EQ(0x3000000, app->GetExitCode());
    EXPECT_FALSE(window->IsJobRunning());
    // The final report came through the message channel.
    EXPECT_THAT(window->GetStatusText().text(), HasSubstr("Operation cancelled."));
}

TEST_F(BatchWindowGuiTest, ProgressReachesTheWindow)
{
    gateway.SetMemoryPart("M95040");
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    Start({"ferrowrite", "clear", "-ipaddress", gateway.Address(), "-eeprom", "M95040", "-nowindow"});
    ASSERT_TRUE(window->IsJobRunning());
    EventLoopDeadline deadline(*app, "the end of the clear job");
    EXPECT_EQ(0, app->run());
    EXPECT_EQ(0, app->GetExitCode());
    EXPECT_GT(window->GetProgressBar()->getTotal(), 0u);
    EXPECT_EQ(window->GetProgressBar()->getTotal(), window->GetProgressBar()->getProgress());
}

// "verify" shows the panel in its verify mode: the memory type, no erase type and no range.
TEST_F(BatchWindowGuiTest, VerifyShowsThePanelInItsVerifyMode)
{
    gateway.SetMemoryPart("M95040");
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const ScratchDirectory scratch;
    // What the erased part holds.
    const std::string file = scratch.Write("erased.bin", std::string(16, '\xFF'));
    Start({"ferrowrite", "verify", "-ipaddress", gateway.Address(), "-eeprom", "M95040", "-file", file, "-filetype",
           "3", "-nowindow"});
    ASSERT_TRUE(window->IsJobRunning());
    const auto labelled = [this](const char* text)
    {
        return FindWidget<FXLabel>(window->GetProgrammerInfo(),
                                   [text](FXLabel* label) { return label->getText() == text; }) != nullptr;
    };
    EXPECT_TRUE(labelled("EEPROM:"));
    EXPECT_FALSE(labelled("erase type:"));
    EXPECT_FALSE(labelled("Read start"));
    EventLoopDeadline deadline(*app, "the end of the verify job");
    EXPECT_EQ(0, app->run());
}

TEST_F(BatchWindowGuiTest, UnknownTypeEndsBeforeTheEventLoop)
{
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    Start({"ferrowrite", "write", "-ipaddress", gateway.Address(), "-eeprom", "NoSuchPart", "-file", "x.hex"});
    EXPECT_EQ(160, app->GetExitCode());
    EXPECT_FALSE(window->IsJobRunning());
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}
// The batch window on a display of the test's own, used with the pointer and the keyboard.
class BatchWindowInputTest : public BatchWindowGuiTest
{
protected:
    PrivateDisplay display;
};

// "Nexbrid Info" and "Check baudrate" would each open a connection of their own to the
// gateway in the middle of the job: while it runs they take no click and no key.
TEST_F(BatchWindowInputTest, GatewayToolsAreOffWhileTheJobRuns)
{
    ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own";
    // The chip erase keeps the part busy for days.
    gateway.SetMemoryPart("M25P05").SetTimeScale(1e9);
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    Start({"ferrowrite", "clear", "-ipaddress", gateway.Address(), "-eeprom", "M25P05"});
    ASSERT_TRUE(window->IsJobRunning());
    ASSERT_TRUE(gateway.WaitForReceived(5, Scaled(std::chrono::seconds(10))));
    FXButton* info = FindButton(window, "Nexbrid Info");
    FXButton* check = FindButton(window, "Check baudrate");
    ASSERT_NE(nullptr, info);
    ASSERT_NE(nullptr, check);
    ASSERT_TRUE(RunEventsUntil(*app, [&] { return window->shown() && check->getWidth() > 1; })) << "laid out";
    const auto opens = [this]
    {
        size_t count = 0;
        for (const SimTelegram& telegram : gateway.Received())
            count += telegram.command == SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen);
        return count;
    };
    const std::string id = std::to_string(window->id());
    const std::vector<std::function<int()>> inputs = {
        [&] { return ClickWithPointer(*app, *info); },
        [&] { return ClickWithPointer(*app, *check); },
        [&] {
            return RunXdotool(*app, {"windowfocus", "--sync", id, "key", "alt+n", "alt+c"});
        },
    };
    for (const auto& input : inputs)
    {
        // A box that came would hold the input's event loop.
        EventLoopDeadline deadline(*app, "the input to the gateway tools");
        EXPECT_EQ(0, input());
    }
    EXPECT_EQ(1u, opens());
    EXPECT_FALSE(info->isEnabled());
    EXPECT_FALSE(check->isEnabled());

    window->handle(nullptr, FXSEL(SEL_CLOSE, 0), nullptr);
    EventLoopDeadline deadline(*app, "the end of the cancelled job");
    EXPECT_EQ(0x3000000, app->run());
    EXPECT_TRUE(info->isEnabled() && check->isEnabled()) << "on again once the job has ended";
}
} // namespace
