#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "COrvTCPIPContainer.h"
#include "COrvTraceSink.h"

class COrvTraceMessage;
class COrvTraceMonitorConnection;
class COrvTraceServer;

// The monitor service: the pool of monitor connections, an output of the
// trace server. It queues every trace line for the monitors that watch, each
// of which is served by its own sender, and combines their filters into the
// levels the server switches on for each trace client.
//
// What the service holds for monitors is bounded whatever its peers do: at
// most MaxSlots connections, each with a queue of at most
// COrvTraceMonitorConnection::MaxQueuedBytes.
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

    // On the trace server's worker: queues each line for every monitoring
    // connection whose filters it passes, outside the pool mutex.
    void Write(const std::vector<Line>& batch) override;
    unsigned GetRequestedLevels(int clientId, const std::string& className) override;

    // Caller holds the pool mutex. The connection of that slot, or nullptr.
    COrvTraceMonitorConnection* GetConnection(int index);

    // The levels the connected monitors ask for by class name alone.
    unsigned GetMonitorMaskByName(const std::string& className);

    // The part of a client name after its last "/".
    static std::string ClassNameOf(const std::string& clientName);

protected:
    std::unique_ptr<COrvTCPIPContainerConnection> CreateNewClass(int id) override;

private:
    // OR of mask(connection) over the connections whose clients are connected.
    template <typename Mask>
    unsigned CombineConnected(Mask mask);

    COrvTraceServer& m_roServer;
    const std::chrono::milliseconds m_oLoginDeadline;
};
