// The monitor service of the real program during a large job traced at its deepest
// level: monitors that read everything take no more memory than their bounds, and the
// program ends as soon after its job as without them.

#include "BatchE2ESupport.h"

#include "COrvTraceMonitorBacklog.h"
#include "COrvTraceMonitorConnection.h"
#include "SimGateway.h"
#include "TraceMonitorClient.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kMonitors = 32;
// 16 MiB in the optimised build; a sanitised build, as many times slower, writes as many
// times fewer bytes.
constexpr size_t kImageBytes = 16 * 1024 * 1024 / kSlowdown;
// What the service holds for its monitors at most: each monitor's queue and the lines
// that wait for the service.
constexpr double kMonitorBoundMiB =
    (kMonitors * COrvTraceMonitorConnection::MaxQueuedBytes + COrvTraceMonitorBacklog::MaxBytes) / 1048576.0;
// The threads of the connections, their buffers and the allocator's arenas for them,
// and the trace server's queue, which grows further on a busy machine while the
// monitors take their share of it.
constexpr double kThreadsMiB = 32;
// The address sanitizer keeps freed memory in quarantine, hundreds of MiB of it: there
// the bound is not checked.
#if defined(FERRO_TEST_ASAN)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

// Monitors that log in, ask for every level of every trace and acknowledge each line
// they receive, until the program closes their connections; one thread serves them all,
// as a monitor program on another machine would, and leaves the cores to the job.
class CReadingMonitors
{
public:
    CReadingMonitors(const std::string& address, uint16_t port, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto client = std::make_unique<monitortest::Client>();
            if (client->Connect(address, port) && client->Login("quillmark", "quillmark") == 0 &&
                client->Ask(monitortest::kSetNameFilter, monitortest::Str("*") + monitortest::Int(0x3F)) &&
                client->Ask(monitortest::kStart))
                m_oClients.push_back(std::move(client));
        }
        m_oThread = std::thread([this] { Run(); });
    }
    ~CReadingMonitors() { Join(); }

    size_t Started() const { return m_oClients.size(); }
    // Returns once the program has closed every connection.
    void Join()
    {
        if (m_oThread.joinable())
            m_oThread.join();
    }
    long Lines() const { return m_lLines; }

private:
    void Run()
    {
        std::vector<pollfd> waiting;
        for (const auto& client : m_oClients)
            waiting.push_back({client->Descriptor(), POLLIN, 0});
        for (size_t open = waiting.size(); open > 0;)
        {
            if (::poll(waiting.data(), waiting.size(), kDeadlineMs) <= 0)
                return;
            for (size_t i = 0; i < waiting.size(); ++i)
            {
                if (waiting[i].fd < 0 || (waiting[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                std::optional<monitortest::Packet> packet = m_oClients[i]->Receive(kDeadlineMs);
                if (!packet)
                {
                    waiting[i].fd = -1;
                    --open;
                    continue;
                }
                if (packet->Code() != monitortest::kTraceLine)
                    continue;
                m_oClients[i]->Acknowledge();
                ++m_lLines;
            }
        }
    }

    std::vector<std::unique_ptr<monitortest::Client>> m_oClients;
    std::atomic<long> m_lLines{0};
    std::thread m_oThread;
};

// The peak memory of a process so far, in MiB; 0 once it has gone.
double PeakMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

struct JobRun
{
    int status = -1;
    double peakMiB = 0;
    // From the gateway's connection closing to the program's exit.
    std::chrono::milliseconds end{0};
};

// A write of kImageBytes traced at "Debug=3", with the monitor service listening for 32
// monitors; monitors, when given, connect once the job has begun.
class TracedWrite
{
public:
    TracedWrite()
    {
        m_sProgram = CopyProgramInto(m_oScratch.File("program"));
        const std::vector<uint8_t> bytes = Pattern(kImageBytes, 43);
        m_sImage = WriteFile(m_oScratch.File("image.bin"), std::string(bytes.begin(), bytes.end()));
        m_oGateway.SetMemoryPart("M25P128");
        m_oGateway.SetRecording(false);
        EXPECT_TRUE(m_oGateway.StartOnFreeLoopback(5002)) << m_oGateway.LastError();
        m_sMonitorAddress = m_oGateway.Address();
        m_wMonitorPort = monitortest::FreePort(m_sMonitorAddress);
        WriteFile(
            m_oScratch.File("program/Trace.ini"),
            "[Trace]\nDebug=3\nError=1\nWarning=1\nInfo=1\nMonitorOn=1\n[Monitor]\nIPAddress=" + m_sMonitorAddress +
                "\nPort=" + std::to_string(m_wMonitorPort) + "\nMaxConnections=" + std::to_string(kMonitors) +
                "\nReserveConnections=" + std::to_string(kMonitors) + "\n");
    }

    JobRun Run(std::unique_ptr<CReadingMonitors>* monitors)
    {
        JobRun run;
        const size_t accepted = m_oGateway.AcceptedConnections();
        ChildProcess job({m_sProgram, "write", "-ipaddress", m_oGateway.Address(), "-eeprom", "M25P128", "-nowindow",
                          "-file", m_sImage, "-filetype", "3"},
                         EnvironmentWith("HOME", m_oScratch.Path()));
        // The monitor service listens before the job starts.
        EXPECT_TRUE(WaitUntil([&] { return m_oGateway.AcceptedConnections() > accepted; }))
            << "the job did not connect";
        if (monitors)
            *monitors = std::make_unique<CReadingMonitors>(m_sMonitorAddress, m_wMonitorPort, kMonitors);
        // The peak so far, each time, until the program has gone.
        const auto peak = [&] { run.peakMiB = std::max(run.peakMiB, PeakMiB(job.Pid())); };
        const auto closed = [&]
        {
            peak();
            return m_oGateway.OpenConnections() == 0;
        };
        EXPECT_TRUE(WaitUntil(closed, std::chrono::milliseconds(kChildDeadlineMs))) << "the job did not end";
        const Clock::time_point jobEnded = Clock::now();
        while ((run.status = job.WaitFor(10)) < 0 &&
               Clock::now() - jobEnded < std::chrono::milliseconds(kChildDeadlineMs))
            peak();
        run.end = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - jobEnded);
        return run;
    }

private:
    ScratchDirectory m_oScratch;
    std::string m_sProgram;
    std::string m_sImage;
    SimGateway m_oGateway;
    std::string m_sMonitorAddress;
    uint16_t m_wMonitorPort = 0;
};
} // namespace

// 32 monitors that read everything during a 16 MiB write traced at "Debug=3" (more than a
// million lines). The service leaves out what they cannot take; the job's memory grows
// by no more than the monitors' bounds, and the program ends within 2 s of closing the
// gateway connection.
TEST(TraceMonitorJobTest, MonitorsReadingEverythingOfALargeJobHoldNeitherItsMemoryNorItsEnd)
{
    TracedWrite write;
    const JobRun alone = kMemoryMeasurable ? write.Run(nullptr) : JobRun{0};
    EXPECT_EQ(0, alone.status);

    std::unique_ptr<CReadingMonitors> monitors;
    const JobRun watched = write.Run(&monitors);
    EXPECT_EQ(0, watched.status);
    EXPECT_LT(watched.end, Scaled(std::chrono::milliseconds(2000)))
        << "the program ended that long after its job with " << kMonitors << " monitors";
    EXPECT_TRUE(!kMemoryMeasurable || watched.peakMiB < alone.peakMiB + kMonitorBoundMiB + kThreadsMiB)
        << "with " << kMonitors << " monitors the job peaked at " << watched.peakMiB << " MiB, alone at "
        << alone.peakMiB << " MiB";
    ASSERT_TRUE(monitors);
    monitors->Join();
    EXPECT_EQ(static_cast<size_t>(kMonitors), monitors->Started()) << "monitors could not log in and start";
    EXPECT_GT(monitors->Lines(), 0) << "no monitor received a line";
}
