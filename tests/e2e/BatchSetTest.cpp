// The batch command "set" of the real program against the simulated gateway.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BatchE2ESupport.h"
#include "BatchExitStatus.h"
#include "SilentListener.h"
#include "SimGateway.h"

namespace
{

constexpr uint16_t kOpen = SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen);
constexpr uint16_t kClose = SimCommand::Generic(SimDeviceType::Spi, SimCommand::kClose);

std::vector<uint16_t> Commands(const SimGateway& gateway)
{
    std::vector<uint16_t> commands;
    for (const SimTelegram& telegram : gateway.Received())
        commands.push_back(telegram.command);
    return commands;
}

// The result code that the one-line report on standard error names.
unsigned ReportedResult(const std::string& err)
{
    unsigned result = 0;
    EXPECT_EQ(std::sscanf(err.c_str(), "Ferrowrite: result 0x%x: ", &result), 1) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    return result;
}

class BatchSetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oGateway.StartOnFreeLoopback()) << m_oGateway.LastError(); }

    e2e::ProcessResult RunSet(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), e2e::FerrowritePath());
        return e2e::Run(arguments, m_oHome.Path());
    }

    ScratchDirectory m_oHome;
    SimGateway m_oGateway;
};

TEST_F(BatchSetTest, SendsTheParametersBetweenOpenAndClose)
{
    const e2e::ProcessResult run = RunSet(
        {"set", "-ipaddress", m_oGateway.Address(), "-baudrate", "400000", "-level", "2", "-volt", "1", "-clock", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Commands(m_oGateway), (std::vector<uint16_t>{kOpen, SimCommand::kSpiSetGlobals, kClose}));
    EXPECT_EQ(m_oGateway.LastSpiGlobals(), (SimSpiGlobals{400000, 2, 1, 3}));
}

// The command word in any case selects batch mode, the toolkit's own options are
// taken out first, and absent SPI options take their fixed defaults.
TEST_F(BatchSetTest, MixedCaseWordAndToolkitOptions)
{
    const e2e::ProcessResult run =
        RunSet({"Set", "-tracelevel", "3", "-ipaddress", m_oGateway.Address(), "-volt", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(m_oGateway.LastSpiGlobals(), (SimSpiGlobals{100000, 0, 1, 0}));
}

TEST_F(BatchSetTest, RefusedOpenSendsNoParameters)
{
    m_oGateway.RefuseOpen();
    const e2e::ProcessResult run = RunSet({"set", "-ipaddress", m_oGateway.Address(), "-level", "2"});
    // Return code 1 of the SPI device: 0x301.
    EXPECT_EQ(ReportedResult(run.err), 0x301u);
    EXPECT_EQ(run.status, 190);
    EXPECT_EQ(Commands(m_oGateway), (std::vector<uint16_t>{kOpen, kClose}));
    EXPECT_FALSE(m_oGateway.LastSpiGlobals().has_value());
}

// A gateway that stops answering after OPEN: the parameters time out after the
// client's 5 s, and the CLOSE that follows waits only the engine's short time, as
// after a read that timed out, not a second 5 s.
TEST_F(BatchSetTest, CloseAfterATimedOutRequestIsShort)
{
    SimFault silent;
    silent.kind = SimFaultKind::NoReply;
    m_oGateway.InjectFault(SimCommand::kSpiSetGlobals, silent);
    m_oGateway.InjectFault(kClose, silent, SimGateway::kForever);
    const auto start = std::chrono::steady_clock::now();
    const e2e::ProcessResult run = RunSet({"set", "-ipaddress", m_oGateway.Address()});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ReportedResult(run.err), 0x40000u);
    EXPECT_EQ(run.status, 174);
    EXPECT_EQ(Commands(m_oGateway), (std::vector<uint16_t>{kOpen, SimCommand::kSpiSetGlobals, kClose}));
    // 5 s for the parameters and 1 s for the CLOSE, and the program's own time; 10 s before.
    EXPECT_LT(elapsed, std::chrono::milliseconds(6000) + Scaled(std::chrono::milliseconds(2500)));
}

TEST(BatchSetUnreachableTest, ExitsWithTheMappedConnectResult)
{
    const std::string address = SimFreeLoopbackAddress();
    ASSERT_FALSE(address.empty());
    ScratchDirectory home;
    const e2e::ProcessResult run = e2e::Run({e2e::FerrowritePath(), "set", "-ipaddress", address}, home.Path());
    const unsigned result = ReportedResult(run.err);
    EXPECT_NE(result, 0u);
    EXPECT_EQ(result & 0xFFFF, 0u) << "a connection result";
    EXPECT_EQ(run.status, BatchExitStatus(result));
    EXPECT_GE(run.status, 172);
    EXPECT_LE(run.status, 176);
}

// "set" started, and SIGTERM sent once waiting() holds: the exit status and the time from
// the signal to the end.
struct SignalledSet
{
    int status = -1;
    std::chrono::milliseconds afterSignal{};
};

SignalledSet SignalWhile(const std::string& address, const std::function<bool()>& waiting)
{
    ScratchDirectory home;
    ChildProcess set({e2e::FerrowritePath(), "set", "-ipaddress", address}, EnvironmentWith("HOME", home.Path()));
    SignalledSet result;
    if (!WaitUntil(waiting))
    {
        ADD_FAILURE() << "set did not come to its wait";
        return result;
    }
    const auto signalled = std::chrono::steady_clock::now();
    set.Signal(SIGTERM);
    result.status = set.Wait();
    result.afterSignal =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    return result;
}

// A signal ends "set" at once, as it ends a job, not after the client's 5 s time-out: while
// its connect waits on a listener that never accepts, and while OPEN waits for an answer
// that never comes. No values are sent.
TEST(BatchSetSignalTest, EndsAtOnceWhileItWaits)
{
    const std::string address = SimFreeLoopbackAddress();
    ASSERT_FALSE(address.empty());
    SilentListener listener(address, 5002);
    ASSERT_TRUE(listener.IsListening());
    const SignalledSet connecting = SignalWhile(address, [&] { return listener.HasConnectWaiting(); });
    EXPECT_EQ(163, connecting.status);
    EXPECT_LT(connecting.afterSignal, Scaled(std::chrono::milliseconds(1500)));

    SimGateway gateway;
    SimFault silent;
    silent.kind = SimFaultKind::NoReply;
    gateway.InjectFault(kOpen, silent, SimGateway::kForever);
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const SignalledSet opening = SignalWhile(gateway.Address(), [&] { return !Commands(gateway).empty(); });
    EXPECT_EQ(163, opening.status);
    EXPECT_LT(opening.afterSignal, Scaled(std::chrono::milliseconds(1500)));
    // The gateway hears its CLOSE, and no values.
    EXPECT_EQ(Commands(gateway), (std::vector<uint16_t>{kOpen, kClose}));
}

} // namespace
