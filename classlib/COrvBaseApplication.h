#pragma once

#include <memory>
#include <string>

#include "COrvCommandLineOptions.h"
#include "COrvComponentVersion.h"
#include "COrvLocalTime.h"
#include "COrvMutex.h"
#include "COrvTrace.h"

class COrvExchangeContext;
class COrvTraceServer;
class COrvTraceServerContainer;

// Base of an application: owns the process trace server for the program's
// lifetime (unless one was already running), parses the command line through
// Exchange and runs the fixed sequence of Execute.
class COrvBaseApplication
{
public:
    // Any argument may be null: the ini name then comes from the program
    // path, the name from the program's file name, the extension is ".log".
    explicit COrvBaseApplication(const char* iniFile = nullptr, const char* appName = nullptr,
                                 const char* logExtension = nullptr);

    // Instance name of the application's trace.
    virtual void SetName(const char* name);
    virtual ~COrvBaseApplication();

    COrvBaseApplication(const COrvBaseApplication&) = delete;
    COrvBaseApplication& operator=(const COrvBaseApplication&) = delete;

    // Declares and reads the application's command-line options.
    virtual void Exchange(COrvExchangeContext& context);
    virtual void ParseCommandLine();

    // Command line, ParseCommandLine, InitInstance, the start trace, Run
    // (only when InitInstance returned 1); returns ExitInstance.
    int Execute(int argc, char** argv);
    void InitCommandLine(int argc, char** argv);
    void StartTraceServer();
    // Starts the monitor service of the application's trace server when its
    // options ask for it.
    void StartMonitor();
    void StopTraceServer();
    // What the destructor does first, for a program that has to end without returning to
    // main: the end trace, then the trace server stops. Once only.
    void End();

    COrvComponentVersion& GetComponentVersion() { return m_oVersion; }
    std::string GetName() const { return m_oVersion.GetName(); }
    void SetApplicationName(const char* name) { m_oVersion.SetName(name); }
    COrvLocalTime& GetStartTime() { return m_oStartTime; }
    std::string GetCommandLine() const { return m_sCommandLine; }
    std::string GetIniFileName() const { return m_sIniFile; }
    COrvCommandLineOptions& GetOptions() { return m_oOptions; }

protected:
    virtual int InitInstance();
    virtual int ExitInstance();
    // The application's main step.
    virtual int Run() = 0;

private:
    COrvTrace m_oTrace{"COrvBaseApplication"};
    std::string m_sIniFile;
    COrvComponentVersion m_oVersion;
    COrvLocalTime m_oStartTime;
    COrvCommandLineOptions m_oOptions;
    std::string m_sCommandLine;
    COrvMutex m_oMutex;
    // Non-null only when this application created the process's server.
    std::unique_ptr<COrvTraceServer> m_poTraceServer;
    // An output of m_poTraceServer: goes before it.
    std::unique_ptr<COrvTraceServerContainer> m_poMonitor;
    std::string m_sLogExtension;
    bool m_bEnded = false;
};

// The first application constructed and still alive, or null.
COrvBaseApplication* GetCurrentApplication();
