#include "COrvTraceServer.h"

#include <iostream>

#include "COrvLock.h"
#include "COrvPassword.h"
#include "COrvThread.h"
#include "COrvTrace.h"
#include "COrvTraceMessage.h"
#include "COrvTraceServerContainer.h"
#include "COrvTraceServerOptions.h"

namespace
{
// A batch is written once this many messages wait (half the reserve).
constexpr size_t kWakeUpThreshold = 250;
// Longest time a queued message waits for the worker.
constexpr int kWorkerPeriodMs = 3000;
// Longest wait for outstanding references at shutdown: a reference is held
// only from IsEnabled to Write, so one held longer than this is a leak.
constexpr int kReferenceWaitMs = 5000;
constexpr int kReferencePollMs = 10;

// Guards every change of the process's server pointer and every server's
// reference count.
COrvMutex& ProcessMutex()
{
    static COrvMutex oMutex;
    return oMutex;
}

// Atomic as well, so that a process without a server (the usual case) learns
// it without the mutex: every trace check asks, on every request.
std::atomic<COrvTraceServer*> s_poInstance{nullptr};
} // namespace

// Hands the queued messages to the outputs, in batches.
class COrvTraceServerWorker : public COrvThread
{
public:
    explicit COrvTraceServerWorker(COrvTraceServer& server) : m_roServer(server) {}

    ~COrvTraceServerWorker() override
    {
        m_bStopping = true;
        m_oWakeUp.Signal();
        Stop();
    }

    void WakeUp() { m_oWakeUp.Signal(); }

protected:
    void Run() override
    {
        for (;;)
        {
            // Read the request before the pass, so that the last pass writes
            // everything queued before it.
            const bool bStop = m_bStopping.load() || IsStopRequested();
            m_roServer.WriteQueued();
            if (bStop)
            {
                return;
            }
            m_oWakeUp.Wait(kWorkerPeriodMs);
        }
    }

private:
    COrvTraceServer& m_roServer;
    COrvEvent m_oWakeUp;
    std::atomic<bool> m_bStopping{false};
};

void COrvTraceServer::PrepareProcessObjects()
{
    ProcessMutex();
    LevelNameTable::Levels();
}

COrvTraceServer* COrvTraceServer::GetInstance()
{
    // A server published meanwhile is as good as one published just after.
    if (!s_poInstance.load(std::memory_order_acquire))
    {
        return nullptr;
    }
    COrvLock oLock(ProcessMutex());
    COrvTraceServer* poServer = s_poInstance.load(std::memory_order_relaxed);
    if (poServer)
    {
        ++poServer->m_iReferences;
    }
    return poServer;
}

void COrvTraceServer::SetInstance(COrvTraceServer* server)
{
    {
        COrvLock oLock(ProcessMutex());
        s_poInstance.store(server, std::memory_order_release);
    }
    if (server)
    {
        server->StartMonitor();
    }
}

unsigned COrvTraceServer::CumulativeLevelMask(unsigned mask)
{
    unsigned uBit = 1;
    while (uBit <= TRACE_DEBUG3 && uBit <= mask)
    {
        uBit *= 2;
    }
    return uBit - 1;
}

COrvTraceServer::COrvTraceServer()
{
    ApplySettings(COrvTraceServerSettings());
    m_oQueue.reserve(kReserve);
    StartWorker();
}

void COrvTraceServer::ApplySettings(const COrvTraceServerSettings& settings)
{
    m_bConsoleOutput = settings.consoleOutput;
    m_bMonitorOn = settings.monitorOn;
    m_bSaveMessages = settings.saveMessages;
    m_uLevelMask = settings.levelMask;
    m_sMonitorAddress = settings.monitorAddress;
    m_iMonitorPort = settings.monitorPort;
    m_uMaxConnections = settings.maxConnections;
    m_uReserveConnections = settings.reserveConnections;
}

COrvTraceServer::~COrvTraceServer()
{
    Shutdown();
}

bool COrvTraceServer::IsReady()
{
    return true;
}

void COrvTraceServer::Flush() {}

void COrvTraceServer::Shutdown()
{
    {
        COrvLock oLock(ProcessMutex());
        if (s_poInstance.load(std::memory_order_relaxed) == this)
        {
            s_poInstance.store(nullptr, std::memory_order_release);
        }
    }
    for (int iWaited = 0; iWaited < kReferenceWaitMs; iWaited += kReferencePollMs)
    {
        {
            COrvLock oLock(ProcessMutex());
            if (m_iReferences <= 0)
            {
                break;
            }
        }
        SleepFor(0, kReferencePollMs);
    }
    COrvLock oMonitor(m_oMonitorMutex);
    if (m_poContainer)
    {
        m_poContainer->BeginShutdown();
    }
    m_poWorker.reset();
    m_poMonitors = nullptr;
    m_poContainer.reset();
}

void COrvTraceServer::Release()
{
    COrvLock oLock(ProcessMutex());
    --m_iReferences;
}

void COrvTraceServer::StartWorker()
{
    if (!m_poWorker)
    {
        m_poWorker = std::make_unique<COrvTraceServerWorker>(*this);
        m_poWorker->Start();
    }
}

void COrvTraceServer::StartMonitor()
{
    COrvLock oLock(m_oMonitorMutex);
    if (m_poContainer || !m_bMonitorOn)
    {
        return;
    }
    m_poContainer =
        std::make_unique<COrvTraceServerContainer>(m_uMaxConnections, static_cast<int>(m_uReserveConnections),
                                                   m_sMonitorAddress, static_cast<uint16_t>(m_iMonitorPort), *this);
    m_poMonitors = m_poContainer.get();
}

bool COrvTraceServer::SendToMonitors(const COrvTraceMessage& message, const char* name)
{
    if (COrvTraceServerContainer* poMonitors = m_poMonitors.load())
    {
        poMonitors->Broadcast(message, name != nullptr ? name : "");
    }
    return true;
}

void COrvTraceServer::AddMessage(std::unique_ptr<COrvTraceMessage> message)
{
    if (!message)
    {
        return;
    }
    size_t uSize;
    {
        COrvLock oLock(m_oQueueMutex);
        m_oQueue.push_back(std::move(message));
        uSize = m_oQueue.size();
    }
    if (uSize > kWakeUpThreshold && m_poWorker)
    {
        m_poWorker->WakeUp();
    }
}

void COrvTraceServer::WriteQueued()
{
    {
        COrvLock oLock(m_oQueueMutex);
        if (m_oQueue.empty())
        {
            return;
        }
    }
    if (!IsReady())
    {
        return;
    }
    std::vector<std::unique_ptr<COrvTraceMessage>> oBatch;
    oBatch.reserve(kReserve);
    {
        COrvLock oLock(m_oQueueMutex);
        oBatch.swap(m_oQueue);
    }
    const bool bNamed = m_bSaveMessages || m_bMonitorOn || m_bConsoleOutput;
    std::vector<std::string> oNames(oBatch.size());
    std::string sLine;
    for (std::size_t i = 0; i < oBatch.size(); ++i)
    {
        const COrvTraceMessage& roMessage = *oBatch[i];
        if (roMessage.GetKind() == COrvTraceMessage::Kind::DeleteRequest)
        {
            RemoveClient(roMessage.GetSenderId());
            continue;
        }
        oNames[i] = bNamed ? GetClientName(roMessage.GetSenderId()) : std::string();
        if (m_bSaveMessages)
        {
            WriteMessage(roMessage, oNames[i].c_str());
        }
        if (m_bConsoleOutput)
        {
            std::cout << roMessage.Format(sLine, oNames[i], ' ') << std::endl;
        }
    }
    Flush();
    // Monitors last: the file and the console never wait for a monitor's
    // acknowledgements.
    if (m_bMonitorOn)
    {
        for (std::size_t i = 0; i < oBatch.size(); ++i)
        {
            if (oBatch[i]->GetKind() != COrvTraceMessage::Kind::DeleteRequest)
            {
                SendToMonitors(*oBatch[i], oNames[i].c_str());
            }
        }
    }
}

void COrvTraceServer::RegisterClient(COrvTrace& trace)
{
    // Read outside the client map mutex: the trace's own lock comes first,
    // and the monitors' masks (the pool's lock) as well.
    const int iOldId = trace.GetId();
    std::string sInstanceName = trace.GetInstanceName();
    std::string sClassName = trace.GetClassName();
    COrvTraceServerContainer* poMonitors = m_poMonitors.load();
    const unsigned uByName = poMonitors ? CumulativeLevelMask(poMonitors->GetMonitorMaskByName(sClassName)) : 0;
    const unsigned uById = poMonitors && iOldId != -1 ? CumulativeLevelMask(poMonitors->GetMonitorMaskById(iOldId)) : 0;
    int iId;
    unsigned uMask;
    {
        COrvLock oLock(m_oClientMutex);
        auto it = iOldId != -1 ? m_oClients.find(iOldId) : m_oClients.end();
        if (it != m_oClients.end())
        {
            it->second.instanceName = std::move(sInstanceName);
            it->second.className = std::move(sClassName);
            if (poMonitors)
            {
                it->second.monitorMask = uById;
            }
            iId = iOldId;
        }
        else
        {
            iId = m_iNextClientId++;
            it = m_oClients
                     .emplace(iId, ClientRecord{std::move(sInstanceName), std::move(sClassName), uByName, m_uLevelMask})
                     .first;
        }
        uMask = CumulativeLevelMask(it->second.levelMask | it->second.monitorMask);
    }
    trace.SetId(iId);
    trace.SetLevelMask(uMask);
}

void COrvTraceServer::RemoveClient(int id)
{
    COrvLock oLock(m_oClientMutex);
    m_oClients.erase(id);
}

std::string COrvTraceServer::GetClientName(int id)
{
    COrvLock oLock(m_oClientMutex);
    const auto it = m_oClients.find(id);
    if (it == m_oClients.end())
    {
        return std::string();
    }
    return it->second.instanceName + "/" + it->second.className;
}

unsigned COrvTraceServer::GetClientLevelMask(int id)
{
    COrvLock oLock(m_oClientMutex);
    const auto it = m_oClients.find(id);
    if (it == m_oClients.end())
    {
        return CumulativeLevelMask(m_uLevelMask);
    }
    return CumulativeLevelMask(it->second.levelMask | it->second.monitorMask);
}

void COrvTraceServer::UpdateMonitorMask(int id, bool fromMonitors)
{
    COrvTraceServerContainer* poMonitors = m_poMonitors.load();
    const unsigned uMonitorMask = fromMonitors && poMonitors ? poMonitors->GetMonitorMaskById(id) : 0;
    COrvLock oLock(m_oClientMutex);
    const auto it = m_oClients.find(id);
    if (it != m_oClients.end() && it->second.monitorMask != uMonitorMask)
    {
        it->second.monitorMask = uMonitorMask;
        ++m_iChangeCount;
    }
}

void COrvTraceServer::UpdateAllMonitorMasks()
{
    std::vector<int> oIds;
    {
        COrvLock oLock(m_oClientMutex);
        oIds.reserve(m_oClients.size());
        for (const auto& oClient : m_oClients)
        {
            oIds.push_back(oClient.first);
        }
    }
    for (const int iId : oIds)
    {
        UpdateMonitorMask(iId, true);
    }
}

void COrvTraceServer::GetClientList(std::list<ClientEntry>& list)
{
    list.clear();
    COrvLock oLock(m_oClientMutex);
    for (const auto& [iId, oRecord] : m_oClients)
    {
        list.push_back({iId, oRecord.instanceName + "/" + oRecord.className});
    }
}

void COrvTraceServer::GetLogin(std::string& user, std::string& password)
{
    COrvLock oLock(m_oClientMutex);
    user = m_sLoginUser;
    password = m_sLoginPassword;
}

void COrvTraceServer::SetLogin(const std::string& user, std::string password)
{
    COrvPassword oScrambled(1);
    oScrambled.Set(password);
    COrvLock oLock(m_oClientMutex);
    m_sLoginUser = user;
    m_sLoginPassword = oScrambled.Get();
}
