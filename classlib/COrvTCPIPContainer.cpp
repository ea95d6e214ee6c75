#include "COrvTCPIPContainer.h"

#include <algorithm>

#include "COrvLock.h"
#include "COrvTCPIPContainerConnection.h"
#include "COrvWakeableThread.h"
#include "OrvTraceIf.h"

namespace
{
// How long a slot that gives up listening waits for its disconnection.
constexpr int kDisconnectMs = 100;
// Connection type of the datagram slot and of every other slot.
constexpr int kDatagram = TCPIP_TYPE_UDP;
constexpr int kStream = TCPIP_TYPE_TCP;
} // namespace

COrvTCPIPContainer::COrvTCPIPContainer(unsigned maxConnections, int reserveConnections, const std::string& address,
                                       uint16_t port, bool datagramSlot)
    : m_iReserve(reserveConnections), m_sAddress(address), m_wPort(port), m_bDatagramSlot(datagramSlot)
{
    if (maxConnections > MaxSlots)
    {
        TraceIf(GetGlobalTrace(), TRACE_WARNING,
                [&](std::ostream& o)
                { o << "MaxConnections " << maxConnections << " exceeds the limit, using " << MaxSlots; });
        maxConnections = MaxSlots;
    }
    m_oSlots.resize(maxConnections + (datagramSlot ? 1 : 0));
    // A negative reserve makes every slot listen, as one above the count does.
    if (m_iReserve < 0 || static_cast<unsigned>(m_iReserve) > m_oSlots.size())
    {
        m_iReserve = static_cast<int>(m_oSlots.size());
    }
    if (!m_oSlots.empty())
    {
        // Lets slots whose listen turn failed listen again once their pause is over.
        m_poRetryThread = std::make_unique<COrvWakeableThread>([this] { return RetryPausedSlots(); });
        m_poRetryThread->Start();
    }
}

COrvTCPIPContainer::~COrvTCPIPContainer()
{
    StopConnections();
}

void COrvTCPIPContainer::StopConnections()
{
    m_bClosing = true;
    m_poRetryThread.reset();
    std::vector<COrvTCPIPContainerConnection*> oConnections;
    {
        // Waits for a pool change under way; none starts after the flag.
        COrvLock oLock(m_oMutex);
        for (Slot& roSlot : m_oSlots)
        {
            if (roSlot.connection)
            {
                oConnections.push_back(roSlot.connection.get());
            }
        }
    }
    // Every connection gives up its accept turns and its client at once; stopping
    // them one by one would wait out one turn or one disconnection for each.
    for (COrvTCPIPContainerConnection* poConnection : oConnections)
    {
        poConnection->BeginClosing();
    }
    for (COrvTCPIPContainerConnection* poConnection : oConnections)
    {
        poConnection->StopConnection();
    }
}

void COrvTCPIPContainer::EnsureWaitingConnections()
{
    COrvLock oLock(m_oMutex);
    if (IsClosing())
    {
        return;
    }
    const auto iFree = std::count_if(m_oSlots.begin(), m_oSlots.end(),
                                     [](const Slot& slot) { return slot.state == CONTAINER_SLOT_FREE; });
    const auto iWaiting = std::count_if(m_oSlots.begin(), m_oSlots.end(),
                                        [](const Slot& slot) { return slot.state == CONTAINER_SLOT_WAITING; });
    auto iNeeded = std::min<decltype(iFree)>(m_iReserve - iWaiting, iFree);
    const auto oNow = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < m_oSlots.size() && iNeeded > 0; ++i)
    {
        if (m_oSlots[i].state == CONTAINER_SLOT_FREE && m_oSlots[i].notBefore <= oNow && StartListening(i))
        {
            --iNeeded;
        }
    }
}

bool COrvTCPIPContainer::StartListening(std::size_t index)
{
    Slot& roSlot = m_oSlots[index];
    if (roSlot.connection)
    {
        // Left by an earlier client, and disconnected already.
        roSlot.connection->Disconnect(kDisconnectMs);
    }
    else
    {
        roSlot.connection = CreateNewClass(m_iNextId++);
    }
    const int iType = m_bDatagramSlot && index == 0 ? kDatagram : kStream;
    const TCPIPResult eResult = roSlot.connection->AwaitConnectionFromClient(m_sAddress.c_str(), m_wPort, -2, iType);
    if (eResult == TCPIP_RESULT_OK)
    {
        roSlot.state = CONTAINER_SLOT_WAITING;
        return true;
    }
    roSlot.connection->Disconnect(kDisconnectMs);
    TraceIf(GetGlobalTrace(), TRACE_ERROR,
            [&](std::ostream& o) { o << "AwaitConnectionFromClient failed: RC=0x" << std::hex << eResult; });
    return false;
}

void COrvTCPIPContainer::SetState(int id, bool up)
{
    if (IsClosing())
    {
        return;
    }
    {
        COrvLock oLock(m_oMutex);
        Slot* poSlot = FindSlot(id);
        if (poSlot == nullptr)
        {
            return;
        }
        if (up)
        {
            poSlot->state = CONTAINER_SLOT_CONNECTED;
        }
        else if (poSlot->state != CONTAINER_SLOT_FREE)
        {
            // A listen turn that failed (rather than a client that left)
            // pauses the slot, so that a failing accept does not spin.
            if (poSlot->state == CONTAINER_SLOT_WAITING)
            {
                poSlot->notBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(ListenRetryMs);
                if (m_poRetryThread)
                {
                    m_poRetryThread->WakeUp();
                }
            }
            poSlot->state = CONTAINER_SLOT_FREE;
        }
    }
    EnsureWaitingConnections();
}

int COrvTCPIPContainer::RetryPausedSlots()
{
    EnsureWaitingConnections();
    COrvLock oLock(m_oMutex);
    const auto oNow = std::chrono::steady_clock::now();
    int iNextMs = -1;
    for (const Slot& roSlot : m_oSlots)
    {
        if (roSlot.state == CONTAINER_SLOT_FREE && roSlot.notBefore > oNow)
        {
            const auto iLeft = std::chrono::ceil<std::chrono::milliseconds>(roSlot.notBefore - oNow).count();
            iNextMs = iNextMs < 0 ? static_cast<int>(iLeft) : std::min(iNextMs, static_cast<int>(iLeft));
        }
    }
    return iNextMs;
}

COrvTCPIPContainer::Slot* COrvTCPIPContainer::FindSlot(int id)
{
    const auto it = std::find_if(m_oSlots.begin(), m_oSlots.end(),
                                 [id](const Slot& slot) { return slot.connection && slot.connection->GetId() == id; });
    return it != m_oSlots.end() ? &*it : nullptr;
}

ContainerSlotState COrvTCPIPContainer::GetSlotState(unsigned index)
{
    COrvLock oLock(m_oMutex);
    return index < m_oSlots.size() ? m_oSlots[index].state : CONTAINER_SLOT_FREE;
}

uint16_t COrvTCPIPContainer::GetLocalPort()
{
    COrvLock oLock(m_oMutex);
    for (const Slot& roSlot : m_oSlots)
    {
        if (roSlot.connection && roSlot.connection->GetLocalPort() != 0)
        {
            return roSlot.connection->GetLocalPort();
        }
    }
    return 0;
}
