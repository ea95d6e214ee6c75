/*
 * Serves trace monitors as an output of the trace server. The server's worker calls Write and
 * LeaveOut, which only add to a backlog and wake a distributor thread, so the worker never waits
 * on the network. The distributor drains the backlog in Distribute and builds one frame per line,
 * shared by every monitor whose filter wants it. It hands the frames to each connection's queue in
 * chunks. A connection coming up or ending makes the server recompute every client's monitor mask.
 * GetRequestedLevels ORs the connected monitors' id and name filters.
 */
#include "COrvTraceServerContainer.h"

#include <deque>
#include <vector>

#include "COrvLock.h"
#include "COrvTraceMessage.h"
#include "COrvTraceMonitorConnection.h"
#include "COrvTraceServer.h"
#include "COrvWakeableThread.h"

namespace
{
// Lines queued for the monitors at once: a monitor's sender starts on them
// while the rest are still being distributed.
constexpr std::size_t kDistributionChunk = 512;
} // namespace

COrvTraceServerContainer::COrvTraceServerContainer(unsigned maxConnections, int reserveConnections,
                                                   const std::string& address, uint16_t port, COrvTraceServer& server,
                                                   std::chrono::milliseconds loginDeadline)
    : COrvTCPIPContainer(maxConnections, reserveConnections, address, port, false), m_roServer(server),
      m_oLoginDeadline(loginDeadline),
      m_poDistributor(std::make_unique<COrvWakeableThread>([this] { return DistributeAll(); }))
{
    // The distributor is running before AddSink, and AddSink comes last, so no batch reaches a
    // half-built service.
    m_poDistributor->Start();
    EnsureWaitingConnections();
    m_roServer.AddSink(*this);
}

COrvTraceServerContainer::~COrvTraceServerContainer()
{
    // The worker adds nothing more, then no connection calls back into a
    // pool or server that is going. The lines that wait are dropped: the
    // distributor gives up its round once the pool closes.
    m_roServer.RemoveSink(*this);
    StopConnections();
    m_poDistributor.reset();
}

std::unique_ptr<COrvTraceServerContainer> COrvTraceServerContainer::StartMonitor(COrvTraceServer& server)
{
    // With the monitor off, no service exists and no sink is added.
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
    // While the pool closes, no masks are recomputed, so no call reaches the server during
    // teardown.
    if (IsClosing())
    {
        return;
    }
    COrvTCPIPContainer::SetState(id, up);
    // The connection starts or ended clean: every client's levels are
    // computed again from the monitors that remain.
    m_roServer.UpdateAllMonitorMasks();
}

template <typename Use>
void COrvTraceServerContainer::ForEachConnected(Use use)
{
    COrvLock oLock(m_oMutex);
    // Walks the slots from 0 until GetConnection returns nullptr past the last one, using only
    // slots in the connected state, all under the pool mutex.
    for (int i = 0; COrvTraceMonitorConnection* poConnection = GetConnection(i); ++i)
    {
        if (m_oSlots[static_cast<std::size_t>(i)].state == CONTAINER_SLOT_CONNECTED)
        {
            use(*poConnection);
        }
    }
}

template <typename Mask>
unsigned COrvTraceServerContainer::CombineConnected(Mask mask)
{
    unsigned uMask = 0;
    ForEachConnected([&](COrvTraceMonitorConnection& connection) { uMask |= mask(connection); });
    return uMask;
}

void COrvTraceServerContainer::Write(const std::vector<Line>& batch)
{
    // With no monitor watching, the batch is dropped, so the backlog holds only lines someone can
    // receive. Each added batch is stamped with the current time.
    if (batch.empty() || MonitoringConnections().empty())
    {
        return;
    }
    m_oBacklog.Add(batch, std::chrono::steady_clock::now());
    m_poDistributor->WakeUp();
}

void COrvTraceServerContainer::LeaveOut(const std::vector<COrvTraceLeftOut::Count>& leftOut)
{
    if (leftOut.empty() || MonitoringConnections().empty())
    {
        return;
    }
    m_oBacklog.LeaveOut(leftOut);
    m_poDistributor->WakeUp();
}

std::vector<COrvTraceMonitorConnection*> COrvTraceServerContainer::MonitoringConnections()
{
    std::vector<COrvTraceMonitorConnection*> oMonitoring;
    ForEachConnected(
        [&oMonitoring](COrvTraceMonitorConnection& connection)
        {
            if (connection.IsMonitoring())
            {
                oMonitoring.push_back(&connection);
            }
        });
    return oMonitoring;
}

int COrvTraceServerContainer::DistributeAll()
{
    while (Distribute())
    {
    }
    return -1;
}

bool COrvTraceServerContainer::Distribute()
{
    std::deque<COrvTraceMonitorBacklog::Line> oLines;
    std::vector<COrvTraceLeftOut::Count> oLeftOut;
    // Takes everything waiting at once; lines added later are picked up by DistributeAll's next
    // call.
    m_oBacklog.Take(oLines, oLeftOut);
    if (oLines.empty() && oLeftOut.empty())
    {
        return false;
    }
    // Connections live as long as the pool, which stops this thread before
    // it lets them go.
    const std::vector<COrvTraceMonitorConnection*> oMonitoring = MonitoringConnections();
    // Each left-out count goes to every monitor that wants that sender and level.
    for (const COrvTraceLeftOut::Count& roLeftOut : oLeftOut)
    {
        for (COrvTraceMonitorConnection* poConnection : oMonitoring)
        {
            if (poConnection->Wants(roLeftOut.level, roLeftOut.senderId, roLeftOut.name))
            {
                poConnection->LeaveOut(roLeftOut.count);
            }
        }
    }
    std::vector<std::vector<COrvTraceMonitorConnection::QueuedLine>> oQueued(oMonitoring.size());
    const auto flush = [&]
    {
        for (std::size_t i = 0; i < oMonitoring.size(); ++i)
        {
            oMonitoring[i]->Enqueue(oQueued[i]);
            oQueued[i].clear();
        }
    };
    std::size_t uDone = 0;
    for (const COrvTraceMonitorBacklog::Line& roLine : oLines)
    {
        // Once the pool closes, the rest of the round is dropped, including lines gathered but not
        // yet enqueued.
        if (IsClosing())
        {
            return false;
        }
        // One frame for every monitor that wants the line.
        std::shared_ptr<const std::string> poFrame;
        for (std::size_t i = 0; i < oMonitoring.size(); ++i)
        {
            if (oMonitoring[i]->Wants(roLine.message.GetLevel(), roLine.message.GetSenderId(), roLine.className))
            {
                // The frame is built lazily: a line that no monitor wants is never formatted, and
                // all monitors that want it share one copy.
                if (!poFrame)
                {
                    poFrame = std::make_shared<const std::string>(
                        COrvTraceMonitorConnection::TraceLineFrame(roLine.message, roLine.className));
                }
                oQueued[i].push_back({poFrame, roLine.taken});
            }
        }
        // Enqueuing every 512 lines lets the senders start early. For example, 1300 lines are
        // enqueued as 512, 512 and a final 276.
        if (++uDone % kDistributionChunk == 0)
        {
            flush();
        }
    }
    flush();
    return true;
}

unsigned COrvTraceServerContainer::GetRequestedLevels(int clientId, const std::string& className)
{
    const unsigned uById = CombineConnected([clientId](COrvTraceMonitorConnection& connection)
                                            { return connection.GetIdFilterMask(clientId); });
    // A client gets the levels that any connected monitor asks for, by its id or by its class
    // name.
    return uById | GetMonitorMaskByName(className);
}

COrvTraceMonitorConnection* COrvTraceServerContainer::GetConnection(int index)
{
    // An out-of-range index, including a negative one, gives nullptr, which ends the loop in
    // ForEachConnected.
    if (index < 0 || static_cast<std::size_t>(index) >= m_oSlots.size())
    {
        return nullptr;
    }
    return static_cast<COrvTraceMonitorConnection*>(m_oSlots[static_cast<std::size_t>(index)].connection.get());
}

unsigned COrvTraceServerContainer::GetMonitorMaskByName(const std::string& className)
{
    return CombineConnected([&className](COrvTraceMonitorConnection& connection)
                            { return connection.GetNameFilterMask(className); });
}
