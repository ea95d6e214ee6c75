/*
 * Reads the trace server's settings from an ini file and hands them to the server. DoExchange only
 * reads: it folds the Debug depth and the Error, Info and Warning switches into one level mask,
 * and it replaces an out-of-range monitor port with the default. LoadOptions builds the options
 * object on a path, runs the exchange, applies the settings, and then sets the login from the
 * defaults.
 */
#include "COrvTraceServerOptions.h"

#include "COrvTraceServer.h"
#include "OrvPaths.h"

namespace
{
const char kTraceSection[] = "Trace";
const char kMonitorSection[] = "Monitor";
} // namespace

COrvTraceServerOptions::COrvTraceServerOptions(const std::string& path)
    : COrvOptionExchange(path.c_str(), locationAsGiven)
{
}

void COrvTraceServerOptions::DoExchange(COrvExchangeContext& context)
{
    // Nothing is ever written back to the file: on a save the exchange does nothing.
    if (context.IsSaving())
    {
        return;
    }
    const COrvTraceServerSettings oDefaults;
    int iDebugDepth = 0;
    bool bError = false;
    bool bInfo = false;
    bool bWarning = false;
    ExchangeValue(context, kTraceSection, "Debug", iDebugDepth, 0);
    ExchangeValue(context, kTraceSection, "Error", bError, false);
    ExchangeValue(context, kTraceSection, "Info", bInfo, false);
    ExchangeValue(context, kTraceSection, "Warning", bWarning, false);

    unsigned uMask = 0;
    if (iDebugDepth >= 1 && iDebugDepth <= 3)
    {
        // Depths 1 to 3 set one debug bit each, shifted by one less than the depth; for example,
        // Debug=2 sets TRACE_DEBUG << 1. Any other depth adds no debug bit.
        uMask |= static_cast<unsigned>(TRACE_DEBUG) << (iDebugDepth - 1);
    }
    uMask |= (bInfo ? TRACE_INFO : 0) | (bError ? TRACE_ERROR : 0) | (bWarning ? TRACE_WARNING : 0);
    // When every level key is missing or off, the mask is 0, and the default mask is used instead
    // of silencing all levels.
    m_oSettings.levelMask = uMask != 0 ? uMask : oDefaults.levelMask;

    ExchangeValue(context, kTraceSection, "ConsoleOutput", m_oSettings.consoleOutput, oDefaults.consoleOutput);
    ExchangeValue(context, kTraceSection, "MonitorOn", m_oSettings.monitorOn, oDefaults.monitorOn);
    ExchangeValue(context, kTraceSection, "SaveMsg", m_oSettings.saveMessages, oDefaults.saveMessages);
    ExchangeValue(context, kMonitorSection, "IPAddress", m_oSettings.monitorAddress, oDefaults.monitorAddress);
    ExchangeValue(context, kMonitorSection, "Port", m_oSettings.monitorPort, oDefaults.monitorPort);
    // The port is handed on as 16 bits: anything else would listen on a
    // truncated port.
    if (m_oSettings.monitorPort < 1 || m_oSettings.monitorPort > 65535)
    {
        WarnOwnFile(GetFileName(), "[Monitor] Port " + std::to_string(m_oSettings.monitorPort) +
                                       " is outside 1 to 65535; the trace monitor service uses port " +
                                       std::to_string(oDefaults.monitorPort));
        m_oSettings.monitorPort = oDefaults.monitorPort;
    }
    ExchangeValue(context, kMonitorSection, "MaxConnections", m_oSettings.maxConnections, oDefaults.maxConnections);
    ExchangeValue(context, kMonitorSection, "ReserveConnections", m_oSettings.reserveConnections,
                  oDefaults.reserveConnections);
}

void COrvTraceServer::LoadOptions()
{
    LoadOptions(GetProgramDirectory() + "Trace.ini");
}

void COrvTraceServer::LoadOptions(const std::string& path)
{
    COrvTraceServerOptions oOptions(path);
    oOptions.Exchange(0);
    ApplySettings(oOptions.GetSettings());
    const COrvTraceServerSettings oDefaults;
    // The login comes from the defaults after every load; the file gives no way to set it.
    SetLogin(oDefaults.loginUser, oDefaults.loginPassword);
}
