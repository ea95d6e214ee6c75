#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "COrvBaseApplication.h"
#include "COrvTrace.h"
#include "COrvTraceMonitorConnection.h"
#include "COrvTraceServerContainer.h"
#include "OrvTraceIf.h"
#include "Sanitizers.h"
#include "TraceLineLag.h"
#include "TraceMonitorClient.h"
#include "TraceTestSupport.h"

using monitortest::Client;
using monitortest::Int;
using monitortest::kSilenceMs;
using monitortest::Str;

namespace
{
constexpr int kLineWaitMs = Scaled(10000);
const char kUser[] = "quillmark";
const char kPassword[] = "quillmark";

// A published trace server whose monitor service listens on address, on a
// port free for this test.
class MonitorService
{
public:
    // levels: further "[Trace]" lines that switch levels on. loginDeadline:
    // how long a monitor has to log in, when not the program's.
    MonitorService(const std::string& address, unsigned maxConnections, unsigned reserve,
                   const std::string& levels = "", std::optional<std::chrono::milliseconds> loginDeadline = {})
        : m_sAddress(address), m_wPort(monitortest::FreePort(address)),
          m_poServer(std::make_unique<CRecordingServer>(
              "[Trace]\nSaveMsg=1\n" + levels + "MonitorOn=1\n[Monitor]\nIPAddress=" + address +
              "\nPort=" + std::to_string(m_wPort) + "\nMaxConnections=" + std::to_string(maxConnections) +
              "\nReserveConnections=" + std::to_string(reserve) + "\n")),
          m_poMonitor(loginDeadline ? std::make_unique<COrvTraceServerContainer>(maxConnections, reserve, address,
                                                                                 m_wPort, *m_poServer, *loginDeadline)
                                    : COrvTraceServerContainer::StartMonitor(*m_poServer))
    {
        COrvTraceServer::SetInstance(m_poServer.get());
    }
    ~MonitorService() { COrvTraceServer::SetInstance(nullptr); }

    // A client logged in with the right user and password.
    std::unique_ptr<Client> LoggedIn(int receiveBuffer = 0)
    {
        auto client = Connected(receiveBuffer);
        EXPECT_EQ(client->Login(kUser, kPassword), 0) << "the right login was not accepted";
        return client;
    }
    // A client logged in that receives every line.
    std::unique_ptr<Client> Watching(int receiveBuffer = 0)
    {
        auto client = LoggedIn(receiveBuffer);
        EXPECT_TRUE(client->Ask(monitortest::kSetNameFilter, Str("*") + Int(0x3F)));
        EXPECT_TRUE(client->Ask(monitortest::kStart));
        return client;
    }
    std::unique_ptr<Client> Connected(int receiveBuffer = 0)
    {
        auto client = std::make_unique<Client>();
        EXPECT_TRUE(client->Connect(m_sAddress, m_wPort, receiveBuffer)) << "no connection to the monitor service";
        return client;
    }

    CRecordingServer& Server() { return *m_poServer; }
    uint16_t Port() const { return m_wPort; }
    COrvTraceServerContainer* Monitor() { return m_poMonitor.get(); }
    // Ends the monitor service and the server, as the program does at its end:
    // the server is withdrawn, then the service goes.
    void End()
    {
        m_poServer->Withdraw();
        m_poMonitor.reset();
        m_poServer.reset();
    }

private:
    std::string m_sAddress;
    uint16_t m_wPort;
    std::unique_ptr<CRecordingServer> m_poServer;
    std::unique_ptr<COrvTraceServerContainer> m_poMonitor;
};

class CNamedApplication : public COrvBaseApplication
{
public:
    explicit CNamedApplication(const char* name) : COrvBaseApplication(nullptr, name, nullptr) {}

protected:
    int Run() override { return 0; }
};

void Trace(COrvTrace& trace, int level, const std::string& text)
{
    TraceIf(trace, level, [&](std::ostream& o) { o << text; });
}

// Registers the trace with the server and gives its id.
int RegisteredId(COrvTrace& trace)
{
    if (COrvTraceServer* server = trace.IsEnabled(TRACE_ERROR))
    {
        server->Release();
    }
    return trace.GetId();
}

// Waits until cond holds; false after timeoutMs.
template <typename Condition>
bool WaitFor(Condition cond, int timeoutMs = tcptest::kWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond())
    {
        if (std::chrono::steady_clock::now() >= end)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The timer field of /proc/net/tcp for the program's end of the connection
// from clientPort to servicePort ("02:..." while keepalive probes are due),
// or empty.
std::string ServerSideTimer(uint16_t servicePort, uint16_t clientPort)
{
    char local[8];
    char remote[8];
    std::snprintf(local, sizeof local, ":%04X", servicePort);
    std::snprintf(remote, sizeof remote, ":%04X", clientPort);
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues, timer;
        fields >> slot >> from >> to >> state >> queues >> timer;
        if (from.size() > 5 && from.compare(from.size() - 5, 5, local) == 0 && to.size() > 5 &&
            to.compare(to.size() - 5, 5, remote) == 0)
        {
            return timer;
        }
    }
    return std::string();
}

bool FileHas(CRecordingServer& server, const std::string& text)
{
    for (const CRecordingServer::Record& record : server.Records())
    {
        if (record.text == text)
        {
            return true;
        }
    }
    return false;
}

// Whether the log comes to hold the WARNING that the service ended the
// connection from the client's port, and why: it is written once the
// connection has gone down, which the client may see first.
bool WarnedOfEnd(CRecordingServer& server, const Client& client, const std::string& reason)
{
    const std::string text =
        "Trace monitor 127.0.0.1:" + std::to_string(client.LocalPort()) + " disconnected: " + reason;
    return WaitFor(
        [&]
        {
            server.WaitForBatch();
            return !server
                        .Records([&](const CRecordingServer::Record& record)
                                 { return record.level == TRACE_WARNING && record.text == text; })
                        .empty();
        },
        kLineWaitMs);
}

// Whether the record names a monitor's peer.
bool NamesAPeer(const CRecordingServer::Record& record)
{
    return record.text.rfind("Trace monitor ", 0) == 0;
}

// What the log says of the ends of connections from port: the level and the
// text after the peer's address of each line that names it.
std::vector<std::pair<int, std::string>> EndsLogged(const std::vector<CRecordingServer::Record>& records, uint16_t port)
{
    const std::string peer = "Trace monitor 127.0.0.1:" + std::to_string(port) + " ";
    std::vector<std::pair<int, std::string>> ends;
    for (const CRecordingServer::Record& record : records)
    {
        if (record.text.rfind(peer, 0) == 0)
        {
            ends.emplace_back(record.level, record.text.substr(peer.size()));
        }
    }
    return ends;
}

// Traces a numbered line at ERROR about every millisecond while it lives.
class CSteadyTracer
{
public:
    explicit CSteadyTracer(COrvTrace& trace)
        : m_oThread(
              [this, &trace]
              {
                  for (long i = 0; !m_bStop; ++i)
                  {
                      Trace(trace, TRACE_ERROR, "steady " + std::to_string(i));
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              })
    {
    }
    ~CSteadyTracer()
    {
        m_bStop = true;
        m_oThread.join();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_oThread;
};

// The next trace line that the client receives, unacknowledged; false when
// something else or nothing came.
bool ReceiveLine(Client& client)
{
    std::optional<monitortest::Packet> packet = client.Receive(kLineWaitMs);
    return packet && packet->Code() == monitortest::kTraceLine;
}

// The next trace line that the client receives, unacknowledged: its line, or an empty
// one for a notice of lines left out, whose count is added to leftOut; nothing when
// nothing came.
std::optional<std::string> ReceiveLineText(Client& client, long& leftOut)
{
    std::optional<monitortest::Packet> packet = client.Receive(kLineWaitMs);
    if (!packet)
    {
        return std::nullopt;
    }
    packet->NextInt();
    packet->NextInt();
    std::string line = packet->NextString();
    const long told = monitortest::LeftOutCount(line);
    if (told < 0)
    {
        return line;
    }
    leftOut += told;
    return std::string();
}

// The text part of the trace lines a client receives (acknowledging each)
// until one ends with last.
std::set<std::string> LinesUntil(Client& client, const std::string& last)
{
    std::set<std::string> texts;
    for (;;)
    {
        std::optional<monitortest::Packet> packet = client.Receive(kLineWaitMs);
        if (!packet || packet->Code() != monitortest::kTraceLine)
        {
            ADD_FAILURE() << "the trace line \"" << last << "\" did not arrive";
            return texts;
        }
        client.Acknowledge();
        packet->NextInt();
        packet->NextInt();
        const std::string line = packet->NextString();
        const std::string text = line.substr(line.rfind(' ') + 1);
        texts.insert(text);
        if (text == last)
        {
            return texts;
        }
    }
}
} // namespace

TEST(TraceMonitorServiceTest, LoginAnswersAndGatesEveryOtherRequest)
{
    MonitorService service("127.0.23.1", 2, 1);
    auto client = service.Connected();
    // Nothing is served before a login.
    EXPECT_FALSE(client->Ask(monitortest::kClientList, "", kSilenceMs)) << "client list served without a login";
    EXPECT_FALSE(client->Ask(monitortest::kStart, "", kSilenceMs)) << "start served without a login";
    EXPECT_EQ(client->Login("someone", kPassword), 1);
    // The password travels scrambled: its clear text is wrong.
    std::optional<monitortest::Packet> clear = client->Ask(monitortest::kLogin, Str(kUser) + Str(kPassword));
    ASSERT_TRUE(clear) << "no answer to a login";
    EXPECT_EQ(clear->NextInt(), 2);
    EXPECT_EQ(client->Login(kUser, kPassword), 0);
    EXPECT_TRUE(client->Ask(monitortest::kClientList)) << "client list refused after the login";

    auto refused = service.Connected();
    EXPECT_EQ(refused->Login("someone", "else"), 3);
    EXPECT_EQ(refused->Login(kUser, "else"), 2);
    EXPECT_EQ(refused->Login("someone", kPassword), 1);
    EXPECT_TRUE(refused->WaitForClose()) << "the third failed login did not close the connection";
    // Logins sent ahead in one write get no fourth try.
    auto eager = service.Connected();
    std::string attempts;
    for (const char* password : {"a", "b", "c", kPassword})
    {
        attempts += monitortest::Frame(Int(monitortest::kLogin) + Str(kUser) + Str(monitortest::Scramble(password)));
    }
    ASSERT_TRUE(eager->SendRaw(attempts));
    for (int i = 0; i < 3; ++i)
    {
        std::optional<monitortest::Packet> answer = eager->ReceiveAnswer();
        ASSERT_TRUE(answer) << "no answer to failed login " << i;
        EXPECT_EQ(answer->NextInt(), 2);
    }
    EXPECT_FALSE(eager->ReceiveAnswer(kSilenceMs)) << "a fourth login was served";
    // A failed login does not log out another client.
    EXPECT_TRUE(client->Ask(monitortest::kClientList)) << "the first client lost its login";
}

TEST(TraceMonitorServiceTest, ListsClientsNamesAndApplicationInfo)
{
    MonitorService service("127.0.23.2", 1, 1);
    COrvTrace trace("CSensor", "probe");
    const int id = RegisteredId(trace);
    auto client = service.LoggedIn();

    std::optional<monitortest::Packet> list = client->Ask(monitortest::kClientList);
    ASSERT_TRUE(list);
    const int32_t count = list->NextInt();
    bool listed = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t clientId = list->NextInt();
        const std::string name = list->NextString();
        listed = listed || (clientId == id && name == "probe/CSensor");
    }
    EXPECT_TRUE(listed) << "probe/CSensor missing from the client list";

    std::optional<monitortest::Packet> name = client->Ask(monitortest::kClientName, Int(id));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->NextInt(), id);
    EXPECT_EQ(name->NextString(), "probe/CSensor");
    std::optional<monitortest::Packet> unknown = client->Ask(monitortest::kClientName, Int(999999));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->NextInt(), 999999);
    EXPECT_EQ(unknown->NextString(), "");

    std::optional<monitortest::Packet> info = client->Ask(monitortest::kApplicationInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->NextString(), "unknown Application");

    // The application keeps the published server.
    CNamedApplication application("Ferrowrite");
    std::optional<monitortest::Packet> named = client->Ask(monitortest::kApplicationInfo);
    ASSERT_TRUE(named);
    const std::string text = named->NextString();
    const std::string prefix = "Ferrowrite started at ";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    EXPECT_TRUE(IsStampedLine(text.substr(prefix.size()), "")) << text;
}

TEST(TraceMonitorServiceTest, FiltersSelectTheLinesAMonitorReceives)
{
    MonitorService service("127.0.23.3", 1, 1);
    COrvTrace watched("CSensor", "watched");
    COrvTrace other("CValve", "other");
    const int id = RegisteredId(watched);
    RegisteredId(other);
    auto client = service.LoggedIn();

    std::optional<monitortest::Packet> none = client->Ask(monitortest::kSetIdFilters, Int(0));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->NextInt(), 1);
    // DEBUG widens to every level up to it.
    std::optional<monitortest::Packet> one = client->Ask(monitortest::kSetIdFilters, Int(1) + Int(id) + Int(0x08));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->NextInt(), 0);
    std::optional<monitortest::Packet> star = client->Ask(monitortest::kSetNameFilter, Str("*") + Int(0x01));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->NextInt(), 0);
    ASSERT_TRUE(client->Ask(monitortest::kStart));

    Trace(watched, TRACE_DEBUG2, "hidden-debug2");
    Trace(watched, TRACE_DEBUG, "shown-debug");
    Trace(other, TRACE_WARNING, "hidden-warning");
    Trace(other, TRACE_ERROR, "shown-error");
    Trace(watched, TRACE_INFO, "end");
    EXPECT_EQ(LinesUntil(*client, "end"), (std::set<std::string>{"shown-debug", "shown-error", "end"}));

    ASSERT_TRUE(client->Ask(monitortest::kStop));
    Trace(watched, TRACE_ERROR, "after-stop");
    EXPECT_FALSE(client->Receive(kSilenceMs)) << "a line arrived after stop";
}

// Lines that waited for a slow monitor when it asked to stop are not sent
// after the answer.
TEST(TraceMonitorServiceTest, NoLineFollowsTheAnswerToStop)
{
    MonitorService service("127.0.23.24", 1, 1);
    COrvTrace trace("CSensor", "busy");
    CSteadyTracer tracer(trace);
    auto client = service.Watching();
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE(ReceiveLine(*client)) << "the lines stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        client->Acknowledge();
    }
    ASSERT_TRUE(client->Ask(monitortest::kStop)) << "no answer to stop";
    EXPECT_FALSE(client->Receive(kSilenceMs)) << "a line arrived after the answer to stop";
}

TEST(TraceMonitorServiceTest, MalformedInputGetsNoAnswerAndTheServiceGoesOn)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // The service closes the connection; otherwise it answers the next
        // request on it.
        bool drops;
    };
    const std::string start = Int(monitortest::kStart);
    const Case cases[] = {
        {"wrong start magic", "EFFE" + Int(4) + start + "feef", true},
        {"wrong end magic", "effe" + Int(4) + start + "FEEF", true},
        {"negative length", "effe" + Int(-5) + start + "feef", true},
        {"INT_MAX length", "effe" + Int(INT_MAX) + start + "feef", true},
        {"length over 64 KiB", "effe" + Int(70000) + start, true},
        {"string length -1", monitortest::Frame(Int(monitortest::kLogin) + Int(-1) + Str("pw")), false},
        {"huge string length", monitortest::Frame(Int(monitortest::kLogin) + Int(0x7FFFFFF0) + "ab"), false},
        {"unknown request", monitortest::Frame(Int(0x01000A00)), false},
        {"unknown code", monitortest::Frame(Int(0x7FFFFFFF) + Int(1)), false},
        {"a reply sent back", monitortest::Frame(Int(monitortest::kLogin + monitortest::kAnswer) + Int(0)), false},
        {"empty payload", monitortest::Frame(""), false},
    };
    MonitorService service("127.0.23.4", 2, 1);
    for (const Case& c : cases)
    {
        auto client = service.LoggedIn();
        ASSERT_TRUE(client->SendRaw(c.bytes)) << c.name;
        if (c.drops)
        {
            EXPECT_TRUE(client->WaitForClose()) << c.name << ": the connection stayed";
            EXPECT_EQ(service.LoggedIn()->Login(kUser, kPassword), 0) << c.name << ": the service stopped answering";
        }
        else
        {
            EXPECT_FALSE(client->ReceiveAnswer(kSilenceMs)) << c.name << ": answered";
            EXPECT_TRUE(client->Ask(monitortest::kClientName, Int(1))) << c.name << ": the service stopped answering";
        }
    }

    // A frame announced longer than what follows waits for the rest.
    auto client = service.LoggedIn();
    ASSERT_TRUE(client->SendRaw("effe" + Int(100) + start + "feef"));
    EXPECT_FALSE(client->ReceiveAnswer(kSilenceMs)) << "a partial frame was answered";
}

TEST(TraceMonitorServiceTest, PeersThatNeverLogInLoseTheirSlots)
{
    MonitorService service("127.0.23.14", 2, 2, "Warning=1\n");
    auto silent = service.Connected();
    auto dribbling = service.Connected();
    // A peer that vanishes without a word is found by keepalive probes.
    EXPECT_TRUE(WaitFor([&] { return ServerSideTimer(service.Port(), silent->LocalPort()).rfind("02:", 0) == 0; }))
        << "no keepalive on an accepted connection";
    // One byte of a login a second, which never completes it.
    std::thread dribble(
        [&]
        {
            const std::string login = monitortest::Frame(Int(monitortest::kLogin) + Str(kUser) + Str(kPassword));
            for (std::size_t i = 0; i < login.size() && dribbling->SendRaw(login.substr(i, 1)); ++i)
            {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    auto monitor = service.Connected();
    ASSERT_TRUE(monitor->SendPacket(monitortest::kLogin, Str(kUser) + Str(monitortest::Scramble(kPassword))));
    std::optional<monitortest::Packet> answer = monitor->ReceiveAnswer(Scaled(15000));
    ASSERT_TRUE(answer) << "a monitor was not served within " << Scaled(15) << " s while silent peers held every slot";
    EXPECT_EQ(answer->NextInt(), 0);
    EXPECT_TRUE(silent->WaitForClose()) << "a peer that never logged in kept its slot";
    EXPECT_TRUE(dribbling->WaitForClose()) << "a peer that never completed its login kept its slot";
    dribble.join();
    EXPECT_TRUE(WarnedOfEnd(service.Server(), *silent, "no login within the deadline"));
}

TEST(TraceMonitorServiceTest, FailedReLoginEndsMonitoringAtOnce)
{
    MonitorService service("127.0.23.15", 1, 1);
    COrvTrace trace("CSensor", "watched");
    auto client = service.Watching();
    Trace(trace, TRACE_ERROR, "before");
    EXPECT_EQ(LinesUntil(*client, "before"), (std::set<std::string>{"before"}));

    EXPECT_EQ(client->Login(kUser, "wrong"), 2);
    // No line waits for the monitor that lost its login.
    Trace(trace, TRACE_ERROR, "after");
    const auto started = std::chrono::steady_clock::now();
    service.Server().WaitForBatch();
    EXPECT_LT(std::chrono::steady_clock::now() - started, Scaled(std::chrono::seconds(3)))
        << "the trace worker stalled after a failed login";
    EXPECT_TRUE(FileHas(service.Server(), "after"));
    EXPECT_FALSE(client->Receive(kSilenceMs)) << "a line arrived after the failed login";
    // Its filters went with the login: a new login starts from nothing.
    EXPECT_EQ(client->Login(kUser, kPassword), 0);
    ASSERT_TRUE(client->Ask(monitortest::kStart));
    Trace(trace, TRACE_ERROR, "unfiltered");
    service.Server().WaitForBatch();
    EXPECT_FALSE(client->Receive(kSilenceMs)) << "the filters outlived the failed login";
}

// A monitor that lost its login has the time of a new one to log in again,
// however long it was connected, and its answer comes whatever its sender is
// doing: here it waits for the acknowledgement of a line.
TEST(TraceMonitorServiceTest, FailedReLoginIsAnsweredAndGivesTheConnectionANewLoginDeadline)
{
    // A new login after the answer to a failed one, which comes late on purpose, fits
    // well into it, also on a loaded machine in a slower build.
    constexpr std::chrono::milliseconds kDeadline =
        std::chrono::milliseconds(COrvTraceMonitorConnection::FailedLoginDelayMs) +
        Scaled(std::chrono::milliseconds(1000));
    MonitorService service("127.0.23.19", 1, 1, "Warning=1\n", kDeadline);
    COrvTrace trace("CSensor", "busy");
    CSteadyTracer tracer(trace);
    auto client = service.Watching();
    // Its connection was accepted before this.
    const auto connected = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - connected <= kDeadline)
    {
        ASSERT_TRUE(ReceiveLine(*client)) << "the lines stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client->Acknowledge();
    }
    ASSERT_TRUE(ReceiveLine(*client)) << "the lines stopped";
    ASSERT_EQ(client->Login(kUser, "wrong"), 2) << "a failed login on a connection older than its deadline";
    EXPECT_FALSE(client->IsClosed()) << "the failed login closed the connection";
    EXPECT_EQ(client->Login(kUser, kPassword), 0);
    EXPECT_TRUE(client->Ask(monitortest::kClientList)) << "not served after the login was given again";

    // A second failure: the connection stays for a deadline from it, then goes.
    const auto failed = std::chrono::steady_clock::now();
    ASSERT_EQ(client->Login(kUser, "wrong"), 2);
    EXPECT_TRUE(client->WaitForClose(static_cast<int>(kDeadline.count()) + kLineWaitMs))
        << "the connection stayed without a login";
    EXPECT_GE(std::chrono::steady_clock::now() - failed, kDeadline) << "closed before the deadline from the failure";
    EXPECT_TRUE(WarnedOfEnd(service.Server(), *client, "no login within the deadline"));
}

TEST(TraceMonitorServiceTest, WrongPasswordStormIsSlowedAndLogged)
{
    MonitorService service("127.0.23.16", 1, 1, "Warning=1\n");
    std::set<uint16_t> ports;
    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end)
    {
        auto client = service.Connected();
        ports.insert(client->LocalPort());
        while (std::chrono::steady_clock::now() < end && client->Login(kUser, "guess") == 2)
        {
            ++answered;
        }
    }
    // Half a second before each answer; without it, thousands a second.
    EXPECT_LE(answered, 3 * 2 + 1) << "wrong logins were answered without delay";
    EXPECT_GT(answered, 0);
    service.Server().WaitForBatch();
    std::map<uint16_t, int> warnings;
    for (const CRecordingServer::Record& record : service.Server().Records())
    {
        const std::string prefix = "Trace monitor login from 127.0.0.1:";
        if (record.level == TRACE_WARNING && record.text.rfind(prefix, 0) == 0)
        {
            ++warnings[static_cast<uint16_t>(std::stoi(record.text.substr(prefix.size())))];
        }
    }
    for (const uint16_t port : ports)
    {
        EXPECT_GE(warnings[port], 1) << "no WARNING names the peer 127.0.0.1:" << port;
        // At most one line a second for each connection.
        EXPECT_LE(warnings[port], 3) << "the failures of 127.0.0.1:" << port << " flooded the log";
    }
}

TEST(TraceMonitorServiceTest, EveryRequestOverALimitIsAnsweredWithOne)
{
    MonitorService service("127.0.23.13", 1, 1);
    auto client = service.LoggedIn();
    const auto answer = [&](int32_t code, const std::string& arguments)
    {
        std::optional<monitortest::Packet> packet = client->Ask(code, arguments);
        return packet ? packet->NextInt() : -1;
    };
    std::string ids;
    for (int32_t id = 0; id < 1024; ++id)
    {
        ids += Int(id) + Int(0x01);
    }
    const int32_t filters = monitortest::kSetIdFilters;
    const int32_t names = monitortest::kSetNameFilter;
    EXPECT_EQ(answer(filters, Int(-1)), 1) << "negative count";
    EXPECT_EQ(answer(filters, Int(INT32_MIN) + Int(1) + Int(1)), 1) << "count -2^31";
    EXPECT_EQ(answer(filters, Int(1025) + Int(1) + Int(1)), 1) << "count over the table's 1024 entries";
    EXPECT_EQ(answer(filters, Int(INT32_MAX)), 1) << "count INT_MAX";
    EXPECT_EQ(answer(names, Str(std::string(1025, 'C')) + Int(1)), 1) << "class name over 1024 bytes";
    // Tables filled to their bound take no new entry, but change old ones.
    EXPECT_EQ(answer(filters, Int(1024) + ids), 0);
    EXPECT_EQ(answer(filters, Int(1) + Int(5000) + Int(1)), 1) << "1025th client id";
    EXPECT_EQ(answer(filters, Int(1) + Int(7) + Int(0x08)), 0) << "a listed id";
    // The built-in "*" takes none of the monitor's 1,024 places.
    for (int i = 1; i <= 1024; ++i)
    {
        ASSERT_EQ(answer(names, Str("C" + std::to_string(i)) + Int(1)), 0) << "name " << i;
    }
    EXPECT_EQ(answer(names, Str("CNew") + Int(1)), 1) << "1025th class name";
    EXPECT_EQ(answer(names, Str("*") + Int(1)), 0) << "the built-in \"*\"";
    EXPECT_EQ(answer(names, Str("C5") + Int(2)), 0) << "a listed class name";
}

TEST(TraceMonitorServiceTest, SplitAndMergedRequestsAreAnswered)
{
    MonitorService service("127.0.23.5", 1, 1);
    auto client = service.LoggedIn();
    const std::string request = monitortest::Frame(Int(monitortest::kClientName) + Int(5));
    for (std::size_t split : {std::size_t{1}, std::size_t{6}, request.size() - 1})
    {
        ASSERT_TRUE(client->SendRaw(request.substr(0, split)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(client->SendRaw(request.substr(split)));
        std::optional<monitortest::Packet> answer = client->ReceiveAnswer();
        ASSERT_TRUE(answer) << "no answer to a request split after byte " << split;
        EXPECT_EQ(answer->NextInt(), 5);
    }
    ASSERT_TRUE(client->SendRaw(request + monitortest::Frame(Int(monitortest::kClientName) + Int(6))));
    std::optional<monitortest::Packet> first = client->ReceiveAnswer();
    std::optional<monitortest::Packet> second = client->ReceiveAnswer();
    ASSERT_TRUE(first && second) << "two requests in one write were not both answered";
    EXPECT_EQ(first->NextInt(), 5);
    EXPECT_EQ(second->NextInt(), 6);
}

TEST(TraceMonitorServiceTest, NoConnectionsListenOnNothing)
{
    MonitorService service("127.0.23.6", 0, 5);
    ASSERT_NE(service.Monitor(), nullptr);
    EXPECT_EQ(service.Monitor()->GetSlotCount(), 0u);
    Client client;
    EXPECT_FALSE(client.Connect("127.0.23.6", static_cast<uint16_t>(service.Server().GetMonitorPort())))
        << "something listens without connection slots";
}

TEST(TraceMonitorServiceTest, ThirdClientIsServedOnlyOnceASlotIsFree)
{
    MonitorService service("127.0.23.7", 2, 2);
    auto first = service.LoggedIn();
    auto second = service.LoggedIn();
    auto third = service.Connected();
    ASSERT_TRUE(third->SendPacket(monitortest::kLogin, Str(kUser) + Str(monitortest::Scramble(kPassword))));
    EXPECT_FALSE(third->ReceiveAnswer(kSilenceMs)) << "a third client was served with two slots";
    first->Close();
    std::optional<monitortest::Packet> answer = third->ReceiveAnswer();
    ASSERT_TRUE(answer) << "the third client was not served after a slot became free";
    EXPECT_EQ(answer->NextInt(), 0);
}

TEST(TraceMonitorServiceTest, NextClientOfASlotStartsClean)
{
    MonitorService service("127.0.23.8", 1, 1);
    COrvTrace trace("CSensor", "watched");
    const int id = RegisteredId(trace);
    {
        auto previous = service.LoggedIn();
        ASSERT_TRUE(previous->Ask(monitortest::kSetIdFilters, Int(1) + Int(id) + Int(TRACE_DEBUG3)));
        ASSERT_TRUE(previous->Ask(monitortest::kStart));
        Trace(trace, TRACE_DEBUG3, "seen");
        EXPECT_EQ(LinesUntil(*previous, "seen"), (std::set<std::string>{"seen"}));
        // Leaves without stop.
    }
    // The monitor's levels go with it.
    EXPECT_TRUE(WaitFor([&] { return RegisteredId(trace) >= 0 && trace.GetLevelMask() == 0x01; }))
        << "the level mask kept the levels of a monitor that left";

    auto next = service.Connected();
    Trace(trace, TRACE_ERROR, "not for the next client");
    EXPECT_FALSE(next->Receive(kSilenceMs + 3000)) << "the next client received a line before its login";
    EXPECT_FALSE(next->Ask(monitortest::kStart, "", kSilenceMs)) << "start served without a login";
    EXPECT_EQ(next->Login(kUser, kPassword), 0);
    ASSERT_TRUE(next->Ask(monitortest::kStart));
    Trace(trace, TRACE_ERROR, "not filtered");
    EXPECT_FALSE(next->Receive(kSilenceMs + 3000)) << "the previous client's filters were kept";
}

TEST(TraceMonitorServiceTest, MonitorThatNeverAcknowledgesHoldsUpNeitherLogNorExit)
{
    MonitorService service("127.0.23.9", 1, 1, "Warning=1\n");
    COrvTrace trace("CSensor", "busy");
    auto client = service.Watching();
    // Lines one batch after the other: each waits for the missing
    // acknowledgements of the lines before it, until the monitor is dropped.
    for (int i = 0; i < 4; ++i)
    {
        const std::string text = "line " + std::to_string(i);
        Trace(trace, TRACE_ERROR, text);
        EXPECT_TRUE(WaitFor([&] { return FileHas(service.Server(), text); }, kLineWaitMs))
            << text << " did not reach the log file";
    }
    EXPECT_TRUE(client->WaitForClose(kLineWaitMs)) << "the monitor that never acknowledges was kept";
    EXPECT_TRUE(WarnedOfEnd(service.Server(), *client, "it missed its acknowledgements"));

    // A second one that does not even read while lines keep coming.
    auto silent = service.Watching();
    for (int i = 0; i < 2000; ++i)
    {
        Trace(trace, TRACE_ERROR, std::string(200, 'x'));
    }
    auto ended = std::async(std::launch::async, [&] { service.End(); });
    EXPECT_EQ(ended.wait_for(Scaled(std::chrono::seconds(20))), std::future_status::ready)
        << "the trace server did not end while a monitor did not read";
}

TEST(TraceMonitorServiceTest, ServiceEndsAConnectionWithAWarningThatNamesThePeerAndTheReason)
{
    struct Case
    {
        const char* reason;
        // Of the client's socket, when not 0.
        int receiveBuffer;
        void (*provoke)(Client& client);
    };
    const Case cases[] = {
        {"a frame with a wrong magic or over its size limit", 0,
         [](Client& client) { client.SendRaw("EFFE" + Int(4) + Int(monitortest::kStart) + "feef"); }},
        {"the third failed login", 0,
         [](Client& client)
         {
             for (int i = 0; i < COrvTraceMonitorConnection::MaxFailedLogins; ++i)
             {
                 client.Login(kUser, "guess");
             }
         }},
        // Client lists of some KiB, asked for faster than a receive buffer of
        // 2 KiB takes them.
        {"replies not read", 2048,
         [](Client& client)
         {
             const std::string request = monitortest::Frame(Int(monitortest::kClientList));
             std::string requests;
             for (int i = 0; i < 2000; ++i)
             {
                 requests += request;
             }
             client.SendRaw(requests);
         }},
    };
    MonitorService service("127.0.23.18", 1, 1, "Warning=1\n");
    std::vector<std::unique_ptr<COrvTrace>> named;
    for (int i = 0; i < 20; ++i)
    {
        named.push_back(std::make_unique<COrvTrace>("CSensor", (std::string(200, 'n') + std::to_string(i)).c_str()));
        RegisteredId(*named.back());
    }
    for (const Case& c : cases)
    {
        auto client = service.LoggedIn(c.receiveBuffer);
        c.provoke(*client);
        // Reads only once the service has given up: reading would take the replies.
        EXPECT_TRUE(WarnedOfEnd(service.Server(), *client, c.reason)) << c.reason << ": no WARNING";
        EXPECT_TRUE(client->WaitForClose()) << c.reason << ": the connection stayed";
    }
}

// A monitor that closes its connection is logged as having closed it, even
// while its sender waits for an acknowledgement and when its connection is
// older than the login deadline; when the program ends, none is logged as
// ended for a reason.
TEST(TraceMonitorServiceTest, MonitorsThatCloseAreLoggedAsClosingNeverWithAReasonOfTheService)
{
    // Long enough for a login, also on a loaded machine in a slower build.
    constexpr std::chrono::milliseconds kDeadline = Scaled(std::chrono::milliseconds(500));
    constexpr int kMonitors = 8;
    constexpr int kRounds = 2;
    MonitorService service("127.0.23.22", kMonitors, kMonitors, "Info=1\n", kDeadline);
    const std::shared_ptr<CRecordingServer::Log> log = service.Server().GetLog();
    COrvTrace trace("CSensor", "busy");
    CSteadyTracer tracer(trace);
    std::vector<uint16_t> closed;
    std::vector<uint16_t> open;
    std::mutex mutex;
    std::atomic<bool> ended{false};
    // Each monitor acknowledges its lines until its connection is older than
    // the deadline; then it closes with a line unacknowledged. In the last
    // round each acknowledges late, so that its sender is waiting, until the
    // program ends.
    const auto watch = [&](bool close)
    {
        auto client = service.Watching();
        const auto connected = std::chrono::steady_clock::now();
        while (!ended && ReceiveLine(*client))
        {
            if (close && std::chrono::steady_clock::now() - connected > kDeadline)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                closed.push_back(client->LocalPort());
                return;
            }
            if (!close)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            client->Acknowledge();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        open.push_back(client->LocalPort());
    };
    for (int round = 0; round <= kRounds; ++round)
    {
        std::vector<std::thread> monitors;
        for (int i = 0; i < kMonitors; ++i)
        {
            monitors.emplace_back(watch, round < kRounds);
        }
        if (round == kRounds)
        {
            const auto allConnected = [&]
            {
                for (unsigned slot = 0; slot < kMonitors; ++slot)
                {
                    if (service.Monitor()->GetSlotState(slot) != CONTAINER_SLOT_CONNECTED)
                    {
                        return false;
                    }
                }
                return true;
            };
            EXPECT_TRUE(WaitFor(allConnected)) << "the monitors of the last round did not connect";
            std::this_thread::sleep_for(kDeadline + std::chrono::milliseconds(200));
            service.End();
            ended = true;
        }
        for (std::thread& monitor : monitors)
        {
            monitor.join();
        }
    }
    ASSERT_EQ(closed.size(), static_cast<std::size_t>(kRounds * kMonitors)) << "monitors did not close as planned";
    const std::vector<CRecordingServer::Record> records = log->Records();
    for (const uint16_t port : closed)
    {
        EXPECT_EQ(EndsLogged(records, port),
                  (std::vector<std::pair<int, std::string>>{{TRACE_INFO, "closed the connection"}}))
            << "the monitor on port " << port << " closed its connection";
    }
    for (const uint16_t port : open)
    {
        EXPECT_EQ(EndsLogged(records, port), (std::vector<std::pair<int, std::string>>{}))
            << "the monitor on port " << port << " was connected when the program ended";
    }
}

// A monitor dropped for not reading its lines is logged with that reason, never as one
// that closed the connection: the reason is known before its socket is shut down.
TEST(TraceMonitorServiceTest, MonitorThatDoesNotReadIsLoggedAsDroppedForIt)
{
    constexpr int kMonitors = 8;
    MonitorService service("127.0.23.25", kMonitors, kMonitors, "Info=1\n");
    COrvTrace trace("CSensor", "verbose");
    for (int round = 0; round < 3; ++round)
    {
        // Each acknowledges lines it never reads, so that the lines pile up in the
        // sockets until a send cannot go on.
        std::vector<std::unique_ptr<Client>> clients;
        std::vector<std::thread> acknowledgers;
        std::atomic<int> dropped{0};
        for (int i = 0; i < kMonitors; ++i)
        {
            clients.push_back(service.Watching(2048));
        }
        for (const auto& client : clients)
        {
            acknowledgers.emplace_back(
                [&client, &dropped]
                {
                    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLineWaitMs);
                    while (std::chrono::steady_clock::now() < end &&
                           client->SendPacket(monitortest::kAcknowledge, Int(0)))
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    ++dropped;
                });
        }
        while (dropped < kMonitors)
        {
            Trace(trace, TRACE_ERROR, std::string(std::size_t{256} << 10, 'x'));
            service.Server().WaitForBatch();
        }
        for (std::thread& acknowledger : acknowledgers)
        {
            acknowledger.join();
        }
        for (const auto& client : clients)
        {
            EXPECT_TRUE(WarnedOfEnd(service.Server(), *client, "it does not read")) << "round " << round;
        }
        const std::vector<CRecordingServer::Record> records = service.Server().Records(NamesAPeer);
        for (const auto& client : clients)
        {
            EXPECT_EQ(EndsLogged(records, client->LocalPort()),
                      (std::vector<std::pair<int, std::string>>{{TRACE_WARNING, "disconnected: it does not read"}}))
                << "round " << round;
        }
    }
}

// A monitor that closes while lines wait in its socket resets the connection: that is
// its close, logged once at INFO, and no failure of the program's.
TEST(TraceMonitorServiceTest, MonitorThatClosesWithLinesUnreadIsLoggedAsClosingAlone)
{
    constexpr int kMonitors = 3;
    MonitorService service("127.0.23.26", kMonitors, kMonitors, "Info=1\n");
    COrvTrace trace("CSensor", "busy");
    CSteadyTracer tracer(trace);
    std::vector<uint16_t> ports;
    for (int i = 0; i < kMonitors; ++i)
    {
        auto client = service.Watching();
        ASSERT_TRUE(client->WaitForData(kLineWaitMs)) << "no line came";
        ports.push_back(client->LocalPort());
        client->Close();
    }
    for (const uint16_t port : ports)
    {
        EXPECT_TRUE(WaitFor(
            [&]
            {
                service.Server().WaitForBatch();
                return !EndsLogged(service.Server().Records(), port).empty();
            },
            kLineWaitMs))
            << "the close of the monitor on port " << port << " was not logged";
    }
    const std::vector<CRecordingServer::Record> records = service.Server().Records();
    for (const uint16_t port : ports)
    {
        EXPECT_EQ(EndsLogged(records, port),
                  (std::vector<std::pair<int, std::string>>{{TRACE_INFO, "closed the connection"}}));
    }
    for (const CRecordingServer::Record& record : records)
    {
        EXPECT_NE(record.level, TRACE_WARNING) << record.name << ": " << record.text;
    }
}

// A line that has waited 3 s for a slow monitor is not sent to it: the monitor gets the
// lines that are still news, and the count of those it lost, not lines of long ago.
TEST(TraceMonitorServiceTest, SlowMonitorGetsNoLineThatWaitedLongerThanTheAgeLimit)
{
    constexpr long kLines = 300;
    constexpr long kMaxLagMs = Scaled(COrvTraceMonitorConnection::MaxLineAgeMs + 1000);
    MonitorService service("127.0.23.27", 1, 1);
    COrvTrace trace("CSensor", "burst");
    auto client = service.Watching();
    // The worker takes them at once.
    for (long i = 0; i < kLines; ++i)
    {
        Trace(trace, TRACE_ERROR, "line " + std::to_string(i));
    }
    service.Server().WaitForBatch();
    long received = 0;
    long leftOut = 0;
    while (received + leftOut < kLines)
    {
        const std::optional<std::string> line = ReceiveLineText(*client, leftOut);
        ASSERT_TRUE(line) << received << " lines received, " << leftOut << " told left out, then nothing";
        if (!line->empty())
        {
            ++received;
            ASSERT_LT(tracelag::LagMs(*line), kMaxLagMs) << "a line of " << tracelag::LagMs(*line) << " ms ago arrived";
        }
        // Five lines a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        client->Acknowledge();
    }
    EXPECT_EQ(received + leftOut, kLines);
    EXPECT_GT(leftOut, 0) << "the monitor was told of no line left out";
}

TEST(TraceMonitorServiceTest, MonitorWhoseQueueOverflowsLosesItsOldestLinesAndHearsHowMany)
{
    MonitorService service("127.0.23.17", 1, 1);
    COrvTrace trace("CSensor", "busy");
    // Reads nothing while the lines come: its sender waits for the first
    // line's acknowledgement, and its queue overflows. Lines of 4 KiB: the queue
    // holds few enough of them to be worked off well within the age a line may
    // reach, also in a slow build.
    auto client = service.Watching();
    const std::string padding(4096, 'x');
    const long lines = 4 * static_cast<long>(COrvTraceMonitorConnection::MaxQueuedBytes / padding.size());
    for (long i = 0; i < lines; ++i)
    {
        Trace(trace, TRACE_ERROR, padding + " line " + std::to_string(i));
    }
    long received = 0;
    long last = -1;
    long leftOut = 0;
    bool inOrder = true;
    // Until every line has arrived or been counted as left out.
    while (received + leftOut < lines)
    {
        const std::optional<std::string> line = ReceiveLineText(*client, leftOut);
        if (!line)
        {
            break;
        }
        client->Acknowledge();
        if (line->empty())
        {
            continue;
        }
        const long sequence = std::atol(line->c_str() + line->rfind(' ') + 1);
        inOrder = inOrder && sequence > last;
        last = sequence;
        ++received;
    }
    EXPECT_FALSE(client->IsClosed()) << "the monitor was dropped";
    EXPECT_EQ(last, lines - 1) << "the newest line did not arrive";
    EXPECT_TRUE(inOrder) << "the lines arrived out of order";
    EXPECT_GT(leftOut, 0) << "the queue overflowed and the monitor was not told";
    EXPECT_EQ(received + leftOut, lines) << "the lines received and left out do not add up";
}

TEST(TraceMonitorServiceTest, PoolKeepsItsReserveListening)
{
    CRecordingServer server("");
    const std::string address = "127.0.23.10";
    const uint16_t port = monitortest::FreePort(address);
    COrvTraceServerContainer pool(5, 1, address, port, server);
    auto state = [&](unsigned slot) { return pool.GetSlotState(slot); };
    EXPECT_EQ(state(0), CONTAINER_SLOT_WAITING);
    EXPECT_EQ(state(1), CONTAINER_SLOT_FREE);
    {
        Client client;
        ASSERT_TRUE(client.Connect(address, port));
        EXPECT_TRUE(WaitFor([&] { return state(0) == CONTAINER_SLOT_CONNECTED && state(1) == CONTAINER_SLOT_WAITING; }))
            << "a client did not take slot 0 with slot 1 listening next";
    }
    EXPECT_TRUE(WaitFor([&] { return state(0) == CONTAINER_SLOT_FREE; })) << "slot 0 stayed taken";
    EXPECT_EQ(state(1), CONTAINER_SLOT_WAITING);

    COrvTraceServerContainer capped(100000, -1, "127.0.23.11", monitortest::FreePort("127.0.23.11"), server);
    EXPECT_EQ(capped.GetSlotCount(), COrvTCPIPContainer::MaxSlots);

    // Slots without a reserve: nothing listens.
    const uint16_t unreserved = monitortest::FreePort("127.0.23.29");
    COrvTraceServerContainer idle(2, 0, "127.0.23.29", unreserved, server);
    EXPECT_EQ(idle.GetSlotState(0), CONTAINER_SLOT_FREE);
    EXPECT_FALSE(Client().Connect("127.0.23.29", unreserved)) << "a pool without a reserve listens";
}

TEST(TraceMonitorServiceTest, SlotWhoseAcceptFailsListensAgainLater)
{
#if defined(FERRO_TEST_ASAN)
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
#endif
    CRecordingServer server("");
    const std::string address = "127.0.23.12";
    const uint16_t port = monitortest::FreePort(address);
    COrvTraceServerContainer pool(1, 1, address, port, server);
    ASSERT_EQ(pool.GetSlotState(0), CONTAINER_SLOT_WAITING);

    // With every descriptor number taken, the accept of a waiting client fails.
    tcptest::CFd client(::socket(AF_INET, SOCK_STREAM, 0));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ::close(lowestFree);
    rlimit exhausted = saved;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    const sockaddr_in target = SocketAddress(address, port);
    ASSERT_EQ(connect(client.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
    const bool failed = WaitFor([&] { return pool.GetSlotState(0) == CONTAINER_SLOT_FREE; });
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(failed) << "the accept did not fail without descriptors";

    // The slot pauses, then listens again and takes the waiting client.
    EXPECT_TRUE(WaitFor([&] { return pool.GetSlotState(0) == CONTAINER_SLOT_CONNECTED; }))
        << "the slot did not take the client once descriptors were free again";
}
