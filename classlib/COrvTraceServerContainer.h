#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "COrvTCPIPContainer.h"
#include "COrvTraceMonitorBacklog.h"
#include "COrvTraceSink.h"

class COrvTraceMessage;
class COrvTraceMonitorConnection;
class COrvTraceServer;
class COrvWakeableThread;

// The monitor service: the pool of monitor connections, an output of the
// trace server. The server's worker hands it each batch of trace lines, which
// wait in a bounded backlog until the service's distributor has queued each
// line for every monitor whose filters it passes; each monitor is served by a
// sender of its own. It also combines the monitors' filters into the levels
// the server switches on for each trace client.
//
// What the service holds for monitors is bounded whatever its peers do: the
// backlog, and at most MaxSlots connections, each with a queue of at most
// COrvTraceMonitorConnection::MaxQueuedBytes. Its end waits for no monitor.
class COrvTraceServerContainer : public COrvTCPIPContainer, public COrvTraceSink
{
public:
    // How long a monitor has to log in once accepted, and again after a
    // failed login ended the one it had.
    static constexpr std::chrono::milliseconds LoginDeadline{10000};

    // Listens at once with the reserve, and is the server's output until it
    // goes.
    COrvTraceServerContainer(unsigned maxConnections, int reserveConnections, const std::string& address, uint16_t port,
                             COrvTraceServer& server, std::chrono::milliseconds loginDeadline = LoginDeadline);
    ~COrvTraceServerContainer() override;

    // The service that the server's "MonitorOn" and [Monitor] settings ask
    // for, or nullptr when the monitor is off.
    static std::unique_ptr<COrvTraceServerContainer> StartMonitor(COrvTraceServer& server);

    void SetState(int id, bool up) override;

    // On the trace server's worker: adds the batch to the backlog while a
    // monitor watches. Never waits for the monitors.
    void Write(const std::vector<Line>& batch) override;
    void LeaveOut(const std::vector<COrvTraceLeftOut::Count>& leftOut) override;
    unsigned GetRequestedLevels(int clientId, const std::string& className) override;

    // Caller holds the pool mutex. The connection of that slot, or nullptr.
    COrvTraceMonitorConnection* GetConnection(int index);

    // The levels the connected monitors ask for by class name alone.
    unsigned GetMonitorMaskByName(const std::string& className);

protected:
    std::unique_ptr<COrvTCPIPContainerConnection> CreateNewClass(int id) override;

private:
    // Calls use(connection) for every connection whose client is connected,
    // under the pool mutex.
    template <typename Use>
    void ForEachConnected(Use use);
    // OR of mask(connection) over the connections whose clients are connected.
    template <typename Mask>
    unsigned CombineConnected(Mask mask);
    // The connections whose clients are connected and watch.
    std::vector<COrvTraceMonitorConnection*> MonitoringConnections();
    // The distributor's step: queues the backlog's lines for the monitors
    // that want them; false when the backlog was empty.
    bool Distribute();
    // Distribute until the backlog is empty; the distributor then waits
    // until it is woken (-1).
    int DistributeAll();

    COrvTraceServer& m_roServer;
    const std::chrono::milliseconds m_oLoginDeadline;
    COrvTraceMonitorBacklog m_oBacklog;
    // Runs DistributeAll each time it is woken.
    std::unique_ptr<COrvWakeableThread> m_poDistributor;
};
