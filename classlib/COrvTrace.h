#pragma once

#include <atomic>
#include <map>
#include <sstream>
#include <string>

#include "COrvMutex.h"

class COrvTraceServer;

// One bit per level; a trace passes a message when its level bit is in the mask.
enum TraceLevel : int
{
    TRACE_NONE = 0,
    TRACE_ERROR = 0x01,
    TRACE_WARNING = 0x02,
    TRACE_INFO = 0x04,
    TRACE_DEBUG = 0x08,
    TRACE_DEBUG2 = 0x10,
    TRACE_DEBUG3 = 0x20,
};

// Suffix that every text at a debug level ends with:
//   oText << "value " << n << ORV_TRACE_LOCATION;
// The line is decimal even after hex fields earlier in the text.
#define ORV_TRACE_LOCATION "\tFile " << __FILE__ << " Line " << std::dec << __LINE__

// Code-to-name table of the trace levels.
class LevelNameTable
{
public:
    struct Row
    {
        int code;
        const char* name;
    };

    LevelNameTable(const Row* rows, int rowCount);
    virtual ~LevelNameTable() = default;

    // The name of code, or "Eintrag nicht gefunden, Code = <code>". Not
    // thread-safe: only the trace server's worker looks names up.
    const std::string& Lookup(int code);

    // The process-wide table of the seven level names.
    static LevelNameTable& Levels();

private:
    std::map<int, std::string> m_oNames;
    std::string m_sFallback;
};

// Sending end of the trace facility. Usage:
//   if (COrvTraceServer* poServer = m_oTrace.IsEnabled(TRACE_INFO))
//   {
//       std::ostringstream oText;
//       oText << "...";
//       m_oTrace.Write(TRACE_INFO, oText, poServer);
//   }
// A trace may be used by several threads at once.
class COrvTrace
{
public:
    COrvTrace(const char* className, const char* instanceName = nullptr, COrvTrace* parent = nullptr);
    virtual ~COrvTrace();

    COrvTrace(const COrvTrace&) = delete;
    COrvTrace& operator=(const COrvTrace&) = delete;

    // The server with one reference held for the caller when level passes,
    // else nullptr. A non-null result must go to Write or WriteText.
    COrvTraceServer* IsEnabled(int level);

    void Write(int level, std::ostringstream& text, COrvTraceServer* server);
    // server nullptr: the trace looks the server up itself. Always releases
    // the reference it used.
    void WriteText(int level, const char* text, COrvTraceServer* server);

    void SetInstanceName(const char* name, COrvTrace* parent = nullptr);
    void SetClassName(const char* name);
    std::string GetInstanceName() const;
    std::string GetClassName() const;
    int GetId() const;
    unsigned GetLevelMask() const;

    // Called by the server while it registers this trace, inside its client
    // map's lock.
    void SetId(int id);
    void SetLevelMask(unsigned mask);

    // Parent's instance name and ":" when a parent is given, then name.
    static std::string ComposeTraceName(const char* name, const COrvTrace* parent);

private:
    COrvTraceServer* GetServer();

    // Guards the names and the level mask. Held for no call out: the server
    // and the monitor service take locks of their own.
    mutable COrvMutex m_oMutex;
    // Read without the lock, and set by the server inside its client map's
    // lock, so that threads that register at once get one id.
    std::atomic<int> m_iId{-1};
    unsigned m_uLevelMask = TRACE_ERROR | TRACE_WARNING;
    std::string m_sInstanceName;
    std::string m_sClassName;
    // Counts the changes of the names; registered is the count the server
    // last took, -1 before the first registration with a server.
    std::atomic<int> m_iNames{0};
    std::atomic<int> m_iRegisteredNames{-1};
    std::atomic<int> m_iGeneration{0};
};

// The process-wide trace "Global" (class name "-") for code without a
// traced object of its own.
COrvTrace& GetGlobalTrace();
