#include "COrvTraceMonitorConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <list>
#include <sstream>

#include "COrvBaseApplication.h"
#include "COrvLock.h"
#include "COrvPassword.h"
#include "COrvThread.h"
#include "COrvTraceMessage.h"
#include "COrvTraceMonitorPacket.h"
#include "COrvTraceMonitorRequest.h"
#include "COrvTraceServer.h"
#include "COrvTraceServerContainer.h"
#include "OrvTraceIf.h"

// Nothing on the paths below traces per request or per line: a monitor that
// watched these lines would make each line it receives produce another.

namespace
{
// The login results: bit 0 the user name differs, bit 1 the password.
constexpr int kLoginAccepted = 0;
constexpr int kUserDiffers = 1;
constexpr int kPasswordDiffers = 2;
// The answer to a request that sets nothing.
constexpr int32_t kRefused = 1;
// Sender of the service's own lines to a monitor: no trace client has id 0.
constexpr int32_t kServiceSenderId = 0;
const char kServiceName[] = "COrvTraceMonitorConnection";
// Why the service ends a connection.
const char kBadFrame[] = "a frame with a wrong magic or over its size limit";
const char kThirdFailedLogin[] = "the third failed login";
const char kNoLogin[] = "no login within the deadline";
const char kLinesNotRead[] = "it does not read";
const char kRepliesNotRead[] = "replies not read";
const char kMissedAcknowledgements[] = "it missed its acknowledgements";

// "address:port" of the socket's peer, or "unknown".
std::string PeerOf(int socket)
{
    sockaddr_in oPeer{};
    socklen_t iLength = sizeof oPeer;
    char sAddress[INET_ADDRSTRLEN] = {};
    if (socket < 0 || getpeername(socket, reinterpret_cast<sockaddr*>(&oPeer), &iLength) != 0 ||
        oPeer.sin_family != AF_INET || inet_ntop(AF_INET, &oPeer.sin_addr, sAddress, sizeof sAddress) == nullptr)
    {
        return "unknown";
    }
    return std::string(sAddress) + ":" + std::to_string(ntohs(oPeer.sin_port));
}

// A peer that vanishes without a word is noticed by the keepalive probes.
void EnableKeepAlive(int socket)
{
    const int iOn = 1;
    const int iIdle = COrvTraceMonitorConnection::KeepAliveIdleS;
    const int iInterval = COrvTraceMonitorConnection::KeepAliveIntervalS;
    const int iCount = COrvTraceMonitorConnection::KeepAliveCount;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &iOn, sizeof iOn);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &iIdle, sizeof iIdle);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &iInterval, sizeof iInterval);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &iCount, sizeof iCount);
}
} // namespace

// Sends the queued lines of one monitor and watches its login deadline.
class COrvTraceMonitorConnection::CSender : public COrvThread
{
public:
    explicit CSender(COrvTraceMonitorConnection& connection) : m_roConnection(connection) {}
    ~CSender() override
    {
        m_bStop = true;
        m_roConnection.m_oWork.Signal();
        m_roConnection.m_oAcknowledged.Signal();
        Stop();
    }

protected:
    void Run() override
    {
        int iWaitMs = -1;
        while (!m_bStop)
        {
            m_roConnection.m_oWork.Wait(iWaitMs);
            while (!m_bStop && m_roConnection.SendNextLine(iWaitMs))
            {
            }
        }
    }

private:
    COrvTraceMonitorConnection& m_roConnection;
    std::atomic<bool> m_bStop{false};
};

COrvTraceMonitorConnection::COrvTraceMonitorConnection(COrvTraceServerContainer& pool, int id, COrvTraceServer& server,
                                                       std::chrono::milliseconds loginDeadline)
    : COrvTCPIPContainerConnection(pool, id), m_roServer(server), m_oLoginDeadline(loginDeadline),
      m_poSender(std::make_unique<CSender>(*this))
{
    m_oNameFilter["*"] = 0;
    m_poSender->Start();
}

COrvTraceMonitorConnection::~COrvTraceMonitorConnection()
{
    m_bClosing = true;
    m_oClosing.Signal();
    m_poSender.reset();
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
        EndConnection(kBadFrame);
    }
}

void COrvTraceMonitorConnection::HandleFrame(const char* frame, std::size_t length)
{
    // Logins sent ahead in one block get no more tries than logins sent apart,
    // and requests sent ahead of the connection's end are not served after it.
    if (m_iFailedLogins >= MaxFailedLogins || GetState() != TCPIP_STATE_CONNECTED)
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
    if (oRequest.refused)
    {
        Refuse(oRequest.command);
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

void COrvTraceMonitorConnection::Refuse(int32_t command)
{
    ReplyResult(command, kRefused);
}

void COrvTraceMonitorConnection::OnConnectionChanged(bool up, int socket)
{
    // The next client of this slot finds nothing of the previous one; the
    // pool then recomputes every trace client's monitor mask without it.
    if (up)
    {
        ResetSession();
        {
            COrvLock oLock(m_oQueueMutex);
            m_bConnected = true;
            m_pEndReason = nullptr;
            m_oLoginBy = Clock::now() + m_oLoginDeadline;
            m_oLastWarning = Clock::time_point{};
            m_sPeer = PeerOf(socket);
        }
        EnableKeepAlive(socket);
    }
    else
    {
        // Over before its login is forgotten: the sender, finding no login,
        // does not end it for a missed deadline. A line being sent is out
        // first: a send that timed out has shut the socket down, and its
        // reason is known once the send has returned.
        bool bWasConnected;
        const char* pReason;
        std::string sPeer;
        {
            COrvLock oLine(m_oLineMutex);
            COrvLock oLock(m_oQueueMutex);
            bWasConnected = std::exchange(m_bConnected, false);
            pReason = std::exchange(m_pEndReason, nullptr);
            sPeer = m_sPeer;
        }
        ResetSession();
        if (bWasConnected)
        {
            LogEnd(sPeer, pReason);
        }
    }
    // The sender learns of the new login deadline, or ends a wait.
    m_oWork.Signal();
    COrvTCPIPContainerConnection::OnConnectionChanged(up, socket);
}

void COrvTraceMonitorConnection::BeginClosing()
{
    m_bClosing = true;
    m_oClosing.Signal();
    COrvTCPIPContainerConnection::BeginClosing();
    // A line being sent fails on the ended connection; a wait for its
    // acknowledgement ends at once.
    StopSending();
}

void COrvTraceMonitorConnection::LogEnd(const std::string& peer, const char* reason)
{
    if (reason != nullptr)
    {
        TraceIf(GetGlobalTrace(), TRACE_WARNING,
                [&](std::ostream& o) { o << "Trace monitor " << peer << " disconnected: " << reason; });
    }
    else if (!IsPoolClosing())
    {
        TraceIf(GetGlobalTrace(), TRACE_INFO,
                [&](std::ostream& o) { o << "Trace monitor " << peer << " closed the connection"; });
    }
}

void COrvTraceMonitorConnection::ResetSession()
{
    {
        COrvLock oLock(m_oQueueMutex);
        m_bLoggedIn = false;
    }
    m_iFailedLogins = 0;
    m_oReader.Clear();
    EndMonitoring();
    m_iMissedAcknowledgements = 0;
}

void COrvTraceMonitorConnection::StopSending()
{
    {
        COrvLock oLine(m_oLineMutex);
        COrvLock oLock(m_oQueueMutex);
        m_bMonitoring = false;
        m_oQueue.clear();
        m_uQueuedBytes = 0;
        m_uLeftOut = 0;
    }
    m_oAcknowledged.Signal();
}

void COrvTraceMonitorConnection::EndMonitoring()
{
    StopSending();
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
    const bool bAccepted = iResult == kLoginAccepted;
    bool bWasLoggedIn;
    {
        COrvLock oLock(m_oQueueMutex);
        bWasLoggedIn = m_bLoggedIn.exchange(bAccepted);
        if (bWasLoggedIn && !bAccepted)
        {
            // As long to log in again as a new client has, however long
            // this one was connected.
            m_oLoginBy = Clock::now() + m_oLoginDeadline;
        }
    }
    if (!bAccepted)
    {
        if (bWasLoggedIn)
        {
            // Whoever sends a wrong login gets nothing more of the last one.
            EndMonitoring();
            m_roServer.UpdateAllMonitorMasks();
            m_oWork.Signal();
        }
        WarnFailedLogin(iResult);
        // Slows down guessing: one connection tries at most twice a second.
        if (!m_bClosing)
        {
            m_oClosing.Wait(FailedLoginDelayMs);
        }
    }
    ReplyResult(MONITOR_LOGIN, iResult);
    if (!bAccepted && ++m_iFailedLogins >= MaxFailedLogins)
    {
        EndConnection(kThirdFailedLogin);
    }
}

void COrvTraceMonitorConnection::EndConnection(const char* reason)
{
    // Under the lock, so that the session dropped is the one the reason is for.
    COrvLock oLock(m_oQueueMutex);
    if (m_bConnected && m_pEndReason == nullptr)
    {
        m_pEndReason = reason;
        DropConnection();
    }
}

void COrvTraceMonitorConnection::WarnFailedLogin(int result)
{
    std::string sPeer;
    {
        COrvLock oLock(m_oQueueMutex);
        const Clock::time_point oNow = Clock::now();
        if (oNow - m_oLastWarning < std::chrono::milliseconds(FailedLoginWarningMs))
        {
            return;
        }
        m_oLastWarning = oNow;
        sPeer = m_sPeer;
    }
    TraceIf(GetGlobalTrace(), TRACE_WARNING,
            [&](std::ostream& o) { o << "Trace monitor login from " << sPeer << " failed: RC=" << result; });
}

// The switch comes before the answer: a monitor that has its answer gets every line
// traced after it, and none after the answer to its stop.
void COrvTraceMonitorConnection::Start()
{
    m_bMonitoring = true;
    Reply(COrvTraceMonitorPacket(MonitorReply(MONITOR_START)));
}

void COrvTraceMonitorConnection::Stop()
{
    StopSending();
    Reply(COrvTraceMonitorPacket(MonitorReply(MONITOR_STOP)));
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
    bool bRefused = false;
    {
        COrvLock oLock(m_oMutex);
        std::size_t iNew = 0;
        for (const auto& [iId, uMask] : pairs)
        {
            iNew += m_oIdFilter.count(iId) == 0 ? 1 : 0;
        }
        // A request that would grow the table past its bound is refused whole.
        bRefused = m_oIdFilter.size() + iNew > COrvTraceMonitorRequest::MaxFilterEntries;
        for (const auto& [iId, uMask] : pairs)
        {
            if (!bRefused)
            {
                m_oIdFilter[iId] = COrvTraceServer::CumulativeLevelMask(uMask);
            }
        }
    }
    if (bRefused)
    {
        Refuse(MONITOR_SET_ID_FILTERS);
        return;
    }
    for (const auto& [iId, uMask] : pairs)
    {
        m_roServer.UpdateMonitorMask(iId, true);
    }
    ReplyResult(MONITOR_SET_ID_FILTERS, pairs.empty() ? kRefused : 0);
}

void COrvTraceMonitorConnection::SetNameFilter(const std::string& className, unsigned mask)
{
    bool bStored = false;
    {
        COrvLock oLock(m_oMutex);
        // The built-in "*" takes no place of the monitor's own.
        const std::size_t uOwn = m_oNameFilter.size() - m_oNameFilter.count("*");
        if (m_oNameFilter.count(className) != 0 || uOwn < COrvTraceMonitorRequest::MaxFilterEntries)
        {
            m_oNameFilter[className] = mask;
            bStored = true;
        }
    }
    ReplyResult(MONITOR_SET_NAME_FILTER, bStored ? 0 : kRefused);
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
    if (Send(sBytes.data(), static_cast<int>(sBytes.size()), SendTimeoutMs) == TCPIP_RESULT_TIMEOUT)
    {
        // Its answers would be lost, or cut off inside a frame.
        EndConnection(kRepliesNotRead);
    }
}

void COrvTraceMonitorConnection::ReplyResult(int32_t command, int32_t result)
{
    COrvTraceMonitorPacket oReply(MonitorReply(command));
    oReply.AppendInt(result);
    Reply(oReply);
}

bool COrvTraceMonitorConnection::Wants(int level, int senderId, const std::string& className)
{
    if (!IsMonitoring())
    {
        return false;
    }
    COrvLock oLock(m_oMutex);
    return (static_cast<unsigned>(level) & (IdFilterMaskLocked(senderId) | NameFilterMaskLocked(className))) != 0;
}

void COrvTraceMonitorConnection::Enqueue(std::vector<QueuedLine>& lines)
{
    if (lines.empty())
    {
        return;
    }
    {
        COrvLock oLock(m_oQueueMutex);
        if (!m_bConnected || !IsMonitoring())
        {
            return;
        }
        // A monitor that cannot keep up loses its oldest lines, not its
        // connection, and hears how many once it has caught up. The newest
        // line stays, whatever its size.
        const Clock::time_point oNow = Clock::now();
        for (QueuedLine& roLine : lines)
        {
            m_uQueuedBytes += roLine.frame->size();
            m_oQueue.push_back(std::move(roLine));
            while (m_oQueue.size() > 1 && (m_oQueue.size() > MaxQueuedLines || m_uQueuedBytes > MaxQueuedBytes ||
                                           IsStale(m_oQueue.front(), oNow)))
            {
                LeaveOutOldest();
            }
        }
    }
    m_oWork.Signal();
}

void COrvTraceMonitorConnection::LeaveOut(std::size_t count)
{
    {
        COrvLock oLock(m_oQueueMutex);
        if (!m_bConnected || !IsMonitoring())
        {
            return;
        }
        m_uLeftOut += count;
    }
    m_oWork.Signal();
}

void COrvTraceMonitorConnection::LeaveOutOldest()
{
    m_uQueuedBytes -= m_oQueue.front().frame->size();
    m_oQueue.pop_front();
    ++m_uLeftOut;
}

bool COrvTraceMonitorConnection::IsStale(const QueuedLine& line, Clock::time_point now)
{
    return now - line.taken > std::chrono::milliseconds(MaxLineAgeMs);
}

bool COrvTraceMonitorConnection::SendNextLine(int& waitMs)
{
    TCPIPResult eSent;
    {
        // A stop waits for this line, or finds it still queued; the end of
        // the connection waits for its reason.
        COrvLock oSending(m_oLineMutex);
        QueuedLine oLine;
        if (!TakeLine(oLine, waitMs))
        {
            return false;
        }
        // An acknowledgement left from an earlier line does not count for this one.
        m_oAcknowledged.Reset();
        eSent = Send(oLine.frame->data(), static_cast<int>(oLine.frame->size()), SendTimeoutMs);
        if (eSent == TCPIP_RESULT_TIMEOUT)
        {
            // A monitor that does not read must not hold its slot.
            EndConnection(kLinesNotRead);
            return true;
        }
    }
    if (eSent != TCPIP_RESULT_OK || !IsMonitoring())
    {
        return true;
    }
    if (!m_oAcknowledged.Wait(AcknowledgeWaitMs) && IsMonitoring() &&
        ++m_iMissedAcknowledgements >= MaxMissedAcknowledgements)
    {
        EndConnection(kMissedAcknowledgements);
    }
    return true;
}

bool COrvTraceMonitorConnection::TakeLine(QueuedLine& line, int& waitMs)
{
    waitMs = -1;
    std::size_t uLeftOut;
    {
        COrvLock oLock(m_oQueueMutex);
        if (!m_bConnected || m_pEndReason != nullptr)
        {
            return false;
        }
        if (!m_bLoggedIn)
        {
            const auto oLeft = m_oLoginBy - Clock::now();
            if (oLeft > Clock::duration::zero())
            {
                waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(oLeft).count());
            }
            else
            {
                // A peer that never logs in holds no slot.
                EndConnection(kNoLogin);
            }
            return false;
        }
        // A line that has waited too long is no news any more.
        const Clock::time_point oNow = Clock::now();
        while (!m_oQueue.empty() && IsStale(m_oQueue.front(), oNow))
        {
            LeaveOutOldest();
        }
        if (!m_oQueue.empty())
        {
            line = std::move(m_oQueue.front());
            m_oQueue.pop_front();
            m_uQueuedBytes -= line.frame->size();
            return true;
        }
        uLeftOut = std::exchange(m_uLeftOut, 0);
    }
    if (uLeftOut == 0)
    {
        return false;
    }
    line = {std::make_shared<const std::string>(LeftOutNotice(uLeftOut)), Clock::now()};
    return true;
}

std::string COrvTraceMonitorConnection::TraceLineFrame(const COrvTraceMessage& message, const std::string& className)
{
    std::string sLine;
    COrvTraceMonitorPacket oPacket(MONITOR_TRACE_LINE);
    oPacket.AppendInt(message.GetSenderId());
    oPacket.AppendInt(message.GetLevel());
    oPacket.AppendString(message.Format(sLine, className, ' '));
    return oPacket.Serialize();
}

std::string COrvTraceMonitorConnection::LeftOutNotice(std::size_t count)
{
    const std::string sText = std::to_string(count) + " lines were left out for this monitor: it could not keep up";
    return TraceLineFrame(COrvTraceMessage(TRACE_WARNING, kServiceSenderId, sText.c_str()), kServiceName);
}

unsigned COrvTraceMonitorConnection::GetIdFilterMask(int clientId)
{
    COrvLock oLock(m_oMutex);
    return IdFilterMaskLocked(clientId);
}

unsigned COrvTraceMonitorConnection::GetNameFilterMask(const std::string& className)
{
    COrvLock oLock(m_oMutex);
    return NameFilterMaskLocked(className);
}

unsigned COrvTraceMonitorConnection::IdFilterMaskLocked(int clientId) const
{
    const auto it = m_oIdFilter.find(clientId);
    return it != m_oIdFilter.end() ? it->second : 0;
}

unsigned COrvTraceMonitorConnection::NameFilterMaskLocked(const std::string& className) const
{
    auto it = m_oNameFilter.find(className);
    if (it == m_oNameFilter.end())
    {
        it = m_oNameFilter.find("*");
    }
    return it != m_oNameFilter.end() ? it->second : 0;
}
