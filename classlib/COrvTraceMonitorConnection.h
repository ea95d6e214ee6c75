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
// get no answer; a client that has not logged in within the login deadline
// after its accept, and the third failed login, close the connection. A
// failed login is answered only after a pause and logged with the peer's
// address; on a connection that was logged in it also ends the monitoring,
// with its filters and queued lines, at once, and the client has the login
// deadline from then on to log in again. Every client of the slot starts
// clean: not logged in, not monitoring, no filters.
//
// Trace lines wait in a bounded queue of the connection's own, which its
// sender thread works off one line and one acknowledgement at a time, so a
// slow monitor delays nobody else. A monitor whose queue is full loses its
// oldest lines, and a line that has waited too long is not sent; once the
// monitor has caught up it receives one line that says how many it lost.
// No line follows the answer to a stop. A monitor that misses its
// acknowledgements, or does not read its lines or replies, is disconnected.
// Every end of a connection is logged once with the peer: a WARNING with the
// reason when the service ended it, INFO when the peer closed it; none when
// the service stops, which waits for no pause and no peer.
class COrvTraceMonitorConnection : public COrvTCPIPContainerConnection
{
public:
    static constexpr int MaxFailedLogins = 3;
    static constexpr int MaxMissedAcknowledgements = 3;
    static constexpr int AcknowledgeWaitMs = 1000;
    static constexpr int SendTimeoutMs = 1000;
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

    using Clock = std::chrono::steady_clock;

    // A serialised trace line, shared by the monitors it is queued for, and
    // when the service took it.
    struct QueuedLine
    {
        std::shared_ptr<const std::string> frame;
        Clock::time_point taken;
    };

    // loginDeadline: how long a client has to log in.
    COrvTraceMonitorConnection(COrvTraceServerContainer& pool, int id, COrvTraceServer& server,
                               std::chrono::milliseconds loginDeadline);
    ~COrvTraceMonitorConnection() override;

    // Whether a line of that level from that sender passes this monitor's
    // filters. className is the sender's class name.
    bool Wants(int level, int senderId, const std::string& className);
    // Queues the lines in order, leaving out the oldest queued lines beyond
    // the queue's bounds and lines that have waited too long. Never waits
    // for the monitor.
    void Enqueue(std::vector<QueuedLine>& lines);
    // Counts lines that the service left out before they reached the queue.
    void LeaveOut(std::size_t count);
    bool IsMonitoring() const { return m_bMonitoring.load(); }
    // The pool stops: ends the connection and every wait of its own at once.
    void BeginClosing() override;

    unsigned GetIdFilterMask(int clientId);
    // The name filter's mask for className, or its mask for "*" when it does
    // not list className.
    unsigned GetNameFilterMask(const std::string& className);

    // A trace line as the protocol carries it: sender id, level, and the
    // line with the sender's class name and blanks.
    static std::string TraceLineFrame(const COrvTraceMessage& message, const std::string& className);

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
    // Monitoring ends with its queued lines: a line being sent is out when
    // this returns, and a wait for its acknowledgement ends at once.
    void StopSending();
    // StopSending, and the filters go too.
    void EndMonitoring();
    void WarnFailedLogin(int result);
    // Ends the session for reason, unless it is ending already; the down
    // notification logs the first reason.
    void EndConnection(const char* reason);
    // Logs the end of a session with peer: reason is the service's, or
    // nullptr when the peer closed.
    void LogEnd(const std::string& peer, const char* reason);
    // The line that tells a monitor how many lines it was not sent.
    static std::string LeftOutNotice(std::size_t count);
    // Caller holds m_oMutex.
    unsigned IdFilterMaskLocked(int clientId) const;
    unsigned NameFilterMaskLocked(const std::string& className) const;
    // Caller holds m_oQueueMutex. Leaves out the oldest queued line.
    void LeaveOutOldest();
    static bool IsStale(const QueuedLine& line, Clock::time_point now);

    // The sender thread's step: sends the next queued line and waits for
    // its acknowledgement; false when there was none. waitMs: how long the
    // sender may then sleep, -1 without limit.
    bool SendNextLine(int& waitMs);
    // Caller holds m_oLineMutex. The next queued line, or false; ends a
    // session that missed its login deadline meanwhile.
    bool TakeLine(QueuedLine& line, int& waitMs);

    COrvEvent m_oAcknowledged;
    std::map<int, unsigned> m_oIdFilter;
    // Guards both filters; taken after the pool's mutex, never before it.
    COrvMutex m_oMutex;
    COrvTraceServer& m_roServer;
    const std::chrono::milliseconds m_oLoginDeadline;
    std::atomic<bool> m_bMonitoring{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::map<std::string, unsigned> m_oNameFilter;
    // The read thread's, and the notifications' while it does not read.
    COrvTraceMonitorFrameReader m_oReader;
    std::atomic<int> m_iFailedLogins{0};

    // Held by the sender from taking a line until it is sent, and by the end
    // of monitoring while it empties the queue: no line taken before a stop
    // goes out after its answer.
    COrvMutex m_oLineMutex;
    // Guards the queue and the session's facts below, and every change of
    // the login flag. Taken after m_oLineMutex, never before it.
    COrvMutex m_oQueueMutex;
    std::deque<QueuedLine> m_oQueue;
    std::size_t m_uQueuedBytes = 0;
    // Lines left out since the monitor last caught up.
    std::size_t m_uLeftOut = 0;
    bool m_bConnected = false;
    // Why the service ends the session, once it has begun to; nullptr before.
    const char* m_pEndReason = nullptr;
    // When a client that is not logged in loses the connection.
    std::chrono::steady_clock::time_point m_oLoginBy{};
    std::chrono::steady_clock::time_point m_oLastWarning{};
    std::string m_sPeer;
    // Counted by the sender, cleared with each session.
    std::atomic<int> m_iMissedAcknowledgements{0};
    // Wakes the sender: a line was queued, the session changed, or it stops.
    COrvEvent m_oWork;
    // Ends the pause before a failed login's answer when the pool stops.
    COrvEvent m_oClosing;
    std::atomic<bool> m_bClosing{false};
    std::unique_ptr<CSender> m_poSender;
};
