#include "COrvTraceServerContainer.h"

#include <vector>

#include "COrvLock.h"
#include "COrvTraceMessage.h"
#include "COrvTraceMonitorConnection.h"
#include "COrvTraceMonitorPacket.h"
#include "COrvTraceServer.h"

COrvTraceServerContainer::COrvTraceServerContainer(unsigned maxConnections, int reserveConnections,
                                                   const std::string& address, uint16_t port, COrvTraceServer& server,
                                                   std::chrono::milliseconds loginDeadline)
    : COrvTCPIPContainer(maxConnections, reserveConnections, address, port, false), m_roServer(server),
      m_oLoginDeadline(loginDeadline)
{
    EnsureWaitingConnections();
    m_roServer.AddSink(*this);
}

COrvTraceServerContainer::~COrvTraceServerContainer()
{
    // The worker queues nothing more, then no connection calls back into a
    // pool or server that is going.
    m_roServer.RemoveSink(*this);
    StopConnections();
}

std::unique_ptr<COrvTraceServerContainer> COrvTraceServerContainer::StartMonitor(COrvTraceServer& server)
{
    if (!server.IsMonitorOn())
    {
        return nullptr;
    }
    return std::make_unique<COrvTraceServerContainer>(
        server.GetMaxConnections(), static_cast<int>(server.GetReserveConnections()), server.GetMonitorAddress(),
        static_cast<uint16_t>(server.GetMonitorPort()), server);
}

std::unique_ptr<COrvTCPIPContainerConnection> COrvTraceServerContainer::CreateNewClass(int id)
{
    return std::make_unique<COrvTraceMonitorConnection>(*this, id, m_roServer, m_oLoginDeadline);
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

void COrvTraceServerContainer::Write(const std::vector<Line>& batch)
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
    // Connections live as long as the pool, which stops being an output
    // before it lets them go.
    std::string sText;
    for (const Line& roLine : batch)
    {
        const COrvTraceMessage& roMessage = *roLine.message;
        const std::string sClassName = ClassNameOf(roLine.name);
        std::string sFrame;
        for (COrvTraceMonitorConnection* poConnection : oMonitoring)
        {
            if (!poConnection->Wants(roMessage, sClassName))
            {
                continue;
            }
            if (sFrame.empty())
            {
                COrvTraceMonitorPacket oLine(MONITOR_TRACE_LINE);
                oLine.AppendInt(roMessage.GetSenderId());
                oLine.AppendInt(roMessage.GetLevel());
                oLine.AppendString(roMessage.Format(sText, sClassName, ' '));
                sFrame = oLine.Serialize();
            }
            poConnection->Enqueue(sFrame);
        }
    }
}

unsigned COrvTraceServerContainer::GetRequestedLevels(int clientId, const std::string& className)
{
    const unsigned uById = CombineConnected([clientId](COrvTraceMonitorConnection& connection)
                                            { return connection.GetIdFilterMask(clientId); });
    return uById | GetMonitorMaskByName(className);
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
