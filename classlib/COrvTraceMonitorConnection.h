#pragma once

#include <atomic>
#include <map>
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
// get no answer; the third failed login closes the connection. Every client
// of the slot starts clean: not logged in, not monitoring, no filters.
class COrvTraceMonitorConnection : public COrvTCPIPContainerConnection
{
public:
    static constexpr int MaxFailedLogins = 3;
    static constexpr int MaxMissedAcknowledgements = 3;
    static constexpr int AcknowledgeWaitMs = 1000;
    static constexpr int SendTimeoutMs = 1000;

    COrvTraceMonitorConnection(COrvTraceServerContainer& pool, int id, COrvTraceServer& server);
    ~COrvTraceMonitorConnection() override;

    // On the trace server's worker: sends the line when it passes the
    // filters and, when asked to, waits for its acknowledgement. A monitor
    // whose send times out or that misses too many acknowledgements is
    // dropped. className is the sender's class name.
    void SendTrace(const COrvTraceMessage& message, const std::string& className, bool waitForAcknowledgement);
    bool IsMonitoring() const { return m_bMonitoring.load(); }
    // Ends a wait for an acknowledgement at once.
    void CancelAcknowledgementWait() { m_oAcknowledged.Signal(); }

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
    void HandleFrame(const char* frame, std::size_t length);
    void Dispatch(const COrvTraceMonitorRequest& request);
    void SetNameFilter(const std::string& className, unsigned mask);
    void Reply(const COrvTraceMonitorPacket& packet);
    // Forgets the login, monitoring, the filters and a half-received request.
    void ResetSession();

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
    // The worker's.
    std::atomic<int> m_iMissedAcknowledgements{0};
};
