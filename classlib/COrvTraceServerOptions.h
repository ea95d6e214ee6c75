#pragma once

#include <string>

#include "COrvOptionExchange.h"
#include "COrvTrace.h"

// The trace server's settings with their defaults.
struct COrvTraceServerSettings
{
    static constexpr int kDefaultMonitorPort = 15000;

    unsigned levelMask = TRACE_ERROR;
    bool consoleOutput = false;
    // Loopback only: the login is a fixed, well-known one, so remote
    // monitors are let in only where "IPAddress" asks for it.
    std::string monitorAddress = "127.0.0.1";
    int monitorPort = kDefaultMonitorPort;
    unsigned maxConnections = 0;
    unsigned reserveConnections = 0;
    std::string loginUser = "quillmark";
    std::string loginPassword = "quillmark";
    bool monitorOn = false;
    bool saveMessages = false;
};

// "Trace.ini": read once by the trace server, never written. Keys that are
// missing or cannot be read keep their defaults.
class COrvTraceServerOptions : public COrvOptionExchange
{
public:
    explicit COrvTraceServerOptions(const std::string& path);

    const COrvTraceServerSettings& GetSettings() const { return m_oSettings; }

protected:
    void DoExchange(COrvExchangeContext& context) override;

private:
    COrvTraceServerSettings m_oSettings;
};
