#include "CMainBatchWindow.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "SimGateway.h"
#include "WidgetTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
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

TEST_F(BatchWindowGuiTest, UnknownTypeEndsBeforeTheEventLoop)
{
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    Start({"ferrowrite", "write", "-ipaddress", gateway.Address(), "-eeprom", "NoSuchPart", "-file", "x.hex"});
    EXPECT_EQ(160, app->GetExitCode());
    EXPECT_FALSE(window->IsJobRunning());
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}
} // namespace
