/*
 * Runs the process's trace server. Traces find the published server through GetInstance, which
 * counts references under a process-wide mutex. They register to get an id and a level mask, and
 * post messages with AddMessage into a mutex-guarded queue. A worker thread wakes every few
 * seconds, or sooner when the queue grows, and swaps the queue out in WriteQueued. It names each
 * message's client and writes the batch to the log file, the console and then every added sink.
 * Shutdown withdraws the server, waits briefly for references, then stops the worker after one
 * last pass.
 */
#include "COrvTraceServer.h"

#include <algorithm>
#include <iostream>

#include "COrvLock.h"
#include "COrvPassword.h"
#include "COrvThread.h"
#include "COrvTrace.h"
#include "COrvTraceMessage.h"
#include "COrvTraceServerOptions.h"
#include "OrvStandardOutput.h"

namespace
{
// A batch is written once this many messages wait (half the reserve).
constexpr size_t kWakeUpThreshold = 250;
// Longest time a queued message waits for the worker.
constexpr int kWorkerPeriodMs = 3000;
// Longest wait for outstanding references at shutdown: a reference is held
// only from IsEnabled to Write, so one held longer than this is a leak.
constexpr int kReferenceWaitMs = 5000;
// Shutdown checks the reference count every 10 ms, so it polls at most 500 times.
constexpr int kReferencePollMs = 10;

// Guards every change of the process's server pointer and every server's
// reference count.
COrvMutex& ProcessMutex()
{
    // A function-local static is built on its first call, so PrepareProcessObjects can build it
    // before any static trace exists. It is then destroyed after those traces.
    static COrvMutex oMutex;
    return oMutex;
}

// Atomic as well, so that a process without a server (the usual case) learns
// it without the mutex: every trace check asks, on every request.
std::atomic<COrvTraceServer*> s_poInstance{nullptr};

// The daily log file of a derived server, through its WriteMessage.
class CFileSink : public COrvTraceSink
{
public:
    // Holds only a reference: the server owns this sink through m_poFileSink, so the sink lives
    // exactly as long as that server.
    explicit CFileSink(COrvTraceServer& server) : m_roServer(server) {}
    void Write(const std::vector<Line>& batch) override
    {
        for (const Line& roLine : batch)
        {
            // Each line goes through the derived server's WriteMessage in batch order, and the
            // bool it returns is not looked at.
            m_roServer.WriteMessage(*roLine.message, roLine.name.c_str());
        }
    }

private:
    COrvTraceServer& m_roServer;
};

// Standard output, or standard error once a save writes its data there.
class CConsoleSink : public COrvTraceSink
{
public:
    void Write(const std::vector<Line>& batch) override
    {
        // sLine is handed to Format for every line so that its buffer is reused. The whole batch
        // becomes one string, so each batch costs one write and one flush.
        std::string sText;
        std::string sLine;
        for (const Line& roLine : batch)
        {
            sText += roLine.message->Format(sLine, roLine.name, ' ');
            sText += '\n';
        }
        // This is checked for each batch, so once a save takes standard output, later batches go
        // to standard error.
        std::ostream& roConsole = IsStandardOutputTaken() ? std::cerr : std::cout;
        roConsole.write(sText.data(), static_cast<std::streamsize>(sText.size()));
        roConsole.flush();
    }
};
} // namespace

// Marks the added outputs as in use for its lifetime: RemoveSink waits for it.
class COrvTraceServer::CSinkUse
{
public:
    explicit CSinkUse(COrvTraceServer& server) : m_roServer(server)
    {
        std::lock_guard<std::mutex> oLock(m_roServer.m_oSinkMutex);
        m_oEntries = m_roServer.m_oSinks;
        for (const std::shared_ptr<SinkEntry>& poEntry : m_oEntries)
        {
            ++poEntry->users;
        }
    }
    ~CSinkUse()
    {
        {
            std::lock_guard<std::mutex> oLock(m_roServer.m_oSinkMutex);
            for (const std::shared_ptr<SinkEntry>& poEntry : m_oEntries)
            {
                --poEntry->users;
            }
        }
        // Notifies after the lock is released. All waiters are woken because each RemoveSink waits
        // for its own entry to reach zero users.
        m_roServer.m_oSinkUnused.notify_all();
    }
    CSinkUse(const CSinkUse&) = delete;
    CSinkUse& operator=(const CSinkUse&) = delete;

    const std::vector<std::shared_ptr<SinkEntry>>& Entries() const { return m_oEntries; }

private:
    COrvTraceServer& m_roServer;
    std::vector<std::shared_ptr<SinkEntry>> m_oEntries;
};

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
        // The first pass comes after a wait too: what a program traces while
        // it starts reaches no output before it has said where its data go
        // (standard output, which a save may take).
        for (;;)
        {
            // Returns on WakeUp or after 3000 ms, whichever comes first.
            m_oWakeUp.Wait(kWorkerPeriodMs);
            // Read the request before the pass, so that the last pass writes
            // everything queued before it.
            const bool bStop = m_bStopping.load() || IsStopRequested();
            m_roServer.WriteQueued();
            if (bStop)
            {
                return;
            }
        }
    }

private:
    COrvTraceServer& m_roServer;
    COrvEvent m_oWakeUp;
    std::atomic<bool> m_bStopping{false};
};

void COrvTraceServer::PrepareProcessObjects()
{
    // Both calls only force their statics to be built; the results are not used.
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
    // The pointer is read again under the mutex that SetInstance and Withdraw take. A withdrawn
    // server therefore cannot gain a reference after Shutdown has begun waiting for them to
    // return.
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
    COrvLock oLock(ProcessMutex());
    s_poInstance.store(server, std::memory_order_release);
}

unsigned COrvTraceServer::CumulativeLevelMask(unsigned mask)
{
    unsigned uBit = 1;
    // Doubles uBit until it passes mask or the TRACE_DEBUG3 bit, then returns every bit below it.
    // Example: mask 0x5 steps uBit through 1, 2, 4 and 8 and returns 0x7. Mask 0 returns 0.
    while (uBit <= TRACE_DEBUG3 && uBit <= mask)
    {
        uBit *= 2;
    }
    return uBit - 1;
}

COrvTraceServer::COrvTraceServer()
    : m_poFileSink(std::make_unique<CFileSink>(*this)), m_poConsoleSink(std::make_unique<CConsoleSink>())
{
    // Defaults are applied first, so the worker started below reads initialised flags.
    ApplySettings(COrvTraceServerSettings());
    // WriteQueued swaps in a vector reserved to the same size, so the queue keeps this capacity
    // after every pass.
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
    // When a derived destructor already called Shutdown, the worker is gone and resetting it again
    // does nothing.
    Shutdown();
}

bool COrvTraceServer::IsReady()
{
    return true;
}

void COrvTraceServer::Flush() {}

void COrvTraceServer::Withdraw()
{
    COrvLock oLock(ProcessMutex());
    // Clears the pointer only when this server is the published one, so withdrawing a replaced
    // server leaves its successor published.
    if (s_poInstance.load(std::memory_order_relaxed) == this)
    {
        s_poInstance.store(nullptr, std::memory_order_release);
    }
}

void COrvTraceServer::Shutdown()
{
    Withdraw();
    // Waits about 5000 ms at most. The worker is stopped whether or not every reference has come
    // back.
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
    // Destroying the worker stops its thread after one last WriteQueued pass, so everything queued
    // so far is written while the derived outputs still exist.
    m_poWorker.reset();
}

void COrvTraceServer::Release()
{
    COrvLock oLock(ProcessMutex());
    // Pairs with the increment in GetInstance. Both run under the process mutex, under which
    // Shutdown also reads the count.
    --m_iReferences;
}

void COrvTraceServer::StartWorker()
{
    // A second call does nothing while a worker exists.
    if (!m_poWorker)
    {
        m_poWorker = std::make_unique<COrvTraceServerWorker>(*this);
        m_poWorker->Start();
    }
}

void COrvTraceServer::AddSink(COrvTraceSink& sink)
{
    std::lock_guard<std::mutex> oLock(m_oSinkMutex);
    // The sink is wrapped in a shared entry so that a CSinkUse snapshot can still count on it
    // after RemoveSink has erased it from the list.
    m_oSinks.push_back(std::make_shared<SinkEntry>(SinkEntry{&sink}));
}

void COrvTraceServer::RemoveSink(COrvTraceSink& sink)
{
    std::unique_lock<std::mutex> oLock(m_oSinkMutex);
    const auto it = std::find_if(m_oSinks.begin(), m_oSinks.end(),
                                 [&sink](const std::shared_ptr<SinkEntry>& entry) { return entry->sink == &sink; });
    // An unknown or already removed sink returns at once.
    if (it == m_oSinks.end())
    {
        return;
    }
    const std::shared_ptr<SinkEntry> poEntry = *it;
    m_oSinks.erase(it);
    // The wait releases the sink mutex, so running passes can end their CSinkUse. New passes no
    // longer see the entry.
    m_oSinkUnused.wait(oLock, [&poEntry] { return poEntry->users == 0; });
}

bool COrvTraceServer::HasSinks()
{
    std::lock_guard<std::mutex> oLock(m_oSinkMutex);
    return !m_oSinks.empty();
}

template <typename Use>
void COrvTraceServer::ForEachSink(Use use)
{
    // The snapshot is taken under the sink mutex, but the calls run after it is released. A sink
    // may therefore take its own locks without ordering them against the sink mutex.
    const CSinkUse oUse(*this);
    for (const std::shared_ptr<SinkEntry>& poEntry : oUse.Entries())
    {
        use(*poEntry->sink);
    }
}

unsigned COrvTraceServer::RequestedLevels(int clientId, const std::string& className)
{
    unsigned uMask = 0;
    // ORs every sink's request, then fills in the lower levels: a sink asking for 0x4 switches on
    // 0x7.
    ForEachSink([&](COrvTraceSink& sink) { uMask |= sink.GetRequestedLevels(clientId, className); });
    return CumulativeLevelMask(uMask);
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
        // When the queue is full, only the sender and level are counted. The name is left empty
        // and filled in when the counts are handed on.
        if (IsQueueFull(*message))
        {
            m_oLeftOut.Add(message->GetSenderId(), message->GetLevel(), std::string());
        }
        else
        {
            // The byte count covers message text only and is kept in step with the queue, so
            // IsQueueFull tests the byte limit without summing.
            m_uQueuedBytes += message->GetText().size();
            m_oQueue.push_back(std::move(message));
        }
        uSize = m_oQueue.size();
    }
    // More than 250 waiting messages wake the worker early; otherwise the worker's period bounds
    // the delay. This is checked outside the queue lock.
    if (uSize > kWakeUpThreshold && m_poWorker)
    {
        m_poWorker->WakeUp();
    }
}

bool COrvTraceServer::IsQueueFull(const COrvTraceMessage& message) const
{
    // A request to forget a sender is always queued.
    return !m_bSaveMessages && !m_bConsoleOutput && message.GetKind() == COrvTraceMessage::Kind::Text &&
           !m_oQueue.empty() &&
           (m_oQueue.size() >= MaxQueuedForOutputs ||
            m_uQueuedBytes + message.GetText().size() > MaxQueuedBytesForOutputs);
}

void COrvTraceServer::WriteQueued()
{
    {
        COrvLock oLock(m_oQueueMutex);
        // A cheap check comes first, so an idle pass neither asks IsReady nor allocates a batch.
        if (m_oQueue.empty() && m_oLeftOut.IsEmpty())
        {
            return;
        }
    }
    // A derived server that is not ready leaves the messages queued for a later pass.
    if (!IsReady())
    {
        return;
    }
    std::vector<std::unique_ptr<COrvTraceMessage>> oBatch;
    oBatch.reserve(kReserve);
    std::vector<COrvTraceLeftOut::Count> oLeftOut;
    {
        COrvLock oLock(m_oQueueMutex);
        // The swap hands the whole queue over in constant time and leaves the reserved empty
        // vector in its place.
        oBatch.swap(m_oQueue);
        m_uQueuedBytes = 0;
        oLeftOut = m_oLeftOut.Take();
    }
    // Without any output the messages are only discarded: nobody needs names.
    const bool bWritten = m_bSaveMessages || m_bConsoleOutput || HasSinks();
    std::vector<COrvTraceSink::Line> oLines;
    oLines.reserve(bWritten ? oBatch.size() : 0);
    for (const std::unique_ptr<COrvTraceMessage>& poMessage : oBatch)
    {
        if (poMessage->GetKind() == COrvTraceMessage::Kind::DeleteRequest)
        {
            RemoveClient(poMessage->GetSenderId());
        }
        else if (bWritten)
        {
            // Lines point into oBatch, which outlives every Write below.
            oLines.push_back({poMessage.get(), GetClientName(poMessage->GetSenderId())});
        }
    }
    // The file and the console first: they never wait for a monitor.
    if (m_bSaveMessages)
    {
        m_poFileSink->Write(oLines);
    }
    if (m_bConsoleOutput)
    {
        m_poConsoleSink->Write(oLines);
    }
    // Flush runs after the file and console writes and before the added sinks.
    Flush();
    ForEachSink([&oLines](COrvTraceSink& sink) { sink.Write(oLines); });
    HandOnLeftOut(oLeftOut);
}

void COrvTraceServer::HandOnLeftOut(std::vector<COrvTraceLeftOut::Count>& leftOut)
{
    if (leftOut.empty())
    {
        return;
    }
    for (COrvTraceLeftOut::Count& roCount : leftOut)
    {
        // Names are filled in here, on the worker, because AddMessage left them empty.
        roCount.name = GetClientName(roCount.senderId);
    }
    ForEachSink([&leftOut](COrvTraceSink& sink) { sink.LeaveOut(leftOut); });
}

void COrvTraceServer::RegisterClient(COrvTrace& trace)
{
    // Asked outside the client map's lock, which comes after the monitor
    // service's.
    const int iOldId = trace.GetId();
    std::string sInstanceName = trace.GetInstanceName();
    std::string sClassName = trace.GetClassName();
    // By-name levels are always asked for. By-id levels are asked for only when the trace already
    // had an id.
    const unsigned uByName = RequestedLevels(-1, sClassName);
    const unsigned uById = iOldId != -1 ? RequestedLevels(iOldId, sClassName) : 0;
    unsigned uMask;
    {
        COrvLock oLock(m_oClientMutex);
        // Another thread may have registered the trace meanwhile: its id
        // stays, so that the trace has one record.
        const int iId = trace.GetId();
        auto it = iId != -1 ? m_oClients.find(iId) : m_oClients.end();
        if (it != m_oClients.end())
        {
            it->second.instanceName = std::move(sInstanceName);
            it->second.className = std::move(sClassName);
            // If another thread gave the trace an id meanwhile, uById was computed for a different
            // id or not at all, so the by-name levels are used.
            it->second.monitorMask = iId == iOldId ? uById : uByName;
        }
        else
        {
            // New ids count up from 1, and a new record starts with the server's default level
            // mask and the by-name monitor levels.
            it = m_oClients
                     .emplace(m_iNextClientId++,
                              ClientRecord{std::move(sInstanceName), std::move(sClassName), uByName, m_uLevelMask})
                     .first;
            trace.SetId(it->first);
        }
        uMask = CumulativeLevelMask(it->second.levelMask | it->second.monitorMask);
    }
    // Set after the client lock is released.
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
        // An unknown id gets the server's default mask, filled in below its highest bit.
        return CumulativeLevelMask(m_uLevelMask);
    }
    return CumulativeLevelMask(it->second.levelMask | it->second.monitorMask);
}

void COrvTraceServer::UpdateMonitorMask(int id, bool fromMonitors)
{
    std::string sClassName;
    {
        COrvLock oLock(m_oClientMutex);
        const auto it = m_oClients.find(id);
        if (it == m_oClients.end())
        {
            return;
        }
        sClassName = it->second.className;
    }
    const unsigned uMonitorMask = fromMonitors ? RequestedLevels(id, sClassName) : 0;
    // The levels were asked for outside the client lock, as in RegisterClient. The record may have
    // gone meanwhile, so it is looked up again.
    COrvLock oLock(m_oClientMutex);
    const auto it = m_oClients.find(id);
    if (it != m_oClients.end() && it->second.monitorMask != uMonitorMask)
    {
        it->second.monitorMask = uMonitorMask;
        // Counts only real changes, so a reader of GetChangeCount can tell whether any mask moved.
        ++m_iChangeCount;
    }
}

void COrvTraceServer::UpdateAllMonitorMasks()
{
    // Ids are copied first so that UpdateMonitorMask, which takes the client lock itself, runs
    // unlocked. It skips clients removed meanwhile.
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
    // Any earlier contents are dropped, even with no clients.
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
    // The plain password is scrambled before the lock. Only the scrambled form is stored, under
    // the client mutex that GetLogin also takes.
    COrvPassword oScrambled(1);
    oScrambled.Set(password);
    COrvLock oLock(m_oClientMutex);
    m_sLoginUser = user;
    m_sLoginPassword = oScrambled.Get();
}
