#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "COrvTCPIPContainer.h"

class COrvTraceMessage;
class COrvTraceMonitorConnection;
class COrvTraceServer;

// The trace server's pool of monitor connections: hands every trace line to
// the monitors that watch, and combines their filters into the levels the
// server switches on for each trace client.
class COrvTraceServerContainer : public COrvTCPIPContainer
{
public:
    // Listens at once with the reserve.
    COrvTraceServerContainer(unsigned maxConnections, int reserveConnections, const std::string& address, uint16_t port,
                             COrvTraceServer& server);
    ~COrvTraceServerContainer() override;

    void SetState(int id, bool up) override;

    // On the trace server's worker: sends the line to every monitoring
    // connection, outside the pool mutex. name is the sender's client name.
    void Broadcast(const COrvTraceMessage& message, const std::string& name);
    // From now on no line waits for an acknowledgement, and a wait under way
    // ends: the program is shutting down.
    void BeginShutdown();

    // Caller holds the pool mutex. The connection of that slot, or nullptr.
    COrvTraceMonitorConnection* GetConnection(int index);

    // The levels the connected monitors ask for from a client, by its id
    // filters and its class name, and by class name alone.
    unsigned GetMonitorMaskById(int clientId);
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
    std::atomic<bool> m_bShuttingDown{false};
};
