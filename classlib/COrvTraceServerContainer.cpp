#include "COrvTraceServerContainer.h"

#include <vector>

#include "COrvLock.h"
#include "COrvTraceMonitorConnection.h"
#include "COrvTraceServer.h"

COrvTraceServerContainer::COrvTraceServerContainer(unsigned maxConnections, int reserveConnections,
                                                   const std::string& address, uint16_t port, COrvTraceServer& server)
    : COrvTCPIPContainer(maxConnections, reserveConnections, address, port, false), m_roServer(server)
{
    EnsureWaitingConnections();
}

COrvTraceServerContainer::~COrvTraceServerContainer()
{
    // No connection calls back into a pool or server that is going.
    StopConnections();
}

std::unique_ptr<COrvTCPIPContainerConnection> COrvTraceServerContainer::CreateNewClass(int id)
{
    return std::make_unique<COrvTraceMonitorConnection>(*this, id, m_roServer);
}

void COrvTraceServerContainer::SetState(int id, bool up)
{
    if (IsClosing())
    {
        return;
    }
    COrvTCPIPContainer::SetState(id, up);
    // The connection starts or ended clean: every client's levels are
    // computed again from the monitors that remain.
    m_roServer.UpdateAllMonitorMasks();
}

void COrvTraceServerContainer::Broadcast(const COrvTraceMessage& message, const std::string& name)
{
    std::vector<COrvTraceMonitorConnection*> oMonitoring;
    {
        COrvLock oLock(m_oMutex);
        for (int i = 0; COrvTraceMonitorConnection* poConnection = GetConnection(i); ++i)
        {
            if (m_oSlots[static_cast<std::size_t>(i)].state == CONTAINER_SLOT_CONNECTED && poConnection->IsMonitoring())
            {
                oMonitoring.push_back(poConnection);
            }
        }
    }
    // Connections live as long as the pool, and the worker that broadcasts
    // stops before the pool goes.
    const std::string sClassName = ClassNameOf(name);
    for (COrvTraceMonitorConnection* poConnection : oMonitoring)
    {
        poConnection->SendTrace(message, sClassName, !m_bShuttingDown);
    }
}

void COrvTraceServerContainer::BeginShutdown()
{
    m_bShuttingDown = true;
    COrvLock oLock(m_oMutex);
    for (int i = 0; COrvTraceMonitorConnection* poConnection = GetConnection(i); ++i)
    {
        poConnection->CancelAcknowledgementWait();
    }
}

COrvTraceMonitorConnection* COrvTraceServerContainer::GetConnection(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_oSlots.size())
    {
        return nullptr;
    }
    return static_cast<COrvTraceMonitorConnection*>(m_oSlots[static_cast<std::size_t>(index)].connection.get());
}

template <typename Mask>
unsigned COrvTraceServerContainer::CombineConnected(Mask mask)
{
    COrvLock oLock(m_oMutex);
    unsigned uMask = 0;
    for (int i = 0; COrvTraceMonitorConnection* poConnection = GetConnection(i); ++i)
    {
        if (m_oSlots[static_cast<std::size_t>(i)].state == CONTAINER_SLOT_CONNECTED)
        {
            uMask |= mask(*poConnection);
        }
    }
    return uMask;
}

unsigned COrvTraceServerContainer::GetMonitorMaskById(int clientId)
{
    const unsigned uById = CombineConnected([clientId](COrvTraceMonitorConnection& connection)
                                            { return connection.GetIdFilterMask(clientId); });
    return uById | GetMonitorMaskByName(ClassNameOf(m_roServer.GetClientName(clientId)));
}

unsigned COrvTraceServerContainer::GetMonitorMaskByName(const std::string& className)
{
    return CombineConnected([&className](COrvTraceMonitorConnection& connection)
                            { return connection.GetNameFilterMask(className); });
}

std::string COrvTraceServerContainer::ClassNameOf(const std::string& clientName)
{
    const std::size_t iSlash = clientName.rfind('/');
    return iSlash == std::string::npos ? clientName : clientName.substr(iSlash + 1);
}
