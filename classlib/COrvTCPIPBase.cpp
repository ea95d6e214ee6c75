#include "COrvTCPIPBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <vector>

#include "COrvLock.h"
#include "COrvThread.h"
#include "OrvTraceIf.h"

namespace
{
// Longest socket wait before a thread looks at its stop and cancel flags
// again. shutdown wakes waits on the connection's own socket at once; this
// bounds the others (listening turns, shared datagram sockets).
constexpr int kWakeSliceMs = 250;
constexpr int kListenBacklog = 5;
constexpr std::size_t kReceiveBlockSize = 16384;
// How long StopConnection waits for the read thread to confirm a disconnect.
constexpr int kStopDisconnectMs = 1000;

// Descriptors and error codes print as unsigned 32-bit hex, so none (-1)
// reads ffffffff.
unsigned Hex(int value)
{
    return static_cast<unsigned>(value);
}

int SetOption(int socket, int level, int name)
{
    const int iOne = 1;
    return setsockopt(socket, level, name, &iOne, sizeof iOne);
}

// A connected stream socket blocks in recv, for at most one wake slice: the
// read thread then takes each block in one call rather than poll and recv,
// and still looks at its flags in time. Sends pass MSG_DONTWAIT and stay
// non-blocking. On failure the socket stays non-blocking, which the read
// thread handles as well.
void BlockReceives(int socket)
{
    const timeval oSlice{0, kWakeSliceMs * 1000};
    const int iFlags = fcntl(socket, F_GETFL);
    if (iFlags != -1 && setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &oSlice, sizeof oSlice) == 0)
    {
        fcntl(socket, F_SETFL, iFlags & ~O_NONBLOCK);
    }
}

// The only place where a descriptor is closed. close is not retried on
// EINTR: Linux has released the descriptor already.
void CloseDescriptor(int socket)
{
    ::close(socket);
}

// Owns a descriptor until it is handed on.
class CDescriptor
{
public:
    explicit CDescriptor(int socket) : m_hSocket(socket) {}
    ~CDescriptor()
    {
        if (m_hSocket >= 0)
        {
            CloseDescriptor(m_hSocket);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;

    int Get() const { return m_hSocket; }
    int Release()
    {
        const int hSocket = m_hSocket;
        m_hSocket = -1;
        return hSocket;
    }

private:
    int m_hSocket;
};

class CDeadline
{
public:
    // timeoutMs < 0: no limit.
    explicit CDeadline(int timeoutMs)
        : m_bUnlimited(timeoutMs < 0),
          m_oEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)))
    {
    }

    // -1 without limit, else the milliseconds left (0 once passed).
    int RemainingMs() const
    {
        if (m_bUnlimited)
        {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_oEnd - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    }

private:
    bool m_bUnlimited;
    std::chrono::steady_clock::time_point m_oEnd;
};

// 1 ready (which includes an error or hang-up that the next call reports),
// 0 time-out, -1 failure with errno set.
int PollFor(int socket, short events, int timeoutMs)
{
    const CDeadline oDeadline(timeoutMs);
    for (;;)
    {
        pollfd oPoll{socket, events, 0};
        const int iResult = ::poll(&oPoll, 1, oDeadline.RemainingMs());
        if (iResult > 0)
        {
            if ((oPoll.revents & POLLNVAL) != 0)
            {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        if (iResult == 0)
        {
            return 0;
        }
        if (errno != EINTR)
        {
            return -1;
        }
    }
}

int SocketKind(int type)
{
    return (type == TCPIP_TYPE_TCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
}

uint16_t LocalPortOf(int socket)
{
    sockaddr_in oLocal{};
    socklen_t iLength = sizeof oLocal;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&oLocal), &iLength) != 0)
    {
        return 0;
    }
    return ntohs(oLocal.sin_port);
}

// The socket layer needs SIGPIPE ignored process-wide: a send on a socket
// that the peer reset must fail, not end the process. 0 or the errno.
int StartSocketLayer()
{
    static std::once_flag oOnce;
    static int iResult = 0;
    std::call_once(oOnce,
                   []
                   {
                       struct sigaction oIgnore
                       {
                       };
                       oIgnore.sa_handler = SIG_IGN;
                       sigemptyset(&oIgnore.sa_mask);
                       if (sigaction(SIGPIPE, &oIgnore, nullptr) != 0)
                       {
                           iResult = errno;
                       }
                   });
    return iResult;
}

struct ServerSocketEntry
{
    std::string address;
    uint16_t port;
    int socket;
    int references;
    int type;
};

COrvMutex& ServerSocketMutex()
{
    static COrvMutex oMutex;
    return oMutex;
}

std::vector<ServerSocketEntry>& ServerSockets()
{
    static std::vector<ServerSocketEntry> oTable;
    return oTable;
}

// Held by a passive connect thread for each listen-and-accept turn, so that
// the connections sharing a listening socket take turns.
COrvMutex& AcceptMutex()
{
    static COrvMutex oMutex;
    return oMutex;
}

const char* StateName(int state)
{
    switch (state)
    {
    case TCPIP_STATE_DISCONNECTED:
        return "disconnected";
    case TCPIP_STATE_CONNECTING:
        return "connecting";
    case TCPIP_STATE_CONNECTED:
        return "connected";
    case TCPIP_STATE_DISCONNECTING:
        return "disconnecting";
    case TCPIP_STATE_NOT_INITIALIZED:
        return "class not initialized";
    default:
        return "invalid value";
    }
}

bool IsFramed(int prefixSize)
{
    return prefixSize == 1 || prefixSize == 2 || prefixSize == 4;
}

// Value of a length prefix plus the prefix itself; 64 bits, so no prefix
// value can overflow it.
uint64_t FrameSize(const char* prefix, std::size_t prefixSize, bool mostSignificantFirst)
{
    uint64_t uValue = 0;
    for (std::size_t i = 0; i < prefixSize; ++i)
    {
        const std::size_t iByte = mostSignificantFirst ? i : prefixSize - 1 - i;
        uValue = (uValue << 8) | static_cast<unsigned char>(prefix[iByte]);
    }
    return uValue + prefixSize;
}
} // namespace

// ---------------------------------------------------------------------------

class COrvTCPIPBase::CReadThread : public COrvThread
{
public:
    explicit CReadThread(COrvTCPIPBase& owner) : COrvThread(0), m_roOwner(owner) {}
    ~CReadThread() override
    {
        m_bStop = true;
        m_oStartReading.Signal();
        Stop();
    }

    void SetName(const char* name)
    {
        m_oTrace.SetInstanceName(name);
        m_oStartReading.SetName(COrvTrace::ComposeTraceName("m_oStartReading", &m_oTrace).c_str());
    }

    void WakeUp() { m_oStartReading.Signal(); }

protected:
    void Run() override;

private:
    class CTrace : public COrvTrace
    {
    public:
        CTrace() : COrvTrace("COrvTCPIPBase::CReadThread") {}
    };

    void ReadTurn(int socket, int type);

    CTrace m_oTrace;
    COrvTCPIPBase& m_roOwner;
    COrvEvent m_oStartReading;
    std::atomic<bool> m_bStop{false};
    std::vector<char> m_oBlock;
};

void COrvTCPIPBase::CReadThread::Run()
{
    TraceIf(m_oTrace, TRACE_DEBUG2,
            [](std::ostream& o) { o << "Main loop of read thread is running now." << ORV_TRACE_LOCATION; });
    m_oBlock.resize(kReceiveBlockSize);
    while (!m_bStop)
    {
        int iState;
        int hSocket;
        int iType;
        bool bReading;
        {
            COrvLock oLock(m_roOwner.m_oStateMutex);
            iState = m_roOwner.m_iState;
            hSocket = m_roOwner.m_hSocket;
            iType = m_roOwner.m_iType;
            bReading = m_roOwner.m_bReading;
        }
        if (!bReading)
        {
            m_oStartReading.Wait(-1);
        }
        else if (iState == TCPIP_STATE_CONNECTED && hSocket != -1)
        {
            ReadTurn(hSocket, iType);
        }
        else
        {
            // Disconnect asked for it, or the socket is gone.
            m_roOwner.EndConnection();
        }
    }
}

void COrvTCPIPBase::CReadThread::ReadTurn(int socket, int type)
{
    ssize_t iCount;
    if (type == TCPIP_TYPE_UDP)
    {
        sockaddr_in oPeer{};
        socklen_t iPeerLength = sizeof oPeer;
        iCount = recvfrom(socket, m_oBlock.data(), m_oBlock.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&oPeer),
                          &iPeerLength);
        if (iCount >= 0)
        {
            COrvLock oLock(m_roOwner.m_oStateMutex);
            m_roOwner.m_oDatagramPeer = oPeer;
            m_roOwner.m_iDatagramPeerLength = iPeerLength;
        }
    }
    else
    {
        // Blocks for up to a wake slice (BlockReceives).
        iCount = recv(socket, m_oBlock.data(), m_oBlock.size(), 0);
    }

    if (iCount > 0)
    {
        if (!m_roOwner.HandleData(m_oBlock.data(), static_cast<int>(iCount)))
        {
            m_roOwner.EndConnection();
        }
        return;
    }
    if (iCount == 0)
    {
        // An empty datagram carries nothing; an empty stream read is the end.
        if (type != TCPIP_TYPE_UDP)
        {
            TraceIf(m_oTrace, TRACE_DEBUG,
                    [&](std::ostream& o) {
                        o << "recv: connection has been gracefully closed for socket 0x" << std::hex << Hex(socket)
                          << ORV_TRACE_LOCATION;
                    });
            m_roOwner.EndConnection();
        }
        return;
    }
    const int iError = errno;
    if (iError == EINTR)
    {
        return;
    }
    if (iError == EAGAIN || iError == EWOULDBLOCK)
    {
        if (PollFor(socket, POLLIN, kWakeSliceMs) < 0)
        {
            const int iPollError = errno;
            TraceIf(m_oTrace, TRACE_ERROR,
                    [&](std::ostream& o) {
                        o << "select failed for socket 0x" << std::hex << Hex(socket) << ", WSA-RC=0x"
                          << Hex(iPollError);
                    });
            m_roOwner.EndConnection();
        }
        return;
    }
    TraceIf(m_oTrace, TRACE_WARNING,
            [&](std::ostream& o)
            { o << "recv failed for socket 0x" << std::hex << Hex(socket) << ", WSA-RC=0x" << Hex(iError); });
    m_roOwner.EndConnection();
}

// ---------------------------------------------------------------------------

class COrvTCPIPBase::CConnectThread : public COrvThread
{
public:
    explicit CConnectThread(COrvTCPIPBase& owner) : COrvThread(0), m_roOwner(owner) {}
    ~CConnectThread() override
    {
        m_bStop = true;
        m_oStartConnecting.Signal();
        Stop();
        if (m_hServerSocket != -1)
        {
            ReleaseServerSocket(m_hServerSocket);
        }
    }

    void SetName(const char* name)
    {
        m_oTrace.SetInstanceName(name);
        m_oStartConnecting.SetName(COrvTrace::ComposeTraceName("m_oStartConnecting", &m_oTrace).c_str());
    }

    void StartAttempt() { m_oStartConnecting.Signal(); }

    // Caller holds the owner's attempt mutex. 1 ok, 2 failed.
    int SetParams(const char* address, uint16_t port, bool active, int type);

    // false when address is neither a valid IPv4 address nor a resolvable
    // host name.
    bool MakeAddress(uint16_t port, const char* address, int type, sockaddr_in& target);
    static int RegisterServerSocket(const std::string& address, uint16_t port, const sockaddr_in& target, int type);
    static void ReleaseServerSocket(int socket);

protected:
    void Run() override;

private:
    class CTrace : public COrvTrace
    {
    public:
        CTrace() : COrvTrace("COrvTCPIPBase::CConnectThread") {}
    };

    // What an attempt ends with. A passive attempt that ends up or down
    // still holds the accept mutex, which the notification runs under.
    struct COutcome
    {
        enum
        {
            NONE,
            UP,
            DOWN
        } eKind = NONE;
        int hSocket = -1;
        bool bHoldsAcceptMutex = false;
    };

    COutcome ConnectActive();
    COutcome AcceptPassive();
    bool ShouldGiveUp() const { return m_bStop || m_roOwner.IsAttemptCancelled(); }

    CTrace m_oTrace;
    COrvTCPIPBase& m_roOwner;
    COrvEvent m_oStartConnecting;
    sockaddr_in m_oTarget{};
    int m_hServerSocket = -1;
    bool m_bActive = false;
    int m_iType = TCPIP_TYPE_TCP;
    std::atomic<bool> m_bStop{false};
};

int COrvTCPIPBase::CConnectThread::SetParams(const char* address, uint16_t port, bool active, int type)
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
        return 2;
    }
    m_oTarget = oTarget;
    // Every new setting gives up a listening socket held from before.
    if (!m_bActive && m_hServerSocket != -1)
    {
        ReleaseServerSocket(m_hServerSocket);
        m_hServerSocket = -1;
    }
    m_bActive = active;
    m_iType = type;

    if (active)
    {
        // A socket whose connect failed cannot connect again: every attempt
        // gets a fresh one.
        CDescriptor oSocket(::socket(AF_INET, SocketKind(type), 0));
        if (oSocket.Get() < 0)
        {
            const int iError = errno;
            TraceIf(m_oTrace, TRACE_ERROR,
                    [&](std::ostream& o) { o << "Socket could not created: WSA-RC=0x" << std::hex << Hex(iError); });
            return 2;
        }
        if (SetOption(oSocket.Get(), SOL_SOCKET, SO_REUSEADDR) != 0)
        {
            const int iError = errno;
            TraceIf(m_oTrace, TRACE_ERROR,
                    [&](std::ostream& o)
                    {
                        o << "socket option REUSEADDR failed for socket 0x" << std::hex << Hex(oSocket.Get())
                          << ": WSA-RC=0x" << Hex(iError);
                    });
            return 2;
        }
        if (type == TCPIP_TYPE_TCP)
        {
            if (SetOption(oSocket.Get(), SOL_SOCKET, SO_KEEPALIVE) != 0)
            {
                const int iError = errno;
                TraceIf(m_oTrace, TRACE_ERROR,
                        [&](std::ostream& o)
                        {
                            o << "socket option KEEPALIVE failed for socket 0x" << std::hex << Hex(oSocket.Get())
                              << ": WSA-RC=0x" << Hex(iError);
                        });
                return 2;
            }
            // Telegrams are small: they must not wait for delayed acknowledgements.
            SetOption(oSocket.Get(), IPPROTO_TCP, TCP_NODELAY);
        }
        m_roOwner.AdoptSocket(oSocket.Release());
        return 1;
    }

    m_hServerSocket = RegisterServerSocket(address, port, oTarget, type);
    if (m_hServerSocket == -1)
    {
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o)
                { o << "Server socket could not registed: socket=0x" << std::hex << Hex(m_hServerSocket); });
        return 2;
    }
    m_roOwner.SetLocalPort(LocalPortOf(m_hServerSocket));
    TraceIf(m_oTrace, TRACE_DEBUG3,
            [&](std::ostream& o) {
                o << "Server socket registed successfully: socket=0x" << std::hex << Hex(m_hServerSocket)
                  << ORV_TRACE_LOCATION;
            });
    return 1;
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

int COrvTCPIPBase::CConnectThread::RegisterServerSocket(const std::string& address, uint16_t port,
                                                        const sockaddr_in& target, int type)
{
    // Texts are written after the table is unlocked.
    std::ostringstream oError;
    int hSocket = -1;
    bool bAdded = false;
    {
        COrvLock oLock(ServerSocketMutex());
        for (ServerSocketEntry& roEntry : ServerSockets())
        {
            if (roEntry.address == address && roEntry.port == port && roEntry.type == type)
            {
                ++roEntry.references;
                return roEntry.socket;
            }
        }
        CDescriptor oSocket(::socket(AF_INET, SocketKind(type), 0));
        const int hNew = oSocket.Get();
        oError << std::hex;
        if (hNew < 0)
        {
            oError << "Error creating server socket, WSA-RC=0x" << Hex(errno);
        }
        else if (type == TCPIP_TYPE_TCP && SetOption(hNew, SOL_SOCKET, SO_REUSEADDR) != 0)
        {
            const int iError = errno;
            oError << "socket options REUSEADDR failed for socket=0x" << Hex(hNew) << ", WSA-RC=0x" << Hex(iError);
        }
        else if (bind(hNew, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        {
            const int iError = errno;
            oError << "Error binding socket 0x" << Hex(hNew) << ", WSA-RC=0x" << Hex(iError);
        }
        else if (type == TCPIP_TYPE_TCP && listen(hNew, kListenBacklog) != 0)
        {
            const int iError = errno;
            oError << "Error listen for socket 0x" << Hex(hNew) << ", WSA-RC=0x" << Hex(iError);
        }
        else
        {
            hSocket = oSocket.Release();
            ServerSockets().push_back({address, port, hSocket, 1, type});
            bAdded = true;
        }
    }
    COrvTrace& roTrace = GetGlobalTrace();
    if (bAdded)
    {
        TraceIf(roTrace, TRACE_DEBUG2,
                [&](std::ostream& o) {
                    o << "Added new socket in socket table: socket=0x" << std::hex << Hex(hSocket)
                      << ORV_TRACE_LOCATION;
                });
    }
    else if (!oError.str().empty())
    {
        roTrace.WriteText(TRACE_ERROR, oError.str().c_str(), nullptr);
    }
    return hSocket;
}

void COrvTCPIPBase::CConnectThread::ReleaseServerSocket(int socket)
{
    COrvLock oLock(ServerSocketMutex());
    std::vector<ServerSocketEntry>& roTable = ServerSockets();
    const auto it = std::find_if(roTable.begin(), roTable.end(),
                                 [socket](const ServerSocketEntry& entry) { return entry.socket == socket; });
    if (it != roTable.end() && --it->references == 0)
    {
        CloseDescriptor(it->socket);
        roTable.erase(it);
    }
}

void COrvTCPIPBase::CConnectThread::Run()
{
    for (;;)
    {
        m_oStartConnecting.Wait(-1);
        if (m_bStop)
        {
            return;
        }
        COutcome oOutcome;
        {
            COrvLock oAttempt(m_roOwner.m_oAttemptMutex);
            if (!m_roOwner.TakePendingAttempt())
            {
                continue;
            }
            oOutcome = m_bActive ? ConnectActive() : AcceptPassive();
        }
        if (oOutcome.eKind != COutcome::NONE)
        {
            m_roOwner.OnConnectionChanged(oOutcome.eKind == COutcome::UP, oOutcome.hSocket);
        }
        if (oOutcome.bHoldsAcceptMutex)
        {
            AcceptMutex().Unlock();
        }
        if (oOutcome.eKind == COutcome::UP)
        {
            COrvLock oLock(m_roOwner.m_oStateMutex);
            m_roOwner.m_bReading = true;
        }
        m_roOwner.m_poReadThread->WakeUp();
    }
}

COrvTCPIPBase::CConnectThread::COutcome COrvTCPIPBase::CConnectThread::ConnectActive()
{
    int hSocket;
    {
        COrvLock oLock(m_roOwner.m_oStateMutex);
        hSocket = m_roOwner.m_hSocket;
    }
    if (hSocket == -1 || ShouldGiveUp())
    {
        return {};
    }

    int iError = 0;
    if (::connect(hSocket, reinterpret_cast<const sockaddr*>(&m_oTarget), sizeof m_oTarget) != 0)
    {
        iError = errno;
        // Interrupted or not: the connect goes on in the background.
        if (iError == EINPROGRESS || iError == EINTR || iError == EALREADY)
        {
            iError = 0;
            int iReady = 0;
            while (iReady == 0 && !ShouldGiveUp())
            {
                iReady = PollFor(hSocket, POLLOUT, kWakeSliceMs);
            }
            if (ShouldGiveUp())
            {
                return {};
            }
            socklen_t iLength = sizeof iError;
            if (iReady < 0)
            {
                iError = errno;
            }
            else if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &iError, &iLength) != 0)
            {
                iError = errno;
            }
        }
    }
    if (iError != 0)
    {
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o)
                { o << "connect to socket 0x" << std::hex << Hex(hSocket) << " failed. WSA-RC=0x" << Hex(iError); });
        m_roOwner.CloseSocket();
        COutcome oDown;
        oDown.eKind = COutcome::DOWN;
        return oDown;
    }
    if (!m_roOwner.CommitConnection(hSocket, false))
    {
        return {};
    }
    TraceIf(m_oTrace, TRACE_DEBUG2,
            [&](std::ostream& o)
            { o << "connect to socket 0x" << std::hex << Hex(hSocket) << " successful." << ORV_TRACE_LOCATION; });
    COutcome oUp;
    oUp.eKind = COutcome::UP;
    oUp.hSocket = hSocket;
    return oUp;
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
        if (AcceptMutex().Lock(kWakeSliceMs) != 0)
        {
            continue;
        }
        COutcome oOutcome;
        oOutcome.bHoldsAcceptMutex = true;
        if (ShouldGiveUp())
        {
            AcceptMutex().Unlock();
            return {};
        }
        if (m_iType != TCPIP_TYPE_TCP)
        {
            if (!m_roOwner.CommitConnection(m_hServerSocket, true))
            {
                AcceptMutex().Unlock();
                return {};
            }
            oOutcome.eKind = COutcome::UP;
            oOutcome.hSocket = m_hServerSocket;
            return oOutcome;
        }

        const int iReady = PollFor(m_hServerSocket, POLLIN, kWakeSliceMs);
        if (iReady == 0)
        {
            AcceptMutex().Unlock();
            continue;
        }
        if (iReady < 0)
        {
            oOutcome.eKind = COutcome::DOWN;
            oOutcome.hSocket = m_hServerSocket;
            return oOutcome;
        }
        int hClient;
        do
        {
            hClient = accept4(m_hServerSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        } while (hClient < 0 && errno == EINTR);
        if (hClient < 0)
        {
            const int iError = errno;
            // The client gave up before it was taken: wait for the next one.
            if (iError == EAGAIN || iError == EWOULDBLOCK || iError == ECONNABORTED)
            {
                AcceptMutex().Unlock();
                continue;
            }
            TraceIf(m_oTrace, TRACE_ERROR,
                    [&](std::ostream& o) {
                        o << "accept from server socket 0x" << std::hex << Hex(m_hServerSocket) << " failed. WSA-RC=0x"
                          << Hex(iError);
                    });
            oOutcome.eKind = COutcome::DOWN;
            oOutcome.hSocket = m_hServerSocket;
            return oOutcome;
        }
        SetOption(hClient, IPPROTO_TCP, TCP_NODELAY);
        if (!m_roOwner.CommitConnection(hClient, false))
        {
            m_roOwner.CloseSocket();
            AcceptMutex().Unlock();
            return {};
        }
        oOutcome.eKind = COutcome::UP;
        oOutcome.hSocket = hClient;
        return oOutcome;
    }
}

// ---------------------------------------------------------------------------

COrvTCPIPBase::COrvTCPIPBase()
{
    const int iStartError = StartSocketLayer();
    if (iStartError != 0)
    {
        m_iState = TCPIP_STATE_NOT_INITIALIZED;
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o) { o << "Startup of socket library failed. RC = 0x" << std::hex << iStartError; });
        return;
    }
    m_poReadThread = std::make_unique<CReadThread>(*this);
    m_poReadThread->Start();
    m_poConnectThread = std::make_unique<CConnectThread>(*this);
    m_poConnectThread->Start();
}

COrvTCPIPBase::~COrvTCPIPBase()
{
    StopConnection();
}

void COrvTCPIPBase::StopConnection()
{
    if (!m_poReadThread)
    {
        return;
    }
    if (GetState() == TCPIP_STATE_CONNECTED)
    {
        Disconnect(kStopDisconnectMs);
    }
    CancelAttempt();
    {
        COrvLock oLock(m_oStateMutex);
        ShutdownSocketLocked();
    }
    // The connect thread wakes the read thread: it goes first.
    m_poConnectThread.reset();
    m_poReadThread.reset();
    CloseSocket();
    m_iState = TCPIP_STATE_NOT_INITIALIZED;
}

void COrvTCPIPBase::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    if (m_poReadThread)
    {
        m_poReadThread->SetName(COrvTrace::ComposeTraceName("m_poReadThread", &m_oTrace).c_str());
    }
    if (m_poConnectThread)
    {
        m_poConnectThread->SetName(COrvTrace::ComposeTraceName("m_poConnectThread", &m_oTrace).c_str());
    }
    m_oDisconnected.SetName(COrvTrace::ComposeTraceName("m_oDisconnected", &m_oTrace).c_str());
    m_oConnected.SetName(COrvTrace::ComposeTraceName("m_oConnected", &m_oTrace).c_str());
}

TCPIPResult COrvTCPIPBase::ConnectToServer(const char* address, uint16_t port, int timeoutMs, int type)
{
    return Connect(address, port, true, timeoutMs, type);
}

TCPIPResult COrvTCPIPBase::AwaitConnectionFromClient(const char* address, uint16_t port, int timeoutMs, int type)
{
    return Connect(address, port, false, timeoutMs, type);
}

TCPIPResult COrvTCPIPBase::Connect(const char* address, uint16_t port, bool active, int timeoutMs, int type)
{
    const std::string sAddress = address != nullptr ? address : "";
    const int iActive = active ? 1 : 0;
    int iRefusedState = 0;
    {
        COrvLock oLock(m_oStateMutex);
        if (m_iState != TCPIP_STATE_DISCONNECTED)
        {
            iRefusedState = m_iState;
        }
        else
        {
            m_iState = TCPIP_STATE_CONNECTING;
            m_sAddress = sAddress;
            m_wPort = port;
            m_iType = type;
            m_wLocalPort = 0;
        }
    }
    if (iRefusedState != 0)
    {
        const char* pszReason = iRefusedState == TCPIP_STATE_NOT_INITIALIZED ? "class not initialiszed" : "not allowed";
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o) {
                    o << "Connect-Request failed (" << pszReason << "), TCP/IP-Address=" << sAddress
                      << ",Port=" << port;
                });
        return iRefusedState == TCPIP_STATE_NOT_INITIALIZED ? TCPIP_RESULT_NOT_INITIALIZED : TCPIP_RESULT_NOT_ALLOWED;
    }
    {
        COrvLock oLock(m_oReceiveMutex);
        m_sReceiveBuffer.clear();
    }
    // A signal left from an earlier connection must not report this one.
    m_oConnected.Reset();
    m_oDisconnected.Reset();

    bool bParamsSet;
    {
        COrvLock oAttempt(m_oAttemptMutex);
        bParamsSet = m_poConnectThread->SetParams(sAddress.c_str(), port, active, type) == 1;
        COrvLock oLock(m_oStateMutex);
        if (bParamsSet)
        {
            m_bAttemptCancelled = false;
            m_bAttemptPending = true;
        }
        else
        {
            m_iState = TCPIP_STATE_DISCONNECTED;
        }
    }
    if (!bParamsSet)
    {
        TraceIf(m_oTrace, TRACE_ERROR,
                [&](std::ostream& o)
                {
                    o << "Connect-Request failed (param setting), TCP/IP-Address=" << sAddress << ",Port=" << port
                      << ",Active=" << iActive;
                });
        return TCPIP_RESULT_FAILED;
    }

    TraceIf(m_oTrace, TRACE_DEBUG,
            [](std::ostream& o) { o << "Signalling event STARTCONNECTING (Connect-Request)" << ORV_TRACE_LOCATION; });
    m_poConnectThread->StartAttempt();

    if (timeoutMs == -2)
    {
        TraceIf(m_oTrace, TRACE_INFO,
                [&](std::ostream& o)
                {
                    o << (active ? "Asynchon. connection requested at TCP/IP-Address=" : "Listening at TCP/IP-Address=")
                      << sAddress << ",Port=" << port;
                });
        return TCPIP_RESULT_OK;
    }

    // A connection that came up just as the wait ended is not cancelled.
    const bool bConnected = m_oConnected.Wait(timeoutMs < 0 ? -1 : timeoutMs) || !CancelAttempt();
    int hSocket;
    {
        COrvLock oLock(m_oStateMutex);
        hSocket = m_hSocket;
    }
    TraceIf(m_oTrace, bConnected ? TRACE_INFO : TRACE_ERROR,
            [&](std::ostream& o)
            {
                o << (bConnected ? "Connection established" : "Connect-Timeout") << ", TCP/IP-Address=" << sAddress
                  << ",Port=" << port << ",Active=" << iActive << ",Timeout=" << timeoutMs << ",socket=0x" << std::hex
                  << Hex(hSocket);
            });
    return bConnected ? TCPIP_RESULT_OK : TCPIP_RESULT_TIMEOUT;
}

TCPIPResult COrvTCPIPBase::Disconnect(int timeoutMs)
{
    m_oDisconnected.Reset();
    int iState;
    {
        COrvLock oLock(m_oStateMutex);
        iState = m_iState;
        if (iState == TCPIP_STATE_CONNECTED)
        {
            m_iState = TCPIP_STATE_DISCONNECTING;
            // Wakes the read thread, which closes the socket and confirms.
            ShutdownSocketLocked();
        }
    }
    if (iState != TCPIP_STATE_CONNECTED)
    {
        TraceIf(m_oTrace, TRACE_DEBUG2,
                [&](std::ostream& o)
                { o << "DisconnectReq failed: current state=" << StateName(iState) << ORV_TRACE_LOCATION; });
        return TCPIP_RESULT_NOT_ALLOWED;
    }
    m_poReadThread->WakeUp();
    if (m_oDisconnected.Wait(timeoutMs < 0 ? -1 : timeoutMs))
    {
        return TCPIP_RESULT_OK;
    }
    TraceIf(m_oTrace, TRACE_ERROR,
            [&](std::ostream& o)
            { o << "Disconnect-Timeout, TCP/IP-Address=" << GetAddress() << ",Timeout=" << timeoutMs; });
    return TCPIP_RESULT_TIMEOUT;
}

TCPIPResult COrvTCPIPBase::Send(const char* data, int length, int timeoutMs)
{
    const int iState = m_iState;
    if (iState != TCPIP_STATE_CONNECTED)
    {
        return iState == TCPIP_STATE_DISCONNECTED      ? TCPIP_RESULT_NOT_CONNECTED
               : iState == TCPIP_STATE_NOT_INITIALIZED ? TCPIP_RESULT_NOT_INITIALIZED
                                                       : TCPIP_RESULT_NOT_ALLOWED;
    }
    if (length < 0 || (length > 0 && data == nullptr))
    {
        return TCPIP_RESULT_FAILED;
    }
    const CDeadline oDeadline(timeoutMs);
    COrvLock oSending(m_oSendMutex);
    int hSocket;
    bool bToDatagramPeer;
    sockaddr_in oPeer;
    socklen_t iPeerLength;
    {
        COrvLock oLock(m_oStateMutex);
        if (m_iState != TCPIP_STATE_CONNECTED || m_hSocket == -1)
        {
            return TCPIP_RESULT_NOT_CONNECTED;
        }
        hSocket = m_hSocket;
        bToDatagramPeer = m_bSharedSocket;
        oPeer = m_oDatagramPeer;
        iPeerLength = m_iDatagramPeerLength;
    }

    if (bToDatagramPeer)
    {
        ssize_t iSent;
        do
        {
            iSent = sendto(hSocket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&oPeer), iPeerLength);
        } while (iSent < 0 && errno == EINTR);
        return iSent == length ? TCPIP_RESULT_OK : TCPIP_RESULT_FAILED;
    }

    std::size_t iDone = 0;
    const std::size_t iTotal = static_cast<std::size_t>(length);
    while (iDone < iTotal)
    {
        const ssize_t iSent = ::send(hSocket, data + iDone, iTotal - iDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (iSent > 0)
        {
            iDone += static_cast<std::size_t>(iSent);
            continue;
        }
        if (iSent < 0 && errno == EINTR)
        {
            continue;
        }
        if (iSent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const int iReady = PollFor(hSocket, POLLOUT, oDeadline.RemainingMs());
            if (iReady > 0)
            {
                continue;
            }
            if (iReady == 0)
            {
                // The peer stopped reading. Half a frame is out: the stream
                // cannot be continued, so the read thread is made to end it.
                if (iDone > 0)
                {
                    ::shutdown(hSocket, SHUT_RDWR);
                }
                return TCPIP_RESULT_TIMEOUT;
            }
        }
        return TCPIP_RESULT_FAILED;
    }
    return TCPIP_RESULT_OK;
}

TCPIPState COrvTCPIPBase::GetState() const
{
    return static_cast<TCPIPState>(m_iState.load());
}

std::string COrvTCPIPBase::GetStateName() const
{
    return StateName(m_iState);
}

std::string COrvTCPIPBase::GetAddress() const
{
    COrvLock oLock(m_oStateMutex);
    return m_sAddress;
}

uint16_t COrvTCPIPBase::GetLocalPort() const
{
    COrvLock oLock(m_oStateMutex);
    return m_wLocalPort;
}

void COrvTCPIPBase::SetFraming(int prefixSize, int byteOrder)
{
    COrvLock oLock(m_oReceiveMutex);
    m_iFramingPrefixSize = prefixSize;
    m_iFramingByteOrder = byteOrder;
}

void COrvTCPIPBase::OnReceive(const char*, int) {}

void COrvTCPIPBase::OnConnectionChanged(bool up, int)
{
    std::string sAddress;
    uint16_t wPort;
    {
        COrvLock oLock(m_oStateMutex);
        sAddress = m_sAddress;
        wPort = m_wPort;
    }
    if (up)
    {
        m_oConnected.Signal();
        TraceIf(m_oTrace, TRACE_INFO,
                [&](std::ostream& o) { o << "Connected to TCP/IP-Address=" << sAddress << ", Port=" << wPort; });
        return;
    }
    TraceIf(m_oTrace, TRACE_INFO,
            [&](std::ostream& o) { o << "Disconnected from TCP/IP-Address=" << sAddress << ", Port=" << wPort; });
    {
        COrvLock oLock(m_oStateMutex);
        // A Connect that came after a failed attempt waits for the connect
        // thread, which is still busy reporting that failure: the late report
        // must not end the new attempt.
        if (m_iState != TCPIP_STATE_CONNECTING || !m_bAttemptPending)
        {
            m_iState = TCPIP_STATE_DISCONNECTED;
        }
    }
    m_oDisconnected.Signal();
}

bool COrvTCPIPBase::HandleData(const char* data, int length)
{
    return ExtractFrames(data, length);
}

bool COrvTCPIPBase::ExtractFrames(const char* data, int length)
{
    const char* pNext = data;
    std::size_t iLeft = length > 0 && data != nullptr ? static_cast<std::size_t>(length) : 0;
    // Copies up to want bytes of the block into the buffer.
    auto fill = [&](std::size_t want)
    {
        const std::size_t iTake = std::min(want - std::min(want, m_sReceiveBuffer.size()), iLeft);
        m_sReceiveBuffer.append(pNext, iTake);
        pNext += iTake;
        iLeft -= iTake;
        return m_sReceiveBuffer.size() >= want;
    };

    uint64_t uTooLong = 0;
    m_oReceiveMutex.Lock(-1);
    // An unframed block goes on as it came.
    if (!IsFramed(m_iFramingPrefixSize))
    {
        m_oReceiveMutex.Unlock();
        OnReceive(data, length);
        return true;
    }
    const std::size_t iPrefix = static_cast<std::size_t>(m_iFramingPrefixSize);
    const bool bMostSignificantFirst = m_iFramingByteOrder == 2;
    for (;;)
    {
        if (!m_sReceiveBuffer.empty())
        {
            // Complete the frame that earlier blocks began.
            if (!fill(iPrefix))
            {
                break;
            }
            const uint64_t uFrame = FrameSize(m_sReceiveBuffer.data(), iPrefix, bMostSignificantFirst);
            if (uFrame > MaxFrameSize)
            {
                uTooLong = uFrame;
                break;
            }
            if (!fill(static_cast<std::size_t>(uFrame)))
            {
                break;
            }
            std::string sFrame;
            sFrame.swap(m_sReceiveBuffer);
            m_oReceiveMutex.Unlock();
            OnReceive(sFrame.data(), static_cast<int>(sFrame.size()));
            m_oReceiveMutex.Lock(-1);
            continue;
        }
        if (iLeft == 0)
        {
            break;
        }
        if (iLeft < iPrefix)
        {
            fill(iPrefix);
            break;
        }
        // Whole frames are handed on straight from the block.
        const uint64_t uFrame = FrameSize(pNext, iPrefix, bMostSignificantFirst);
        if (uFrame > MaxFrameSize)
        {
            uTooLong = uFrame;
            break;
        }
        if (iLeft < uFrame)
        {
            fill(static_cast<std::size_t>(uFrame));
            break;
        }
        const char* pFrame = pNext;
        pNext += uFrame;
        iLeft -= static_cast<std::size_t>(uFrame);
        m_oReceiveMutex.Unlock();
        OnReceive(pFrame, static_cast<int>(uFrame));
        m_oReceiveMutex.Lock(-1);
    }
    if (uTooLong != 0)
    {
        m_sReceiveBuffer.clear();
    }
    m_oReceiveMutex.Unlock();

    if (uTooLong != 0)
    {
        TraceIf(m_oTrace, TRACE_WARNING,
                [&](std::ostream& o)
                {
                    o << "Frame of " << uTooLong << " bytes exceeds the limit of " << MaxFrameSize
                      << " bytes, dropping the connection to TCP/IP-Address=" << GetAddress();
                });
        return false;
    }
    return true;
}

void COrvTCPIPBase::CloseSocket()
{
    int hSocket;
    bool bShared;
    {
        COrvLock oLock(m_oStateMutex);
        hSocket = m_hSocket;
        bShared = m_bSharedSocket;
        ShutdownSocketLocked();
        m_hSocket = -1;
        m_bSharedSocket = false;
    }
    if (hSocket == -1 || bShared)
    {
        return;
    }
    // A sender still on the socket was woken by the shutdown; wait until it
    // has left before the descriptor can be reused.
    COrvLock oSending(m_oSendMutex);
    CloseDescriptor(hSocket);
}

bool COrvTCPIPBase::CommitConnection(int socket, bool shared)
{
    COrvLock oLock(m_oStateMutex);
    m_hSocket = socket;
    m_bSharedSocket = shared;
    if (m_bAttemptCancelled || m_iState != TCPIP_STATE_CONNECTING)
    {
        return false;
    }
    m_iState = TCPIP_STATE_CONNECTED;
    m_bReading = false;
    m_wLocalPort = LocalPortOf(socket);
    if (!shared && m_iType == TCPIP_TYPE_TCP)
    {
        BlockReceives(socket);
    }
    return true;
}

bool COrvTCPIPBase::CancelAttempt()
{
    {
        COrvLock oLock(m_oStateMutex);
        if (m_iState == TCPIP_STATE_CONNECTED || m_iState == TCPIP_STATE_DISCONNECTING)
        {
            return false;
        }
        m_bAttemptCancelled = true;
        m_bAttemptPending = false;
        if (m_iState == TCPIP_STATE_CONNECTING)
        {
            m_iState = TCPIP_STATE_DISCONNECTED;
        }
        // Wakes a connect in progress.
        ShutdownSocketLocked();
    }
    // Waits until the connect thread has left the attempt.
    {
        COrvLock oAttempt(m_oAttemptMutex);
    }
    CloseSocket();
    return true;
}

bool COrvTCPIPBase::TakePendingAttempt()
{
    COrvLock oLock(m_oStateMutex);
    const bool bPending = m_bAttemptPending;
    m_bAttemptPending = false;
    return bPending;
}

bool COrvTCPIPBase::IsAttemptCancelled() const
{
    COrvLock oLock(m_oStateMutex);
    return m_bAttemptCancelled;
}

void COrvTCPIPBase::EndConnection()
{
    CloseSocket();
    {
        COrvLock oLock(m_oStateMutex);
        m_bReading = false;
    }
    OnConnectionChanged(false, -1);
}

void COrvTCPIPBase::AdoptSocket(int socket)
{
    COrvLock oLock(m_oStateMutex);
    m_hSocket = socket;
    m_bSharedSocket = false;
}

void COrvTCPIPBase::SetLocalPort(uint16_t port)
{
    COrvLock oLock(m_oStateMutex);
    m_wLocalPort = port;
}

void COrvTCPIPBase::ShutdownSocketLocked()
{
    if (m_hSocket != -1 && !m_bSharedSocket)
    {
        ::shutdown(m_hSocket, SHUT_RDWR);
    }
}
