/*
 * The connect thread of a COrvTCPIPBase. SetParams resolves the target and prepares either a fresh
 * active socket or a reference to a listening socket in COrvServerSocketTable. Run waits for
 * m_oStartConnecting, runs one attempt under the owner's attempt mutex, reports the outcome
 * through OnConnectionChanged and then wakes the read thread. Active attempts poll a non-blocking
 * connect in slices so that a give-up is seen; passive attempts take turns at the table's accept
 * mutex and accept one TCP client, or use the shared socket itself for UDP. CommitConnection
 * decides whether a finished attempt counts, since a cancel may have come while it ran.
 */
#include "COrvTCPIPConnectThread.h"

#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>

#include "COrvServerSocketTable.h"
#include "COrvTCPIPReadThread.h"
#include "COrvDescriptor.h"
#include "OrvSockets.h"
#include "OrvTraceIf.h"

using OrvSockets::Hex;

namespace
{
// What CompleteConnect returns when the attempt was given up while waiting;
// error numbers are positive.
constexpr int kGaveUp = -1;
} // namespace

COrvTCPIPBase::CConnectThread::~CConnectThread()
{
    // Set before the signal, so that Run, once woken, returns instead of starting an attempt.
    m_bStop = true;
    m_oStartConnecting.Signal();
    Stop();
    // The listening-socket reference is given back only after the thread has been told to stop, so
    // no accept uses a released socket.
    if (m_hServerSocket != -1)
    {
        COrvServerSocketTable::Release(m_hServerSocket);
    }
}

void COrvTCPIPBase::CConnectThread::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    m_oStartConnecting.SetName(COrvTrace::ComposeTraceName("m_oStartConnecting", &m_oTrace).c_str());
}

// false when the address does not resolve or the socket could not be prepared; on a failed
// resolution the former listening socket and target are kept.
bool COrvTCPIPBase::CConnectThread::SetParams(const char* address, uint16_t port, bool active, int type)
{
    TraceIf(m_oTrace, TRACE_DEBUG3,
            [&](std::ostream& o)
            {
                o << "Setting connection parameters: TCP/IP-Address=" << address << ", Port=" << port
                  << "Active=" << (active ? 1 : 0) << ORV_TRACE_LOCATION;
            });
    sockaddr_in oTarget{};
    if (!MakeAddress(port, address, type, oTarget))
    {
        return false;
    }
    m_oTarget = oTarget;
    // Every new setting gives up a listening socket held from before. One
    // for the same address, port and type is given up only after the new
    // reference is taken, so that it stays open with the clients waiting in
    // its queue.
    const int hFormer = m_hServerSocket;
    const bool bSameListener =
        !active && hFormer != -1 && COrvServerSocketTable::IsRegisteredAs(hFormer, address, port, type);
    if (hFormer != -1 && !bSameListener)
    {
        COrvServerSocketTable::Release(hFormer);
    }
    // Cleared before preparing, so an active setting or a failed registration leaves no listening
    // socket behind.
    m_hServerSocket = -1;
    m_bActive = active;
    m_iType = type;
    const bool bPrepared = active ? PrepareActiveSocket(type) : RegisterListeningSocket(address, port, type, oTarget);
    if (bSameListener)
    {
        COrvServerSocketTable::Release(hFormer);
    }
    return bPrepared;
}

// The owner adopts the descriptor only after every required option is set; until Release it stays
// with the local COrvDescriptor.
bool COrvTCPIPBase::CConnectThread::PrepareActiveSocket(int type)
{
    // A socket whose connect failed cannot connect again: every attempt gets
    // a fresh one.
    COrvDescriptor oSocket(::socket(AF_INET, OrvSockets::SocketKind(type), 0));
    if (oSocket.Get() < 0)
    {
        const int iError = errno;
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o) { o << "Socket could not created: WSA-RC=0x" << std::hex << Hex(iError); });
        return false;
    }
    if (!SetRequiredOption(oSocket.Get(), SO_REUSEADDR, "REUSEADDR"))
    {
        return false;
    }
    if (type == TCPIP_TYPE_TCP)
    {
        if (!SetRequiredOption(oSocket.Get(), SO_KEEPALIVE, "KEEPALIVE"))
        {
            return false;
        }
        // Telegrams are small: they must not wait for delayed acknowledgements.
        OrvSockets::SetOption(oSocket.Get(), IPPROTO_TCP, TCP_NODELAY);
    }
    m_roOwner.AdoptSocket(oSocket.Release());
    return true;
}

bool COrvTCPIPBase::CConnectThread::SetRequiredOption(int socket, int name, const char* optionName)
{
    if (OrvSockets::SetOption(socket, SOL_SOCKET, name) == 0)
    {
        return true;
    }
    const int iError = errno;
    TraceIf(m_oTrace, TRACE_ERROR,
            [&](std::ostream& o)
            {
                o << "socket option " << optionName << " failed for socket 0x" << std::hex << Hex(socket)
                  << ": WSA-RC=0x" << Hex(iError);
            });
    return false;
}

bool COrvTCPIPBase::CConnectThread::RegisterListeningSocket(const char* address, uint16_t port, int type,
                                                            const sockaddr_in& target)
{
    // Register returns -1 on failure. Sharing means several connections on one address text, port
    // and type get the same descriptor.
    m_hServerSocket = COrvServerSocketTable::Register(address, port, target, type);
    if (m_hServerSocket == -1)
    {
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o)
                { o << "Server socket could not registed: socket=0x" << std::hex << Hex(m_hServerSocket); });
        return false;
    }
    // Read back from the socket, so a requested port 0 yields the port actually chosen.
    m_roOwner.SetLocalPort(OrvSockets::LocalPortOf(m_hServerSocket));
    TraceIf(m_oTrace, TRACE_DEBUG3,
            [&](std::ostream& o) {
                o << "Server socket registed successfully: socket=0x" << std::hex << Hex(m_hServerSocket)
                  << ORV_TRACE_LOCATION;
            });
    return true;
}

bool COrvTCPIPBase::CConnectThread::MakeAddress(uint16_t port, const char* address, int type, sockaddr_in& target)
{
    addrinfo oHints{};
    oHints.ai_family = AF_INET;
    oHints.ai_socktype = type == TCPIP_TYPE_TCP ? SOCK_STREAM : SOCK_DGRAM;
    // A text that starts with a digit is an address, never a name.
    if (std::isdigit(static_cast<unsigned char>(address[0])) != 0)
    {
        oHints.ai_flags = AI_NUMERICHOST;
    }
    addrinfo* poResult = nullptr;
    // An empty text is refused with EAI_NONAME without calling getaddrinfo; only the first result
    // is used.
    const int iResult = address[0] == '\0' ? EAI_NONAME : getaddrinfo(address, nullptr, &oHints, &poResult);
    if (iResult != 0 || poResult == nullptr)
    {
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o)
                { o << "Address could not be resolved: TCP/IP-Address=" << address << ", " << gai_strerror(iResult); });
        return false;
    }
    target = *reinterpret_cast<const sockaddr_in*>(poResult->ai_addr);
    target.sin_port = htons(port);
    freeaddrinfo(poResult);
    return true;
}

void COrvTCPIPBase::CConnectThread::Run()
{
    for (;;)
    {
        // Each signal runs at most one attempt.
        m_oStartConnecting.Wait(-1);
        if (m_bStop)
        {
            return;
        }
        bool bUp;
        {
            COutcome oOutcome = RunAttempt();
            if (oOutcome.eKind == COutcome::UP || oOutcome.eKind == COutcome::DOWN)
            {
                // An empty outcome, for an attempt given up or not pending, sends no notification.
                m_roOwner.OnConnectionChanged(oOutcome.eKind == COutcome::UP, oOutcome.hSocket);
            }
            bUp = oOutcome.eKind == COutcome::UP;
        }
        // The accept turn has ended with the notification.
        if (bUp)
        {
            COrvLock oLock(m_roOwner.m_oStateMutex);
            m_roOwner.m_bReading = true;
        }
        // Woken after every attempt, including one that sent no notification.
        m_roOwner.m_poReadThread->WakeUp();
    }
}

COrvTCPIPBase::CConnectThread::COutcome COrvTCPIPBase::CConnectThread::RunAttempt()
{
    // Held for the whole attempt, so a cancel that takes this mutex waits until the attempt has
    // ended.
    COrvLock oAttempt(m_roOwner.m_oAttemptMutex);
    // false when no attempt is pending, for example when Connect did not set one up or a cancel
    // took it first.
    if (!m_roOwner.TakePendingAttempt())
    {
        return {};
    }
    return m_bActive ? ConnectActive() : AcceptPassive();
}

COrvTCPIPBase::CConnectThread::COutcome COrvTCPIPBase::CConnectThread::ConnectActive()
{
    int hSocket;
    {
        COrvLock oLock(m_roOwner.m_oStateMutex);
        // Read under the state mutex, because a disconnect or drop may already have closed the
        // socket and set it to -1.
        hSocket = m_roOwner.m_hSocket;
    }
    if (hSocket == -1 || ShouldGiveUp())
    {
        return {};
    }
    const int iError = CompleteConnect(hSocket);
    if (iError == kGaveUp)
    {
        return {};
    }
    if (iError != 0)
    {
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o)
                { o << "connect to socket 0x" << std::hex << Hex(hSocket) << " failed. WSA-RC=0x" << Hex(iError); });
        // The failed socket cannot connect again; PrepareActiveSocket gives the next attempt a
        // fresh one.
        m_roOwner.CloseSocket();
        return COutcome::Of(COutcome::DOWN, -1);
    }
    // false when the attempt was cancelled meanwhile: the connection must not come up.
    if (!m_roOwner.CommitConnection(hSocket, false))
    {
        return {};
    }
    TraceIf(m_oTrace, TRACE_DEBUG2,
            [&](std::ostream& o)
            { o << "connect to socket 0x" << std::hex << Hex(hSocket) << " successful." << ORV_TRACE_LOCATION; });
    return COutcome::Of(COutcome::UP, hSocket);
}

// Returns 0 when connected, a positive error number when the connect failed, or kGaveUp.
int COrvTCPIPBase::CConnectThread::CompleteConnect(int socket)
{
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&m_oTarget), sizeof m_oTarget) == 0)
    {
        return 0;
    }
    int iError = errno;
    // Interrupted or not: the connect goes on in the background.
    if (iError != EINPROGRESS && iError != EINTR && iError != EALREADY)
    {
        return iError;
    }
    int iReady = 0;
    // Polled in kWakeSliceMs slices, so that a give-up is noticed within one slice.
    while (iReady == 0 && !ShouldGiveUp())
    {
        iReady = OrvSockets::PollFor(socket, POLLOUT, OrvSockets::kWakeSliceMs);
    }
    // Checked once more after the loop, so a give-up counts even when the socket became writable
    // in the same slice.
    if (ShouldGiveUp())
    {
        return kGaveUp;
    }
    if (iReady < 0)
    {
        return errno;
    }
    iError = 0;
    socklen_t iLength = sizeof iError;
    // Once writable, SO_ERROR holds the outcome of the background connect, 0 on success.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &iError, &iLength) != 0)
    {
        return errno;
    }
    return iError;
}

COrvTCPIPBase::CConnectThread::COutcome COrvTCPIPBase::CConnectThread::AcceptPassive()
{
    for (;;)
    {
        if (ShouldGiveUp())
        {
            return {};
        }
        // Timed, so that a cancel is seen while another connection has its turn.
        COrvTimedLock oTurn(COrvServerSocketTable::AcceptMutex(), OrvSockets::kWakeSliceMs);
        // Another connection holds the turn; the loop checks for a give-up again before retrying.
        if (!oTurn.OwnsLock())
        {
            continue;
        }
        if (ShouldGiveUp())
        {
            return {};
        }
        COutcome oOutcome = AcceptClient();
        // On RETRY the turn is unlocked at the end of this pass, so the other pooled connections
        // can take their turns.
        if (oOutcome.eKind == COutcome::RETRY)
        {
            continue;
        }
        // Moved into the outcome, so the turn is held until Run's notification has returned.
        oOutcome.oAcceptTurn = std::move(oTurn);
        return oOutcome;
    }
}

COrvTCPIPBase::CConnectThread::COutcome COrvTCPIPBase::CConnectThread::AcceptClient()
{
    // UDP has no accept: the listening socket itself becomes the connection, committed as shared
    // so that this connection never closes it.
    if (m_iType != TCPIP_TYPE_TCP)
    {
        return m_roOwner.CommitConnection(m_hServerSocket, true) ? COutcome::Of(COutcome::UP, m_hServerSocket)
                                                                 : COutcome{};
    }
    const int iReady = OrvSockets::PollFor(m_hServerSocket, POLLIN, OrvSockets::kWakeSliceMs);
    // Nothing was waiting within the slice: RETRY releases the turn and checks for a give-up.
    if (iReady == 0)
    {
        return COutcome::Of(COutcome::RETRY, -1);
    }
    if (iReady < 0)
    {
        // A poll error reports the connection down with the listening socket, as
        // OnConnectionChanged's down case on the connect thread allows.
        return COutcome::Of(COutcome::DOWN, m_hServerSocket);
    }
    int hClient;
    do
    {
        // The client socket is created non-blocking and close-on-exec; an interrupted accept is
        // retried.
        hClient = accept4(m_hServerSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (hClient < 0 && errno == EINTR);
    if (hClient < 0)
    {
        const int iError = errno;
        // The client gave up before it was taken: wait for the next one.
        if (iError == EAGAIN || iError == EWOULDBLOCK || iError == ECONNABORTED)
        {
            return COutcome::Of(COutcome::RETRY, -1);
        }
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o) {
                    o << "accept from server socket 0x" << std::hex << Hex(m_hServerSocket) << " failed. WSA-RC=0x"
                      << Hex(iError);
                });
        return COutcome::Of(COutcome::DOWN, m_hServerSocket);
    }
    OrvSockets::SetOption(hClient, IPPROTO_TCP, TCP_NODELAY);
    // A cancel that came during the accept makes the commit fail; the socket is closed and no
    // notification follows.
    if (!m_roOwner.CommitConnection(hClient, false))
    {
        m_roOwner.CloseSocket();
        return {};
    }
    return COutcome::Of(COutcome::UP, hClient);
}
