/*
 * Drives one TCP or UDP connection through the states disconnected, connecting, connected and
 * disconnecting, with a connect thread and a read thread built over this object. Connect claims
 * the connecting state under m_oStateMutex, hands the parameters to the connect thread under
 * m_oAttemptMutex, starts the attempt and waits on m_oConnected. CommitConnection moves an attempt
 * to connected, and EndConnection closes the socket and reports the loss through
 * OnConnectionChanged. m_oStateMutex guards the socket handle, address, port and attempt flags;
 * m_oSendMutex keeps a socket from being closed while a sender is on it. Blocked threads are woken
 * by shutting the socket down, not by closing it.
 */
#include "COrvTCPIPBase.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "COrvLock.h"
#include "COrvTCPIPConnectThread.h"
#include "COrvTCPIPReadThread.h"
#include "OrvDeadline.h"
#include "OrvSockets.h"
#include "OrvTraceIf.h"

using OrvSockets::Hex;

namespace
{
// How long StopConnection waits for the read thread to confirm a disconnect.
constexpr int kStopDisconnectMs = 1000;

// Text for the traces; values that are not states read as "invalid value".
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
} // namespace

COrvTCPIPBase::COrvTCPIPBase()
{
    // On failure no threads are made, so StopConnection returns at once and BeginConnect refuses
    // every request with TCPIP_RESULT_NOT_INITIALIZED.
    const int iStartError = OrvSockets::StartSocketLayer();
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
    // Stopping here, before the members are destroyed, ends both threads while the object they
    // were built over is still whole.
    StopConnection();
}

void COrvTCPIPBase::StopConnection()
{
    // A null read thread means the socket layer never started or StopConnection already ran, so a
    // repeated call does nothing.
    if (!m_poReadThread)
    {
        return;
    }
    // Only a live connection gets an orderly disconnect, waited for at most kStopDisconnectMs; the
    // state is read without the lock and may change just after.
    if (GetState() == TCPIP_STATE_CONNECTED)
    {
        Disconnect(kStopDisconnectMs);
    }
    // This does nothing while connected or disconnecting; otherwise it ends any attempt, waits for
    // the connect thread to leave it and closes the socket.
    CancelAttempt();
    {
        COrvLock oLock(m_oStateMutex);
        // Wakes any thread still blocked on the socket before the thread objects are destroyed.
        ShutdownSocketLocked();
    }
    // The connect thread wakes the read thread: it goes first.
    m_poConnectThread.reset();
    m_poReadThread.reset();
    CloseSocket();
    // From here Connect is refused with TCPIP_RESULT_NOT_INITIALIZED and Send returns the same.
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
    // A null address becomes the empty text.
    const std::string sAddress = address != nullptr ? address : "";
    const TCPIPResult eBegun = BeginConnect(sAddress, port, type);
    if (eBegun != TCPIP_RESULT_OK)
    {
        return eBegun;
    }
    m_oFraming.Clear();
    // A signal left from an earlier connection must not report this one.
    m_oConnected.Reset();
    m_oDisconnected.Reset();
    // A failure here has already set the state back to disconnected, so a new Connect is accepted.
    if (!PrepareAttempt(sAddress, port, active, type))
    {
        return TCPIP_RESULT_FAILED;
    }

    TraceIf(m_oTrace, TRACE_DEBUG,
            [](std::ostream& o) { o << "Signalling event STARTCONNECTING (Connect-Request)" << ORV_TRACE_LOCATION; });
    m_poConnectThread->StartAttempt();

    // -2 starts the attempt and returns at once, leaving AwaitConnection to wait later; any other
    // negative value waits without limit, because AwaitConnected passes it on as -1.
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
    return AwaitConnected(sAddress, port, active, timeoutMs);
}

TCPIPResult COrvTCPIPBase::BeginConnect(const std::string& address, uint16_t port, int type)
{
    // Stays 0 when the request is accepted; the refusal is traced only after the lock is released.
    int iRefusedState = 0;
    {
        COrvLock oLock(m_oStateMutex);
        if (m_iState != TCPIP_STATE_DISCONNECTED)
        {
            iRefusedState = m_iState;
        }
        else
        {
            // Claiming the state under the lock lets only one of two concurrent Connect calls
            // through; the other sees connecting and gets TCPIP_RESULT_NOT_ALLOWED.
            m_iState = TCPIP_STATE_CONNECTING;
            m_sAddress = address;
            m_wPort = port;
            m_iType = type;
            // Stays 0 until CommitConnection reads the port from the connected socket.
            m_wLocalPort = 0;
        }
    }
    if (iRefusedState == 0)
    {
        return TCPIP_RESULT_OK;
    }
    const bool bUninitialised = iRefusedState == TCPIP_STATE_NOT_INITIALIZED;
    TraceIf(m_oTrace, TRACE_ERROR,
            [&](std::ostream& o)
            {
                o << "Connect-Request failed (" << (bUninitialised ? "class not initialiszed" : "not allowed")
                  << "), TCP/IP-Address=" << address << ",Port=" << port;
            });
    return bUninitialised ? TCPIP_RESULT_NOT_INITIALIZED : TCPIP_RESULT_NOT_ALLOWED;
}

bool COrvTCPIPBase::PrepareAttempt(const std::string& address, uint16_t port, bool active, int type)
{
    bool bParamsSet;
    {
        // The lock order is the attempt mutex, then the state mutex. CancelAttempt takes the
        // attempt mutex only after it has released the state mutex, so the two never wait on each
        // other.
        COrvLock oAttempt(m_oAttemptMutex);
        bParamsSet = m_poConnectThread->SetParams(address.c_str(), port, active, type);
        COrvLock oLock(m_oStateMutex);
        if (bParamsSet)
        {
            // This clears a cancel left from an earlier attempt. The pending flag stays set until
            // TakePendingAttempt claims it, and while it is set OnConnectionChanged does not end
            // the new attempt.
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
                    o << "Connect-Request failed (param setting), TCP/IP-Address=" << address << ",Port=" << port
                      << ",Active=" << (active ? 1 : 0);
                });
    }
    return bParamsSet;
}

// Outcomes: a signal within time with no cancel gives OK. On a timeout CancelAttempt runs, and its
// false result, meaning the state is already connected or disconnecting, still counts as OK. A
// wait woken by AbandonAttempt sees the cancel flag; CancelAttempt then finds the state
// disconnected and returns true, so the result is TCPIP_RESULT_TIMEOUT.
TCPIPResult COrvTCPIPBase::AwaitConnected(const std::string& address, uint16_t port, bool active, int timeoutMs)
{
    // A connection that came up just as the wait ended is not cancelled; an abandoned
    // attempt wakes the wait without having come up.
    const bool bConnected =
        (m_oConnected.Wait(timeoutMs < 0 ? -1 : timeoutMs) && !IsAttemptCancelled()) || !CancelAttempt();
    int hSocket;
    {
        COrvLock oLock(m_oStateMutex);
        hSocket = m_hSocket;
    }
    // The socket is read under the lock only for this trace.
    TraceIf(m_oTrace, bConnected ? TRACE_INFO : TRACE_ERROR,
            [&](std::ostream& o)
            {
                o << (bConnected ? "Connection established" : "Connect-Timeout") << ", TCP/IP-Address=" << address
                  << ",Port=" << port << ",Active=" << (active ? 1 : 0) << ",Timeout=" << timeoutMs << ",socket=0x"
                  << std::hex << Hex(hSocket);
            });
    return bConnected ? TCPIP_RESULT_OK : TCPIP_RESULT_TIMEOUT;
}

TCPIPResult COrvTCPIPBase::Disconnect(int timeoutMs)
{
    // Reset before the disconnect begins, so only this disconnect's confirmation ends the wait; a
    // reset afterwards could wipe a confirmation that came quickly.
    m_oDisconnected.Reset();
    const int iState = BeginDisconnect();
    if (iState != TCPIP_STATE_CONNECTED)
    {
        TraceIf(m_oTrace, TRACE_DEBUG2,
                [&](std::ostream& o)
                { o << "DisconnectReq failed: current state=" << StateName(iState) << ORV_TRACE_LOCATION; });
        return TCPIP_RESULT_NOT_ALLOWED;
    }
    if (m_oDisconnected.Wait(timeoutMs < 0 ? -1 : timeoutMs))
    {
        return TCPIP_RESULT_OK;
    }
    TraceIf(m_oTrace, TRACE_ERROR,
            [&](std::ostream& o)
            { o << "Disconnect-Timeout, TCP/IP-Address=" << GetAddress() << ",Timeout=" << timeoutMs; });
    return TCPIP_RESULT_TIMEOUT;
}

void COrvTCPIPBase::DropConnection()
{
    // Begins the same disconnect as Disconnect but does not wait for it.
    BeginDisconnect();
}

int COrvTCPIPBase::BeginDisconnect()
{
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
    // The read thread is woken only after m_oStateMutex has been released.
    if (iState == TCPIP_STATE_CONNECTED)
    {
        m_poReadThread->WakeUp();
    }
    return iState;
}

TCPIPResult COrvTCPIPBase::Send(const char* data, int length, int timeoutMs)
{
    // A quick check without the lock; GetSendTarget checks the state again under it.
    const int iState = m_iState;
    if (iState != TCPIP_STATE_CONNECTED)
    {
        return iState == TCPIP_STATE_DISCONNECTED      ? TCPIP_RESULT_NOT_CONNECTED
               : iState == TCPIP_STATE_NOT_INITIALIZED ? TCPIP_RESULT_NOT_INITIALIZED
                                                       : TCPIP_RESULT_NOT_ALLOWED;
    }
    // A length of 0 with null data is accepted: the stream loop never runs and returns OK.
    if (length < 0 || (length > 0 && data == nullptr))
    {
        return TCPIP_RESULT_FAILED;
    }
    // The deadline starts before the send mutex is taken, so time spent waiting behind another
    // sender counts against timeoutMs.
    const COrvDeadline oDeadline(timeoutMs);
    COrvLock oSending(m_oSendMutex);
    CSendTarget oTarget{};
    if (!GetSendTarget(oTarget))
    {
        return TCPIP_RESULT_NOT_CONNECTED;
    }
    return oTarget.bToDatagramPeer ? SendDatagram(oTarget, data, length)
                                   : SendStream(oTarget.hSocket, data, length, oDeadline);
}

bool COrvTCPIPBase::GetSendTarget(CSendTarget& target)
{
    COrvLock oLock(m_oStateMutex);
    if (m_iState != TCPIP_STATE_CONNECTED || m_hSocket == -1)
    {
        return false;
    }
    // A snapshot taken under the lock, so the send itself runs without m_oStateMutex; m_oSendMutex
    // keeps the descriptor from being closed meanwhile.
    target = {m_hSocket, m_bSharedSocket, m_oDatagramPeer, m_iDatagramPeerLength};
    return true;
}

TCPIPResult COrvTCPIPBase::SendDatagram(const CSendTarget& target, const char* data, int length)
{
    ssize_t iSent;
    do
    {
        // One sendto carries the whole datagram and is retried only on EINTR; a short or failed
        // send gives TCPIP_RESULT_FAILED.
        iSent = sendto(target.hSocket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&target.oPeer), target.iPeerLength);
    } while (iSent < 0 && errno == EINTR);
    return iSent == length ? TCPIP_RESULT_OK : TCPIP_RESULT_FAILED;
}

TCPIPResult COrvTCPIPBase::SendStream(int socket, const char* data, int length, const COrvDeadline& deadline)
{
    std::size_t iDone = 0;
    const std::size_t iTotal = static_cast<std::size_t>(length);
    while (iDone < iTotal)
    {
        // MSG_DONTWAIT keeps a full send buffer from blocking past the deadline, and MSG_NOSIGNAL
        // turns a closed peer into an error instead of SIGPIPE.
        const ssize_t iSent = ::send(socket, data + iDone, iTotal - iDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (iSent > 0)
        {
            iDone += static_cast<std::size_t>(iSent);
            continue;
        }
        if (iSent < 0 && errno == EINTR)
        {
            continue;
        }
        // errno is read only when send returned a negative value; a return of 0 counts as failure,
        // so the loop cannot spin.
        if (iSent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        {
            return TCPIP_RESULT_FAILED;
        }
        const int iReady = OrvSockets::PollFor(socket, POLLOUT, deadline.RemainingMs());
        if (iReady < 0)
        {
            return TCPIP_RESULT_FAILED;
        }
        if (iReady == 0)
        {
            // The peer stopped reading. Half a frame is out: the stream
            // cannot be continued, so the read thread is made to end it.
            if (iDone > 0)
            {
                ::shutdown(socket, SHUT_RDWR);
            }
            // With nothing sent yet the stream is still whole and the connection stays up.
            return TCPIP_RESULT_TIMEOUT;
        }
    }
    return TCPIP_RESULT_OK;
}

TCPIPState COrvTCPIPBase::GetState() const
{
    // An atomic read without the lock, so the value may already be stale.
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
    m_oFraming.Set(prefixSize, byteOrder);
}

void COrvTCPIPBase::OnReceive(const char*, int) {}

void COrvTCPIPBase::OnConnectionChanged(bool up, int)
{
    // Copied under the lock so that the traces below run without holding it.
    std::string sAddress;
    uint16_t wPort;
    {
        COrvLock oLock(m_oStateMutex);
        sAddress = m_sAddress;
        wPort = m_wPort;
    }
    if (up)
    {
        // Wakes AwaitConnected.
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
    // Signalled after the state is set, so a Disconnect woken by it finds the connection down.
    m_oDisconnected.Signal();
}

bool COrvTCPIPBase::HandleData(const char* data, int length)
{
    // Counts the blocks handed in, not the frames extracted from them.
    ++m_uBlocksReceived;
    // Extract passes each complete frame to OnReceive and returns 0, or the size of a frame over
    // MaxFrameSize; false tells the caller to end the connection, as the trace announces.
    const uint64_t uTooLong =
        m_oFraming.Extract(data, length, [this](const char* frame, int size) { OnReceive(frame, size); });
    if (uTooLong == 0)
    {
        return true;
    }
    TraceIf(m_oTrace, TRACE_WARNING,
            [&](std::ostream& o)
            {
                o << "Frame of " << uTooLong << " bytes exceeds the limit of " << MaxFrameSize
                  << " bytes, dropping the connection to TCP/IP-Address=" << GetAddress();
            });
    return false;
}

void COrvTCPIPBase::CloseSocket()
{
    // The handle is taken and cleared under the lock, so only one caller gets to close it. A
    // shared socket is only forgotten here, never shut down or closed.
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
    OrvSockets::CloseDescriptor(hSocket);
}

bool COrvTCPIPBase::CommitConnection(int socket, bool shared)
{
    COrvLock oLock(m_oStateMutex);
    // Stored even when the attempt is refused, so that the CloseSocket run by CancelAttempt finds
    // the socket and closes it.
    m_hSocket = socket;
    m_bSharedSocket = shared;
    if (m_bAttemptCancelled || m_iState != TCPIP_STATE_CONNECTING)
    {
        return false;
    }
    m_iState = TCPIP_STATE_CONNECTED;
    m_bReading = false;
    // The local port is read from the socket, which gives the port chosen by the system when none
    // was bound.
    m_wLocalPort = OrvSockets::LocalPortOf(socket);
    if (!shared && m_iType == TCPIP_TYPE_TCP)
    {
        OrvSockets::BlockReceives(socket);
    }
    return true;
}

void COrvTCPIPBase::AbandonAttempt()
{
    // Signals only when an attempt was actually cancelled; a connection that is already up is left
    // alone.
    if (MarkAttemptCancelled())
    {
        m_oConnected.Signal();
    }
}

TCPIPResult COrvTCPIPBase::AwaitConnection(int timeoutMs)
{
    std::string sAddress;
    uint16_t wPort;
    {
        COrvLock oLock(m_oStateMutex);
        sAddress = m_sAddress;
        wPort = m_wPort;
    }
    // Waits on an attempt started with timeout -2, using the address and port stored for it.
    return AwaitConnected(sAddress, wPort, true, timeoutMs);
}

bool COrvTCPIPBase::MarkAttemptCancelled()
{
    COrvLock oLock(m_oStateMutex);
    // A connection that is up or going down is no longer an attempt; false tells the caller that
    // it came up.
    if (m_iState == TCPIP_STATE_CONNECTED || m_iState == TCPIP_STATE_DISCONNECTING)
    {
        return false;
    }
    m_bAttemptCancelled = true;
    m_bAttemptPending = false;
    if (m_iState == TCPIP_STATE_CONNECTING)
    {
        // Only connecting falls back to disconnected; the cancel flag is set in every state that
        // reaches here.
        m_iState = TCPIP_STATE_DISCONNECTED;
    }
    // Wakes a connect in progress.
    ShutdownSocketLocked();
    return true;
}

bool COrvTCPIPBase::CancelAttempt()
{
    if (!MarkAttemptCancelled())
    {
        return false;
    }
    // Waits until the connect thread has left the attempt.
    {
        // Taken and released at once, only to wait for the connect thread.
        COrvLock oAttempt(m_oAttemptMutex);
    }
    CloseSocket();
    return true;
}

bool COrvTCPIPBase::TakePendingAttempt()
{
    COrvLock oLock(m_oStateMutex);
    // Read and cleared together, so each attempt is taken only once.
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
    // The socket is closed before the loss is reported; the report then sets the state to
    // disconnected unless a newer attempt is pending.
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
    // shutdown keeps the descriptor valid while it makes blocked calls return. A shared socket is
    // skipped, since shutting it down would also cut off the other users of the same socket.
    if (m_hSocket != -1 && !m_bSharedSocket)
    {
        ::shutdown(m_hSocket, SHUT_RDWR);
    }
}
