#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "COrvMutex.h"
#include "COrvTraceSink.h"

class COrvTrace;
class COrvTraceMessage;
class COrvTraceServerWorker;
struct COrvTraceServerSettings;

// Receiving end of the trace facility: one per process, found by every trace
// through GetInstance. Messages are queued from any thread and written by a
// worker thread to its outputs: the log file and the console that
// "Trace.ini" switches on, written first, then the outputs added from above
// (the monitor service), none of which may wait for a peer.
class COrvTraceServer
{
public:
    // Without the log file and the console, the queue serves the added
    // outputs alone, which want what is news: while the worker is behind, the
    // queue holds at most this many messages or bytes of text, and what does
    // not fit is counted for the outputs instead.
    static constexpr std::size_t MaxQueuedForOutputs = 8192;
    static constexpr std::size_t MaxQueuedBytesForOutputs = 1024 * 1024;

    struct ClientEntry
    {
        int id;
        std::string name;
    };

    virtual ~COrvTraceServer();
    // Whether the outputs can take messages now.
    virtual bool IsReady();
    // Called after each batch of messages.
    virtual void Flush();
    // Writes one message to the server's own output; called by the worker.
    virtual bool WriteMessage(const COrvTraceMessage& message, const char* name) = 0;

    COrvTraceServer(const COrvTraceServer&) = delete;
    COrvTraceServer& operator=(const COrvTraceServer&) = delete;

    // The process's server with one reference added, or nullptr. Every
    // non-null result is matched by one Release.
    static COrvTraceServer* GetInstance();
    // Publishes server (nullptr withdraws the current one).
    static void SetInstance(COrvTraceServer* server);
    // Withdraws this server when it is the published one: from then on no
    // trace finds it, and what was posted before is still written.
    void Withdraw();
    // Builds the process-wide objects of the server lookup. Every trace calls
    // it on construction, so that they outlive even static traces.
    static void PrepareProcessObjects();
    // Every level bit up to the highest bit of mask, at most 0x3F.
    static unsigned CumulativeLevelMask(unsigned mask);

    // Reads "Trace.ini" from the program directory.
    void LoadOptions();
    // Reads the given option file; a missing file keeps every default.
    void LoadOptions(const std::string& path);
    void Release();

    void AddMessage(std::unique_ptr<COrvTraceMessage> message);

    // Gives trace its id and level mask, or refreshes the names of its record.
    void RegisterClient(COrvTrace& trace);
    void RemoveClient(int id);
    // Instance name, "/" and class name; empty for an unknown id.
    std::string GetClientName(int id);
    unsigned GetClientLevelMask(int id);
    // Recomputes the client's monitor mask from the added outputs.
    void UpdateMonitorMask(int id, bool fromMonitors);
    // The same for every client, when a monitor came or went.
    void UpdateAllMonitorMasks();
    int GetChangeCount() const { return m_iChangeCount.load(); }
    void GetClientList(std::list<ClientEntry>& list);

    // The user and the password in the scrambled form that monitors send.
    void GetLogin(std::string& user, std::string& password);
    // Keeps the password scrambled only.
    void SetLogin(const std::string& user, std::string password);

    void StartWorker();
    // Adds an output behind the file and the console; it gets every batch
    // and is asked for levels until RemoveSink. RemoveSink returns once no
    // thread uses the output any more, so that its owner may then delete it.
    void AddSink(COrvTraceSink& sink);
    void RemoveSink(COrvTraceSink& sink);

    unsigned GetLevelMask() const { return m_uLevelMask.load(); }
    bool IsConsoleOutput() const { return m_bConsoleOutput; }
    bool IsMonitorOn() const { return m_bMonitorOn; }
    bool IsSaveMessages() const { return m_bSaveMessages; }
    const std::string& GetMonitorAddress() const { return m_sMonitorAddress; }
    int GetMonitorPort() const { return m_iMonitorPort; }
    unsigned GetMaxConnections() const { return m_uMaxConnections; }
    unsigned GetReserveConnections() const { return m_uReserveConnections; }

protected:
    COrvTraceServer();
    // Withdraws the server, waits for outstanding references, then stops the
    // worker after it has written every queued message. A derived server
    // calls it first in its own destructor, while its outputs still exist.
    void Shutdown();

private:
    friend class COrvTraceServerWorker;

    // Takes the output, level and monitor values of a settings record.
    void ApplySettings(const COrvTraceServerSettings& settings);

    struct ClientRecord
    {
        std::string instanceName;
        std::string className;
        unsigned monitorMask;
        unsigned levelMask;
    };

    // Writes every queued message; the worker's only task.
    void WriteQueued();
    // Caller holds the queue mutex. Whether message is to be counted, not
    // queued.
    bool IsQueueFull(const COrvTraceMessage& message) const;
    // Hands the counts of messages that were not queued to the added outputs.
    void HandOnLeftOut(std::vector<COrvTraceLeftOut::Count>& leftOut);

    // An added output and the number of threads that are using it.
    struct SinkEntry
    {
        COrvTraceSink* sink;
        int users = 0;
    };
    class CSinkUse;
    bool HasSinks();
    // Calls use(sink) for every added output, outside every server lock.
    template <typename Use>
    void ForEachSink(Use use);
    unsigned RequestedLevels(int clientId, const std::string& className);

    static constexpr size_t kReserve = 500;

    // Read by the worker while the options may still be loading.
    std::atomic<bool> m_bConsoleOutput;
    std::atomic<bool> m_bMonitorOn;
    std::atomic<bool> m_bSaveMessages;
    std::unique_ptr<COrvTraceServerWorker> m_poWorker;
    std::atomic<int> m_iChangeCount{0};
    COrvMutex m_oQueueMutex;
    std::vector<std::unique_ptr<COrvTraceMessage>> m_oQueue;
    // The text the queue holds, and the messages it could not take.
    std::size_t m_uQueuedBytes = 0;
    COrvTraceLeftOut m_oLeftOut;
    std::atomic<unsigned> m_uLevelMask;
    int m_iNextClientId = 1;
    std::map<int, ClientRecord> m_oClients;
    COrvMutex m_oClientMutex;
    int m_iReferences = 0;
    std::string m_sMonitorAddress;
    int m_iMonitorPort;
    unsigned m_uMaxConnections;
    unsigned m_uReserveConnections;
    std::string m_sLoginUser;
    std::string m_sLoginPassword;
    std::unique_ptr<COrvTraceSink> m_poFileSink;
    std::unique_ptr<COrvTraceSink> m_poConsoleSink;
    // Guards the added outputs and their use counts.
    std::mutex m_oSinkMutex;
    std::condition_variable m_oSinkUnused;
    std::vector<std::shared_ptr<SinkEntry>> m_oSinks;
};
