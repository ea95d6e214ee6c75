#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COrvEvent.h"
#include "COrvMutex.h"
#include "COrvTCPIPContainerConnection.h"
#include "COrvTraceMonitorFrameReader.h"

class COrvTraceMessage;
class COrvTraceMonitorPacket;
class COrvTraceServer;
class COrvTraceServerContainer;
struct COrvTraceMonitorRequest;

// The program's end of one remote trace monitor. The monitor logs in, then
// may list the trace clients, read the application info, choose levels by
// client id or class name, and start and stop receiving the trace lines that
// pass its filters, acknowledging each one.
//
// Until a login has answered 0 nothing but logins is served, and requests
// get no answer; a client that has not logged in 10 s after its accept, and
// the third failed login, close the connection. A failed login is answered
// only after a pause and logged with the peer's address; on a connection that
// was logged in it also ends the monitoring, with its filters, at once.
// Every client of the
// slot starts clean: not logged in, not monitoring, no filters.
//
// Trace lines wait in a bounded queue of the connection's own, which its
// sender thread works off one line and one acknowledgement at a time, so a
// slow monitor delays nobody else. A monitor whose queue is full, or whose
// oldest waiting line has waited too long, loses its oldest lines; once it
// has caught up it receives one line that says how many. A monitor that
// misses its acknowledgements is disconnected, and every disconnection by
// the service is logged as a WARNING with the peer and the reason.
class COrvTraceMonitorConnection : public COrvTCPIPContainerConnection
{
public:
    static constexpr int MaxFailedLogins = 3;
    static constexpr int MaxMissedAcknowledgements = 3;
    static constexpr int AcknowledgeWaitMs = 1000;
    static constexpr int SendTimeoutMs = 1000;
    static constexpr int LoginDeadlineMs = 10000;
    static constexpr int FailedLoginDelayMs = 500;
    static constexpr int FailedLoginWarningMs = 1000;
    // The bounds of one monitor's queue: what the service holds for it.
    static constexpr std::size_t MaxQueuedLines = 8192;
    static constexpr std::size_t MaxQueuedBytes = 1024 * 1024;
    static constexpr int MaxLineAgeMs = 3000;
    // A peer that vanished is noticed after about idle + count * interval s.
    static constexpr int KeepAliveIdleS = 10;
    static constexpr int KeepAliveIntervalS = 5;
    static constexpr int KeepAliveCount = 3;

    COrvTraceMonitorConnection(COrvTraceServerContainer& pool, int id, COrvTraceServer& server);
    ~COrvTraceMonitorConnection() override;

    // On the trace server's worker: whether the line passes this monitor's
    // filters. className is the sender's class name.
    bool Wants(const COrvTraceMessage& message, const std::string& className);
    // On the trace server's worker: queues a serialised trace line, leaving
    // out the oldest queued lines beyond the queue's bounds. Never waits for
    // the monitor.
    void Enqueue(const std::string& frame);
    bool IsMonitoring() const { return m_bMonitoring.load(); }

    unsigned GetIdFilterMask(int clientId);
    // The name filter's mask for className, or its mask for "*" when it does
    // not list className.
    unsigned GetNameFilterMask(const std::string& className);

protected:
    void OnReceive(const char* data, int length) override;
    void OnConnectionChanged(bool up, int socket) override;

    virtual void OnAcknowledge(int value);
    virtual void Login(const std::string& user, const std::string& password);
    virtual void Start();
    virtual void Stop();
    virtual void SendApplicationInfo();
    virtual void SetIdFilters(const std::vector<std::pair<int32_t, unsigned>>& pairs);
    virtual void SendClientList();
    virtual void SendClientName(int clientId);

private:
    class CSender;
    friend class CSender;

    struct QueuedLine
    {
        std::string frame;
        std::chrono::steady_clock::time_point queued;
    };

    void HandleFrame(const char* frame, std::size_t length);
    void Dispatch(const COrvTraceMonitorRequest& request);
    // A request refused for its size or count: answered with 1.
    void Refuse(int32_t command);
    void SetNameFilter(const std::string& className, unsigned mask);
    void Reply(const COrvTraceMonitorPacket& packet);
    void ReplyResult(int32_t command, int32_t result);
    // Forgets the login, monitoring, the filters, the queue and a
    // half-received request.
    void ResetSession();
    // Monitoring ends with its filters and queued lines, and a wait for an
    // acknowledgement ends at once.
    void EndMonitoring();
    void WarnFailedLogin(int result);
    std::string Peer();
    // Logs why the service ends the connection, then ends it. The caller
    // holds no lock of this connection.
    void EndConnection(const char* reason);
    // The line that tells a monitor how many lines it was not sent.
    static std::string LeftOutNotice(std::size_t count);

    // The sender thread's steps. The next queued line, or false; closes a
    // connection that missed its login deadline meanwhile.
    bool TakeLine(QueuedLine& line, int& waitMs);
    void SendLine(const QueuedLine& line);

    COrvEvent m_oAcknowledged;
    std::map<int, unsigned> m_oIdFilter;
    // Guards both filters; taken after the pool's mutex, never before it.
    COrvMutex m_oMutex;
    COrvTraceServer& m_roServer;
    std::atomic<bool> m_bMonitoring{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::map<std::string, unsigned> m_oNameFilter;
    // The read thread's, and the notifications' while it does not read.
    COrvTraceMonitorFrameReader m_oReader;
    std::atomic<int> m_iFailedLogins{0};

    // Guards the queue and the session's connection facts below.
    COrvMutex m_oQueueMutex;
    std::deque<QueuedLine> m_oQueue;
    std::size_t m_uQueuedBytes = 0;
    // Lines left out since the monitor last caught up.
    std::size_t m_uLeftOut = 0;
    bool m_bConnected = false;
    std::chrono::steady_clock::time_point m_oAcceptedAt{};
    std::chrono::steady_clock::time_point m_oLastWarning{};
    std::string m_sPeer;
    // Counted by the sender, cleared with each session.
    std::atomic<int> m_iMissedAcknowledgements{0};
    // Wakes the sender: a line was queued, the session changed, or it stops.
    COrvEvent m_oWork;
    // Ends the pause before a failed login's answer when the object goes.
    COrvEvent m_oClosing;
    std::unique_ptr<CSender> m_poSender;
};
