/*
 * Implements the sending side of tracing and the level-name table. A trace registers with the
 * current COrvTraceServer lazily in GetServer, whenever its names changed since the last
 * registration, and refetches its level mask when the server's change count moves. IsEnabled and
 * WriteText both take that path and hand accepted messages to the server's queue, and every server
 * pointer obtained there is given back with Release. The destructor queues a delete request so
 * that the server forgets the trace after its earlier messages.
 */
#include "COrvTrace.h"

#include <iterator>

#include "COrvLock.h"
#include "COrvTraceMessage.h"
#include "COrvTraceServer.h"

namespace
{
// Seven rows, one for each TraceLevel value, TRACE_NONE included.
const LevelNameTable::Row kLevelRows[] = {
    {TRACE_NONE, "NONE"},   {TRACE_DEBUG3, "DEBUG3"},   {TRACE_DEBUG2, "DEBUG2"}, {TRACE_DEBUG, "DEBUG"},
    {TRACE_ERROR, "ERROR"}, {TRACE_WARNING, "WARNING"}, {TRACE_INFO, "INFO"},
};

// Built before main like the other process-wide objects of the facility.
const struct GlobalTraceBuilder
{
    GlobalTraceBuilder() { GetGlobalTrace(); }
} kGlobalTraceBuilder;
} // namespace

LevelNameTable::LevelNameTable(const Row* rows, int rowCount)
{
    for (int i = 0; i < rowCount; ++i)
    {
        // For a duplicate code, emplace keeps the first row.
        m_oNames.emplace(rows[i].code, rows[i].name);
    }
}

const std::string& LevelNameTable::Lookup(int code)
{
    const auto it = m_oNames.find(code);
    if (it != m_oNames.end())
    {
        return it->second;
    }
    std::ostringstream oText;
    oText << "Eintrag nicht gefunden, Code = " << code;
    // The fallback text is kept in the table, so the returned reference stays valid until the next
    // miss overwrites it.
    m_sFallback = oText.str();
    return m_sFallback;
}

LevelNameTable& LevelNameTable::Levels()
{
    static LevelNameTable oTable(kLevelRows, static_cast<int>(std::size(kLevelRows)));
    return oTable;
}

COrvTrace::COrvTrace(const char* className, const char* instanceName, COrvTrace* parent)
    : m_sInstanceName(ComposeTraceName(instanceName, parent)), m_sClassName(className ? className : "-")
{
    // The server lookup's process-wide objects must outlive every trace,
    // static ones included: touching them here builds them first.
    COrvTraceServer::PrepareProcessObjects();
}

COrvTrace::~COrvTrace()
{
    const int iId = m_iId.load();
    // -1 means the trace was never registered or was already forgotten, so no server has anything
    // to drop.
    if (iId == -1)
    {
        return;
    }
    // The server forgets this trace once it has written its earlier messages.
    if (COrvTraceServer* poServer = GetServer())
    {
        poServer->AddMessage(
            std::make_unique<COrvTraceMessage>(TRACE_DEBUG, iId, "", COrvTraceMessage::Kind::DeleteRequest));
        poServer->Release();
    }
    m_iId = -1;
}

COrvTraceServer* COrvTrace::GetServer()
{
    COrvTraceServer* poServer = COrvTraceServer::GetInstance();
    if (!poServer)
    {
        // Nothing of a former server to forget: the usual check costs no lock.
        if (m_iId.load(std::memory_order_relaxed) != -1 || m_iRegisteredNames.load(std::memory_order_relaxed) != -1)
        {
            // Resetting both to -1 makes the next server register this trace anew, because -1
            // never equals a names count.
            m_iId = -1;
            m_iRegisteredNames = -1;
        }
        return nullptr;
    }
    // The server is called with no lock of this trace held: registering asks
    // the monitor service, whose locks come before this one.
    const int iNames = m_iNames.load();
    if (m_iRegisteredNames.load() != iNames)
    {
        poServer->RegisterClient(*this);
        // This stores the count read before registering, so a rename during RegisterClient leaves
        // the counts unequal and the next call registers again.
        m_iRegisteredNames = iNames;
    }
    const int iChangeCount = poServer->GetChangeCount();
    // exchange both records the server's change count and tells whether it moved since the last
    // look; only then is the mask fetched.
    if (m_iGeneration.exchange(iChangeCount) != iChangeCount)
    {
        SetLevelMask(poServer->GetClientLevelMask(m_iId));
    }
    return poServer;
}

COrvTraceServer* COrvTrace::IsEnabled(int level)
{
    COrvTraceServer* poServer = GetServer();
    // Level 0 (TRACE_NONE) has no bit, so it never passes.
    if (poServer && (static_cast<unsigned>(level) & GetLevelMask()) == 0)
    {
        poServer->Release();
        return nullptr;
    }
    return poServer;
}

void COrvTrace::Write(int level, std::ostringstream& text, COrvTraceServer* server)
{
    WriteText(level, text.str().c_str(), server);
}

void COrvTrace::WriteText(int level, const char* text, COrvTraceServer* server)
{
    if (!server)
    {
        server = GetServer();
    }
    if (!server)
    {
        return;
    }
    int iId;
    unsigned uMask;
    {
        // Id and mask are read under one lock so that they belong together; the lock is released
        // before the server is called.
        COrvLock oLock(m_oMutex);
        iId = m_iId;
        uMask = m_uLevelMask;
    }
    // A null text or a level outside the mask sends nothing, but the reference is still released
    // below.
    if (text && (static_cast<unsigned>(level) & uMask) != 0)
    {
        server->AddMessage(std::make_unique<COrvTraceMessage>(level, iId, text));
    }
    server->Release();
}

void COrvTrace::SetInstanceName(const char* name, COrvTrace* parent)
{
    // The name is composed before this trace's lock is taken, because composing takes the parent's
    // lock.
    std::string sName = ComposeTraceName(name, parent);
    COrvLock oLock(m_oMutex);
    if (sName != m_sInstanceName)
    {
        m_sInstanceName = std::move(sName);
        // Only a real change bumps the count, so the next GetServer registers the new name once.
        ++m_iNames;
    }
}

void COrvTrace::SetClassName(const char* name)
{
    std::string sName = name ? name : "-";
    COrvLock oLock(m_oMutex);
    if (sName != m_sClassName)
    {
        m_sClassName = std::move(sName);
        ++m_iNames;
    }
}

std::string COrvTrace::GetInstanceName() const
{
    COrvLock oLock(m_oMutex);
    return m_sInstanceName;
}

std::string COrvTrace::GetClassName() const
{
    COrvLock oLock(m_oMutex);
    return m_sClassName;
}

int COrvTrace::GetId() const
{
    return m_iId.load();
}

unsigned COrvTrace::GetLevelMask() const
{
    COrvLock oLock(m_oMutex);
    return m_uLevelMask;
}

void COrvTrace::SetId(int id)
{
    m_iId = id;
}

void COrvTrace::SetLevelMask(unsigned mask)
{
    COrvLock oLock(m_oMutex);
    m_uLevelMask = mask;
}

std::string COrvTrace::ComposeTraceName(const char* name, const COrvTrace* parent)
{
    std::string sName;
    if (parent)
    {
        // A parent "Global" with name "Db" gives "Global:Db"; with a null name it gives "Global:".
        sName = parent->GetInstanceName();
        sName += ':';
    }
    if (name)
    {
        sName += name;
    }
    return sName;
}

COrvTrace& GetGlobalTrace()
{
    static COrvTrace oGlobal("-", "Global");
    return oGlobal;
}
