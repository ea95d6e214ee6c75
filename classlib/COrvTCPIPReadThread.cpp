/*
 * Runs the receive loop of one connection. Each pass copies the owner's state, socket, type and
 * reading flag under the state mutex. It then sleeps on the start event while reading is off,
 * reads one block while connected, or otherwise ends the connection. Received bytes go to the
 * owner's HandleData. A refusal, a stream's empty read, a poll failure or any receive error other
 * than an interrupt or would-block ends the connection.
 */
#include "COrvTCPIPReadThread.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "COrvLock.h"
#include "OrvSockets.h"
#include "OrvTraceIf.h"

using OrvSockets::Hex;

namespace
{
constexpr std::size_t kReceiveBlockSize = 16384;
} // namespace

COrvTCPIPBase::CReadThread::~CReadThread()
{
    // The flag is set and the event signalled before Stop joins, so a loop blocked on
    // m_oStartReading wakes, sees the flag and returns.
    m_bStop = true;
    m_oStartReading.Signal();
    Stop();
}

void COrvTCPIPBase::CReadThread::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    m_oStartReading.SetName(COrvTrace::ComposeTraceName("m_oStartReading", &m_oTrace).c_str());
}

void COrvTCPIPBase::CReadThread::Run()
{
    TraceIf(m_oTrace, TRACE_DEBUG2,
            [](std::ostream& o) { o << "Main loop of read thread is running now." << ORV_TRACE_LOCATION; });
    // Sized once here; every turn then receives up to this full size, 16384 bytes, into it.
    m_oBlock.resize(kReceiveBlockSize);
    while (!m_bStop)
    {
        int iState;
        int hSocket;
        int iType;
        bool bReading;
        {
            // The snapshot is taken under the mutex, so a turn works on one consistent state
            // without holding the lock while it blocks in recv.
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
    const ssize_t iCount = ReceiveBlock(socket, type);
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
    HandleReadError(socket);
}

ssize_t COrvTCPIPBase::CReadThread::ReceiveBlock(int socket, int type)
{
    if (type != TCPIP_TYPE_UDP)
    {
        // Blocks for up to a wake slice (BlockReceives).
        return recv(socket, m_oBlock.data(), m_oBlock.size(), 0);
    }
    sockaddr_in oPeer{};
    socklen_t iPeerLength = sizeof oPeer;
    // With MSG_DONTWAIT an idle datagram socket fails with EAGAIN, which HandleReadError turns
    // into a poll of up to one wake slice.
    const ssize_t iCount = recvfrom(socket, m_oBlock.data(), m_oBlock.size(), MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&oPeer), &iPeerLength);
    if (iCount >= 0)
    {
        COrvLock oLock(m_roOwner.m_oStateMutex);
        m_roOwner.m_oDatagramPeer = oPeer;
        m_roOwner.m_iDatagramPeerLength = iPeerLength;
    }
    return iCount;
}

void COrvTCPIPBase::CReadThread::HandleReadError(int socket)
{
    // errno is saved first, before tracing or polling can overwrite it.
    const int iError = errno;
    if (iError == EINTR)
    {
        return;
    }
    if (iError == EAGAIN || iError == EWOULDBLOCK)
    {
        // A timeout or readiness just returns, so the next loop pass reads the state again; only a
        // poll error ends the connection.
        if (OrvSockets::PollFor(socket, POLLIN, OrvSockets::kWakeSliceMs) < 0)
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
    if (iError == ECONNRESET)
    {
        // The peer closed with data it had not read: a close, not a failure.
        TraceIf(m_oTrace, TRACE_DEBUG,
                [&](std::ostream& o) {
                    o << "recv: connection has been reset by the peer for socket 0x" << std::hex << Hex(socket)
                      << ORV_TRACE_LOCATION;
                });
    }
    else
    {
        TraceIf(m_oTrace, TRACE_WARNING,
                [&](std::ostream& o)
                { o << "recv failed for socket 0x" << std::hex << Hex(socket) << ", WSA-RC=0x" << Hex(iError); });
    }
    m_roOwner.EndConnection();
}
