#include "COrvTraceMonitorConnection.h"

#include <list>
#include <sstream>

#include "COrvBaseApplication.h"
#include "COrvLock.h"
#include "COrvPassword.h"
#include "COrvTraceMessage.h"
#include "COrvTraceMonitorPacket.h"
#include "COrvTraceMonitorRequest.h"
#include "COrvTraceServer.h"
#include "COrvTraceServerContainer.h"

// Nothing on the paths below traces per request or per line: a monitor that
// watched these lines would make each line it receives produce another.

namespace
{
// The login results: bit 0 the user name differs, bit 1 the password.
constexpr int kLoginAccepted = 0;
constexpr int kUserDiffers = 1;
constexpr int kPasswordDiffers = 2;
} // namespace

COrvTraceMonitorConnection::COrvTraceMonitorConnection(COrvTraceServerContainer& pool, int id, COrvTraceServer& server)
    : COrvTCPIPContainerConnection(pool, id), m_roServer(server)
{
    m_oNameFilter["*"] = 0;
}

COrvTraceMonitorConnection::~COrvTraceMonitorConnection()
{
    StopConnection();
}

void COrvTraceMonitorConnection::OnReceive(const char* data, int length)
{
    if (length <= 0)
    {
        return;
    }
    if (!m_oReader.Feed(data, static_cast<std::size_t>(length),
                        [this](const char* frame, std::size_t size) { HandleFrame(frame, size); }))
    {
        DropConnection();
    }
}

void COrvTraceMonitorConnection::HandleFrame(const char* frame, std::size_t length)
{
    // Logins sent ahead in one block get no more tries than logins sent apart.
    if (m_iFailedLogins >= MaxFailedLogins)
    {
        return;
    }
    COrvTraceMonitorPacket oPacket(frame, length);
    COrvTraceMonitorRequest oRequest;
    if (!COrvTraceMonitorRequest::Decode(oPacket, oRequest))
    {
        return;
    }
    // Before a successful login only a login is served.
    if (!m_bLoggedIn && oRequest.command != MONITOR_LOGIN)
    {
        return;
    }
    Dispatch(oRequest);
}

void COrvTraceMonitorConnection::Dispatch(const COrvTraceMonitorRequest& request)
{
    switch (request.command)
    {
    case MONITOR_LOGIN:
        Login(request.user, request.password);
        break;
    case MONITOR_START:
        Start();
        break;
    case MONITOR_STOP:
        Stop();
        break;
    case MONITOR_APPLICATION_INFO:
        SendApplicationInfo();
        break;
    case MONITOR_SET_ID_FILTERS:
        SetIdFilters(request.idFilters);
        break;
    case MONITOR_CLIENT_LIST:
        SendClientList();
        break;
    case MONITOR_SET_NAME_FILTER:
        SetNameFilter(request.className, request.mask);
        break;
    case MONITOR_CLIENT_NAME:
        SendClientName(request.clientId);
        break;
    case MonitorReply(MONITOR_TRACE_LINE):
        OnAcknowledge(0);
        break;
    default:
        break;
    }
}

void COrvTraceMonitorConnection::OnConnectionChanged(bool up, int socket)
{
    // The next client of this slot finds nothing of the previous one; the
    // pool then recomputes every trace client's monitor mask without it.
    ResetSession();
    if (!up)
    {
        m_oAcknowledged.Signal();
    }
    COrvTCPIPContainerConnection::OnConnectionChanged(up, socket);
}

void COrvTraceMonitorConnection::ResetSession()
{
    m_bMonitoring = false;
    m_bLoggedIn = false;
    m_iFailedLogins = 0;
    m_iMissedAcknowledgements = 0;
    m_oReader.Clear();
    COrvLock oLock(m_oMutex);
    m_oIdFilter.clear();
    m_oNameFilter.clear();
    m_oNameFilter["*"] = 0;
}

void COrvTraceMonitorConnection::OnAcknowledge(int)
{
    m_oAcknowledged.Signal();
}

void COrvTraceMonitorConnection::Login(const std::string& user, const std::string& password)
{
    std::string sUser;
    std::string sKept;
    m_roServer.GetLogin(sUser, sKept);
    // The monitor sends the password scrambled, as the server keeps it.
    std::string sReceived = password;
    COrvPassword oReceived(0);
    oReceived.Set(sReceived);
    COrvPassword oKept(0);
    oKept.Set(sKept);
    const int iResult = (user == sUser ? 0 : kUserDiffers) | (oReceived == oKept ? 0 : kPasswordDiffers);
    m_bLoggedIn = iResult == kLoginAccepted;
    COrvTraceMonitorPacket oReply(MonitorReply(MONITOR_LOGIN));
    oReply.AppendInt(iResult);
    Reply(oReply);
    if (iResult != kLoginAccepted && ++m_iFailedLogins >= MaxFailedLogins)
    {
        DropConnection();
    }
}

void COrvTraceMonitorConnection::Start()
{
    Reply(COrvTraceMonitorPacket(MonitorReply(MONITOR_START)));
    m_bMonitoring = true;
}

void COrvTraceMonitorConnection::Stop()
{
    Reply(COrvTraceMonitorPacket(MonitorReply(MONITOR_STOP)));
    m_bMonitoring = false;
}

void COrvTraceMonitorConnection::SendApplicationInfo()
{
    std::string sInfo = "unknown Application";
    if (COrvBaseApplication* poApplication = GetCurrentApplication())
    {
        std::ostringstream oText;
        oText << poApplication->GetName() << " started at ";
        poApplication->GetStartTime().Write(oText);
        sInfo = oText.str();
    }
    COrvTraceMonitorPacket oReply(MonitorReply(MONITOR_APPLICATION_INFO));
    oReply.AppendString(sInfo);
    Reply(oReply);
}

void COrvTraceMonitorConnection::SetIdFilters(const std::vector<std::pair<int32_t, unsigned>>& pairs)
{
    {
        COrvLock oLock(m_oMutex);
        std::size_t iNew = 0;
        for (const auto& [iId, uMask] : pairs)
        {
            iNew += m_oIdFilter.count(iId) == 0 ? 1 : 0;
        }
        // A request that would grow the table past its bound is refused whole.
        if (m_oIdFilter.size() + iNew > COrvTraceMonitorRequest::MaxFilterEntries)
        {
            return;
        }
        for (const auto& [iId, uMask] : pairs)
        {
            m_oIdFilter[iId] = COrvTraceServer::CumulativeLevelMask(uMask);
        }
    }
    for (const auto& [iId, uMask] : pairs)
    {
        m_roServer.UpdateMonitorMask(iId, true);
    }
    COrvTraceMonitorPacket oReply(MonitorReply(MONITOR_SET_ID_FILTERS));
    oReply.AppendInt(pairs.empty() ? 1 : 0);
    Reply(oReply);
}

void COrvTraceMonitorConnection::SetNameFilter(const std::string& className, unsigned mask)
{
    {
        COrvLock oLock(m_oMutex);
        if (m_oNameFilter.count(className) == 0 && m_oNameFilter.size() >= COrvTraceMonitorRequest::MaxFilterEntries)
        {
            return;
        }
        m_oNameFilter[className] = mask;
    }
    COrvTraceMonitorPacket oReply(MonitorReply(MONITOR_SET_NAME_FILTER));
    oReply.AppendInt(0);
    Reply(oReply);
}

void COrvTraceMonitorConnection::SendClientList()
{
    std::list<COrvTraceServer::ClientEntry> oClients;
    m_roServer.GetClientList(oClients);
    COrvTraceMonitorPacket oReply(MonitorReply(MONITOR_CLIENT_LIST));
    oReply.AppendInt(static_cast<int32_t>(oClients.size()));
    for (const COrvTraceServer::ClientEntry& roClient : oClients)
    {
        oReply.AppendInt(roClient.id);
        oReply.AppendString(roClient.name);
    }
    Reply(oReply);
}

void COrvTraceMonitorConnection::SendClientName(int clientId)
{
    COrvTraceMonitorPacket oReply(MonitorReply(MONITOR_CLIENT_NAME));
    oReply.AppendInt(clientId);
    oReply.AppendString(m_roServer.GetClientName(clientId));
    Reply(oReply);
}

void COrvTraceMonitorConnection::Reply(const COrvTraceMonitorPacket& packet)
{
    const std::string sBytes = packet.Serialize();
    Send(sBytes.data(), static_cast<int>(sBytes.size()), SendTimeoutMs);
}

void COrvTraceMonitorConnection::SendTrace(const COrvTraceMessage& message, const std::string& className,
                                           bool waitForAcknowledgement)
{
    if (!IsMonitoring())
    {
        return;
    }
    const unsigned uLevel = static_cast<unsigned>(message.GetLevel());
    if ((uLevel & (GetIdFilterMask(message.GetSenderId()) | GetNameFilterMask(className))) == 0)
    {
        return;
    }
    COrvTraceMonitorPacket oLine(MONITOR_TRACE_LINE);
    oLine.AppendInt(message.GetSenderId());
    oLine.AppendInt(message.GetLevel());
    std::string sText;
    oLine.AppendString(message.Format(sText, className, ' '));
    const std::string sBytes = oLine.Serialize();
    // An acknowledgement left from an earlier line does not count for this one.
    m_oAcknowledged.Reset();
    const TCPIPResult eSent =
        Send(sBytes.data(), static_cast<int>(sBytes.size()), waitForAcknowledgement ? SendTimeoutMs : 0);
    if (eSent == TCPIP_RESULT_TIMEOUT)
    {
        // A monitor that does not read must not hold up the program.
        DropConnection();
        return;
    }
    if (eSent != TCPIP_RESULT_OK || !waitForAcknowledgement)
    {
        return;
    }
    if (!m_oAcknowledged.Wait(AcknowledgeWaitMs) && ++m_iMissedAcknowledgements >= MaxMissedAcknowledgements)
    {
        DropConnection();
    }
}

unsigned COrvTraceMonitorConnection::GetIdFilterMask(int clientId)
{
    COrvLock oLock(m_oMutex);
    const auto it = m_oIdFilter.find(clientId);
    return it != m_oIdFilter.end() ? it->second : 0;
}

unsigned COrvTraceMonitorConnection::GetNameFilterMask(const std::string& className)
{
    COrvLock oLock(m_oMutex);
    auto it = m_oNameFilter.find(className);
    if (it == m_oNameFilter.end())
    {
        it = m_oNameFilter.find("*");
    }
    return it != m_oNameFilter.end() ? it->second : 0;
}
