// The monitor service of a real program under load: a program that traces
// thousands of lines a second while monitors of every kind come and go. The
// log file and prompt monitors must stay current, and the program's memory
// bounded, whatever the other peers do.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "COrvTraceMonitorConnection.h"
#include "ChildProcess.h"
#include "Sanitizers.h"
#include "TestDeadline.h"
#include "TraceLineLag.h"
#include "TraceMonitorClient.h"
#include "TraceTestSupport.h"

using monitortest::Client;
using monitortest::Int;
using monitortest::Str;

namespace
{
// The load is as heavy for the build as this rate is for the optimised one:
// a sanitised build traces as many times fewer lines as it runs slower, so
// that a loaded machine keeps up with it, and every time limit below is
// stretched by the same factor.
constexpr long kLinesPerSecond = 2000 / kSlowdown;
// Longest time from tracing a line to its arrival in the log file or at a
// prompt monitor, in the optimised build.
constexpr long kMaxLagMs = 3000;
// The service holds at most 1 MiB of lines for each monitor, so the program
// grows by far less than this beyond its size at the start, however many
// lines its monitors fail to take. The address sanitizer keeps freed memory
// in quarantine, hundreds of MiB of it, and the thread sanitizer a shadow of
// every page: there the bound is not checked.
constexpr double kMemoryBoundMiB = 64;
#if defined(FERRO_TEST_ASAN) || defined(FERRO_TEST_TSAN)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
const char kUser[] = "quillmark";
const char kPassword[] = "quillmark";

using Clock = std::chrono::steady_clock;
using tracelag::LagMs;
using CLines = tracelag::Lines;

// The trace_soak program in a directory of its own with its monitor service
// on address, tracing linesPerSecond lines at INFO into its log file, for
// seconds when that is given.
class CSoakRun
{
public:
    CSoakRun(const std::string& address, unsigned maxConnections, long linesPerSecond = kLinesPerSecond,
             long seconds = 0)
        : m_sAddress(address), m_wPort(monitortest::FreePort(address))
    {
        const std::string sProgram = m_oDirectory.Path() + "trace_soak";
        std::filesystem::copy_file(TRACE_SOAK_PATH, sProgram);
        m_oDirectory.Write("Trace.ini", "[Trace]\nSaveMsg=1\nInfo=1\nMonitorOn=1\n[Monitor]\nIPAddress=" + address +
                                            "\nPort=" + std::to_string(m_wPort) +
                                            "\nMaxConnections=" + std::to_string(maxConnections) +
                                            "\nReserveConnections=" + std::to_string(maxConnections) + "\n");
        m_poProgram = std::make_unique<ChildProcess>(
            std::vector<std::string>{sProgram, std::to_string(linesPerSecond), std::to_string(seconds)});
        const std::string sReady = m_poProgram->ReadLine();
        EXPECT_EQ(sReady.rfind("ready ", 0), 0u) << "the program did not start: " << sReady;
        m_sPid = sReady.size() > 6 ? sReady.substr(6) : "self";
        m_dStartMiB = StatusMiB("VmRSS:");
    }

    std::unique_ptr<Client> LoggedInMonitor() const
    {
        auto client = std::make_unique<Client>();
        if (!client->Connect(m_sAddress, m_wPort) || client->Login(kUser, kPassword) != 0 ||
            !client->Ask(monitortest::kSetNameFilter, Str("*") + Int(0x3F)) || !client->Ask(monitortest::kStart))
        {
            return nullptr;
        }
        return client;
    }

    // How long ago the newest line that the log file was seen to hold was
    // traced: a day when it held none.
    long NewestLogLineAgeMs() const { return m_sNewest.empty() ? tracelag::kDayMs : LagMs(m_sNewest); }

    // The log file's lines that arrived since the last call.
    std::vector<std::string> NewLogLines()
    {
        std::vector<std::string> oLines;
        for (const auto& oEntry : std::filesystem::directory_iterator(m_oDirectory.Path()))
        {
            if (oEntry.path().extension() != ".log")
            {
                continue;
            }
            std::ifstream oFile(oEntry.path(), std::ios::binary);
            oFile.seekg(static_cast<std::streamoff>(m_uLogRead));
            std::string sLine;
            while (std::getline(oFile, sLine) && !oFile.eof())
            {
                m_uLogRead += sLine.size() + 1;
                if (tracelag::SequenceOf(sLine) >= 0)
                {
                    m_sNewest = sLine;
                }
                oLines.push_back(sLine);
            }
        }
        return oLines;
    }

    // Ends the program by SIGTERM: its exit status, and how long it took to end.
    std::pair<int, std::chrono::milliseconds> Terminate()
    {
        const auto oSignalled = Clock::now();
        m_poProgram->Signal(SIGTERM);
        const int iStatus = m_poProgram->WaitFor(kChildDeadlineMs);
        return {iStatus, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - oSignalled)};
    }

    // Growth of the program's peak memory since its start.
    double PeakGrowthMiB() const { return StatusMiB("VmHWM:") - m_dStartMiB; }
    ChildProcess& Program() { return *m_poProgram; }
    uint16_t Port() const { return m_wPort; }

private:
    double StatusMiB(const std::string& key) const
    {
        std::ifstream oStatus("/proc/" + m_sPid + "/status");
        std::string sLine;
        while (std::getline(oStatus, sLine))
        {
            if (sLine.rfind(key, 0) == 0)
            {
                return std::stod(sLine.substr(key.size())) / 1024;
            }
        }
        ADD_FAILURE() << "no " << key << " for process " << m_sPid;
        return 0;
    }

    ScratchDirectory m_oDirectory;
    std::string m_sAddress;
    uint16_t m_wPort;
    std::unique_ptr<ChildProcess> m_poProgram;
    std::string m_sPid;
    double m_dStartMiB = 0;
    std::size_t m_uLogRead = 0;
    std::string m_sNewest;
};

// A monitor on a thread of its own that acknowledges every line after a
// delay, until the program drops it or the test ends. It counts the lines
// that the program says it left out.
class CWatcher
{
public:
    CWatcher(const CSoakRun& run, std::chrono::milliseconds delay)
        : m_poClient(run.LoggedInMonitor()), m_oThread([this, delay] { Watch(delay); })
    {
    }
    ~CWatcher()
    {
        m_bStop = true;
        m_oThread.join();
    }

    bool Started() const { return m_poClient != nullptr; }
    bool Dropped() const { return m_bDropped; }
    long LeftOut() const { return m_lLeftOut; }
    // Once the thread has ended or between lines: the lines so far.
    CLines Lines()
    {
        COrvLock oLock(m_oMutex);
        return m_oLines;
    }

private:
    void Watch(std::chrono::milliseconds delay)
    {
        while (m_poClient && !m_bStop)
        {
            std::optional<monitortest::Packet> packet = m_poClient->Receive(static_cast<int>(kMaxLagMs));
            if (!packet)
            {
                // Quiet while the program traces nothing.
                m_bDropped = m_poClient->IsClosed();
                if (m_bDropped)
                {
                    return;
                }
                continue;
            }
            packet->NextInt();
            packet->NextInt();
            const std::string line = packet->NextString();
            m_lLeftOut += std::max(monitortest::LeftOutCount(line), 0L);
            {
                COrvLock oLock(m_oMutex);
                m_oLines.Add(line);
            }
            std::this_thread::sleep_for(delay);
            m_poClient->Acknowledge();
        }
    }

    std::unique_ptr<Client> m_poClient;
    COrvMutex m_oMutex;
    CLines m_oLines;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDropped{false};
    std::atomic<long> m_lLeftOut{0};
    std::thread m_oThread;
};

// Follows the log file for duration; the lines it received.
CLines FollowLog(CSoakRun& run, std::chrono::seconds duration)
{
    CLines oLines;
    for (const auto oEnd = Clock::now() + duration; Clock::now() < oEnd;)
    {
        for (const std::string& sLine : run.NewLogLines())
        {
            oLines.Add(sLine);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return oLines;
}
} // namespace

TEST(TraceMonitorLoadTest, SlowMonitorHoldsUpNeitherTheLogNorAPromptMonitor)
{
    // Four times as many lines as the slow monitor takes, for more than
    // three times the age a waiting line may reach.
    constexpr long kRate = 1000 / kSlowdown;
    constexpr long kSeconds = 10;
    // Inside the 1 s wait for each acknowledgement: never a missed one.
    constexpr std::chrono::milliseconds kSlowDelay(4 * kSlowdown);
    CSoakRun run("127.0.23.20", 2, kRate, kSeconds);
    CWatcher slow(run, kSlowDelay);
    CWatcher prompt(run, std::chrono::milliseconds(0));
    ASSERT_TRUE(slow.Started() && prompt.Started()) << "a monitor could not log in and start";

    // The last lines wait for the trace server's next round: how late lines
    // arrive counts while the program traces.
    const CLines log = FollowLog(run, std::chrono::seconds(kSeconds - 1));
    const long newestAgeMs = run.NewestLogLineAgeMs();
    const CLines promptWhileTracing = prompt.Lines();
    const std::string traced = run.Program().ReadLine();
    ASSERT_EQ(traced.rfind("traced ", 0), 0u) << "the program did not stop tracing: " << traced;
    const long last = std::atol(traced.c_str() + 7) - 1;
    EXPECT_LT(newestAgeMs, Scaled(kMaxLagMs)) << "the log file fell behind the program";
    EXPECT_EQ(log.gaps, 0) << "lines are missing from the log file";
    EXPECT_LT(log.maxLagMs, Scaled(kMaxLagMs)) << "a line reached the log file late";
    CLines tail = log;
    WaitUntil(
        [&]
        {
            for (const std::string& line : run.NewLogLines())
            {
                tail.Add(line);
            }
            return tail.last == last;
        },
        std::chrono::milliseconds(Scaled(2 * kMaxLagMs)));
    EXPECT_EQ(tail.last, last) << "the log file misses the last lines";
    EXPECT_EQ(tail.gaps, 0) << "lines are missing from the log file";
    // The prompt monitor's last lines are on their way as the log file's were.
    WaitUntil([&] { return prompt.Lines().last == last; }, std::chrono::milliseconds(Scaled(2 * kMaxLagMs)));

    // The slow monitor works off what it was left and is told of every line it lost:
    // at a quarter of the rate, it gets lines about as old as a line may grow, and the
    // newest may be left out too.
    const auto accounted = [&]
    {
        const CLines lines = slow.Lines();
        return lines.count + slow.LeftOut() == last - lines.first + 1;
    };
    WaitUntil(accounted, std::chrono::milliseconds(
                             Scaled(COrvTraceMonitorConnection::MaxLineAgeMs * 2 * kRate * kSlowDelay.count() / 1000)));
    const CLines promptLines = prompt.Lines();
    EXPECT_FALSE(prompt.Dropped()) << "the prompt monitor was dropped";
    EXPECT_EQ(promptLines.last, last) << "the prompt monitor misses the last lines";
    EXPECT_EQ(promptLines.gaps, 0) << "lines are missing at the prompt monitor";
    EXPECT_LT(promptWhileTracing.maxLagMs, Scaled(kMaxLagMs)) << "a line reached the prompt monitor late";
    const CLines slowLines = slow.Lines();
    EXPECT_FALSE(slow.Dropped()) << "the monitor that acknowledges in time was dropped";
    EXPECT_GT(slow.LeftOut(), 0) << "the slow monitor was left out nothing";
    EXPECT_LT(slowLines.maxLagMs, Scaled(COrvTraceMonitorConnection::MaxLineAgeMs + kMaxLagMs))
        << "a line reached the slow monitor after it had waited too long";
    EXPECT_EQ(slowLines.count + slow.LeftOut(), last - slowLines.first + 1)
        << "the slow monitor was not told of every line left out";
    EXPECT_TRUE(!kMemoryMeasurable || run.PeakGrowthMiB() < kMemoryBoundMiB)
        << "the program's memory grew by " << run.PeakGrowthMiB() << " MiB";
}

TEST(TraceMonitorLoadTest, PeersThatNeverAcknowledgeLeaveTheLogCurrentAndTheEndPrompt)
{
    CSoakRun run("127.0.23.21", 8);
    std::atomic<bool> stop{false};
    std::vector<std::thread> peers;
    for (int i = 0; i < 6; ++i)
    {
        // Each logs in, starts, reads without acknowledging and comes back
        // every 2.5 s: before its third missed acknowledgement.
        peers.emplace_back(
            [&run, &stop]
            {
                while (!stop)
                {
                    const auto again = Clock::now() + std::chrono::milliseconds(2500);
                    if (std::unique_ptr<Client> peer = run.LoggedInMonitor())
                    {
                        while (!stop && Clock::now() < again)
                        {
                            peer->Receive(100);
                        }
                    }
                    std::this_thread::sleep_until(again);
                }
            });
    }
    const CLines log = FollowLog(run, std::chrono::seconds(30));
    EXPECT_LT(run.NewestLogLineAgeMs(), Scaled(kMaxLagMs)) << "the log file fell behind the program";
    EXPECT_EQ(log.gaps, 0) << "lines are missing from the log file";
    EXPECT_LT(log.maxLagMs, Scaled(kMaxLagMs)) << "a line reached the log file late";
    EXPECT_TRUE(!kMemoryMeasurable || run.PeakGrowthMiB() < kMemoryBoundMiB)
        << "the program's memory grew by " << run.PeakGrowthMiB() << " MiB";

    const auto [status, took] = run.Terminate();
    stop = true;
    for (std::thread& peer : peers)
    {
        peer.join();
    }
    EXPECT_EQ(status, 0);
    EXPECT_LT(took.count(), Scaled(2000)) << "the program took that long to end after SIGTERM";
}

// The program's end waits for no monitor: neither for the pauses before the answers to
// failed logins nor for peers that flood it with requests and read no answer. Nothing is
// logged after the program's last line, however its monitors' connections end.
TEST(TraceMonitorLoadTest, TheEndWaitsForNoMonitorAndLogsNothingAfterTheLastLine)
{
    constexpr int kGuessers = 4;
    constexpr int kFlooders = 4;
    const std::string address = "127.0.23.28";
    CSoakRun run(address, kGuessers + kFlooders);
    // Each sends three failed logins in one write: they are answered half a second
    // apart.
    std::string guesses;
    for (int i = 0; i < COrvTraceMonitorConnection::MaxFailedLogins; ++i)
    {
        guesses += monitortest::Frame(Int(monitortest::kLogin) + Str(kUser) + Str(monitortest::Scramble("guess")));
    }
    std::vector<std::unique_ptr<Client>> guessers;
    for (int i = 0; i < kGuessers; ++i)
    {
        guessers.push_back(std::make_unique<Client>());
        ASSERT_TRUE(guessers.back()->Connect(address, run.Port()));
        ASSERT_TRUE(guessers.back()->SendRaw(guesses));
    }
    // Each logs in and asks for client lists, again and again, with a receive buffer
    // that takes few of them; once dropped, it comes back.
    std::atomic<bool> stop{false};
    std::vector<std::thread> flooders;
    for (int i = 0; i < kFlooders; ++i)
    {
        flooders.emplace_back(
            [&]
            {
                std::string requests;
                for (int n = 0; n < 1000; ++n)
                {
                    requests += monitortest::Frame(Int(monitortest::kClientList));
                }
                while (!stop)
                {
                    Client flooder;
                    if (flooder.Connect(address, run.Port(), 2048) && flooder.Login(kUser, kPassword) == 0)
                    {
                        while (!stop && flooder.SendRaw(requests))
                        {
                        }
                    }
                }
            });
    }
    // Every guesser's first failure is logged before its first pause.
    std::vector<std::string> log;
    const auto failed = [&](const Client& guesser)
    {
        const std::string text = "Trace monitor login from 127.0.0.1:" + std::to_string(guesser.LocalPort());
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const bool allFailed = WaitUntil(
        [&]
        {
            const std::vector<std::string> lines = run.NewLogLines();
            log.insert(log.end(), lines.begin(), lines.end());
            return std::all_of(guessers.begin(), guessers.end(), [&](const auto& guesser) { return failed(*guesser); });
        });

    const auto [status, took] = run.Terminate();
    stop = true;
    for (std::thread& flooder : flooders)
    {
        flooder.join();
    }
    ASSERT_TRUE(allFailed) << "the failed logins were not logged";
    EXPECT_EQ(status, 0);
    EXPECT_LT(took.count(), Scaled(1000)) << "the program took that long to end after SIGTERM";
    const std::vector<std::string> rest = run.NewLogLines();
    log.insert(log.end(), rest.begin(), rest.end());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("\tAnwendung trace_soak wird beendet."), std::string::npos)
        << "logged after the program's last line: " << log.back();
}
