/*
 * Ties an application's lifetime to the process trace server and runs its fixed start-up sequence.
 * The constructor starts a file trace server, unless one is already registered, and records the
 * first live application in an atomic pointer. End stops the monitor and then the server, once,
 * whether the destructor calls it or the program does. Execute runs InitCommandLine,
 * ParseCommandLine, InitInstance, Run and ExitInstance in that order. m_oMutex guards the server
 * and monitor pointers while they are created or released.
 */
#include "COrvBaseApplication.h"

#include <atomic>

#include "COrvApplicationCommandLineContext.h"
#include "COrvFileTraceServer.h"
#include "COrvLock.h"
#include "COrvTraceServerContainer.h"
#include "OrvPaths.h"
#include "OrvStandardError.h"
#include "OrvTraceIf.h"

namespace
{

std::atomic<COrvBaseApplication*> s_pCurrentApplication{nullptr};

} // namespace

COrvBaseApplication* GetCurrentApplication()
{
    return s_pCurrentApplication.load();
}

COrvBaseApplication::COrvBaseApplication(const char* iniFile, const char* appName, const char* logExtension)
    : m_oVersion(appName, 0, 0, 0), m_sLogExtension(logExtension ? logExtension : ".log")
{
    // Before the trace server, which may warn about its options or its log.
    if (!GetName().empty())
        SetProgramName(GetName());
    StartTraceServer();
    COrvBaseApplication* none = nullptr;
    // The exchange succeeds only while no application is registered, so a second application
    // leaves the first one's entry alone.
    s_pCurrentApplication.compare_exchange_strong(none, this);
    m_oStartTime = COrvLocalTime::GetLocalNow();
    if (iniFile != nullptr)
        m_sIniFile = iniFile;
}

COrvBaseApplication::~COrvBaseApplication()
{
    // End is a no-op when the program already called it, so the end trace is written only once.
    End();
    // A second application must not clear the first one's registration.
    COrvBaseApplication* self = this;
    s_pCurrentApplication.compare_exchange_strong(self, nullptr);
}

void COrvBaseApplication::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    TraceIf(m_oTrace, TRACE_INFO, [&](std::ostream& text) { text << "Anwendung " << GetName() << " wird beendet."; });
    StopTraceServer();
}

void COrvBaseApplication::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
}

int COrvBaseApplication::InitInstance()
{
    return 1;
}

int COrvBaseApplication::ExitInstance()
{
    return 1;
}

void COrvBaseApplication::Exchange(COrvExchangeContext&) {}

void COrvBaseApplication::ParseCommandLine()
{
    COrvApplicationCommandLineContext context(*this, m_oOptions);
    // The context's constructor already ran the declaration pass; this second call to Exchange is
    // the reading pass over the remaining arguments.
    Exchange(context);
}

void COrvBaseApplication::StartTraceServer()
{
    // Stopping first lets a second call replace this application's own server instead of leaking
    // it.
    StopTraceServer();
    // When another server is already registered, m_poTraceServer stays null, so StopTraceServer
    // and End leave that server alone.
    if (COrvTraceServer* running = COrvTraceServer::GetInstance())
    {
        running->Release();
        return;
    }
    COrvTraceServer* server = nullptr;
    {
        COrvLock lock(m_oMutex);
        auto fileServer = std::make_unique<COrvFileTraceServer>(GetProgramDirectory().c_str(), m_sLogExtension.c_str());
        fileServer->LoadOptions();
        m_poTraceServer = std::move(fileServer);
        server = m_poTraceServer.get();
    }
    COrvTraceServer::SetInstance(server);
    // Called after the lock's scope has ended, since StartMonitor takes m_oMutex itself.
    StartMonitor();
    TraceIf(m_oTrace, TRACE_DEBUG,
            [](std::ostream& text) { text << "Trace-Server wurde gestartet" << ORV_TRACE_LOCATION; });
}

void COrvBaseApplication::StartMonitor()
{
    COrvLock lock(m_oMutex);
    // At most one monitor is started, and only for a server this application created.
    if (m_poTraceServer && !m_poMonitor)
        m_poMonitor = COrvTraceServerContainer::StartMonitor(*m_poTraceServer);
}

void COrvBaseApplication::StopTraceServer()
{
    COrvLock lock(m_oMutex);
    if (!m_poTraceServer)
        return;
    TraceIf(m_oTrace, TRACE_DEBUG,
            [](std::ostream& text) { text << "Trace-Server wird beendet" << ORV_TRACE_LOCATION; });
    // Nothing is traced after this line: the monitor service ends in
    // silence, and before the server, which its connections call.
    m_poTraceServer->Withdraw();
    m_poMonitor.reset();
    // The server's destructor waits until no trace holds a reference.
    m_poTraceServer.reset();
}

void COrvBaseApplication::InitCommandLine(int argc, char** argv)
{
    m_sCommandLine.clear();
    // Each argument is followed by a space, so "a" and "b" give "a b "; a null argv or a null
    // entry ends the loop.
    for (int i = 1; argv != nullptr && i < argc && argv[i] != nullptr; ++i)
        m_sCommandLine += std::string(argv[i]) + " ";
    m_oOptions.SetArguments(argc, argv);

    // argc 0 leaves argv[0] null: there is no program path to derive from.
    if (argv != nullptr && argc > 0 && argv[0] != nullptr)
    {
        std::string drive, directory, name;
        SplitPath(argv[0], &drive, &directory, &name, nullptr);
        if (GetName().empty())
            SetApplicationName(name.c_str());
        if (m_sIniFile.empty())
            m_sIniFile = drive + directory + GetName() + ".ini";
    }
    TraceIf(m_oTrace, TRACE_DEBUG,
            [&](std::ostream& text)
            { text << GetName() << " Kommandozeilenargumente: " << m_sCommandLine << ORV_TRACE_LOCATION; });
}

int COrvBaseApplication::Execute(int argc, char** argv)
{
    InitCommandLine(argc, argv);
    ParseCommandLine();
    const int initResult = InitInstance();
    TraceIf(m_oTrace, TRACE_INFO, [&](std::ostream& text) { text << "Anwendung " << GetName() << " wird gestartet."; });
    // ExitInstance runs whether or not Run did, and its result is what Execute returns.
    if (initResult == 1)
        Run();
    return ExitInstance();
}
