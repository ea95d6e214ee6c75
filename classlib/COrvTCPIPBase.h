#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COrvEvent.h"
#include "COrvLengthFraming.h"
#include "COrvMutex.h"
#include "COrvTrace.h"

class COrvDeadline;

enum TCPIPState : int
{
    TCPIP_STATE_DISCONNECTED = 1,
    TCPIP_STATE_CONNECTING = 2,
    TCPIP_STATE_CONNECTED = 3,
    TCPIP_STATE_DISCONNECTING = 4,
    TCPIP_STATE_NOT_INITIALIZED = 5,
};

// Result of Connect, Disconnect and Send.
enum TCPIPResult : int
{
    TCPIP_RESULT_OK = 1,
    TCPIP_RESULT_FAILED = 2,
    TCPIP_RESULT_NOT_CONNECTED = 3,
    TCPIP_RESULT_TIMEOUT = 4,
    TCPIP_RESULT_NOT_ALLOWED = 5,
    TCPIP_RESULT_NOT_INITIALIZED = 6,
};

enum TCPIPType : int
{
    TCPIP_TYPE_TCP = 1,
    TCPIP_TYPE_UDP = 2,
};

// One socket connection: a client that connects to a server (active) or a
// server end that listens and takes one client (passive), over TCP or UDP.
// A connect thread makes the connection, a read thread receives; received
// bytes pass through the optional length-prefix framing before OnReceive.
//
// Passive connections on the same address text, port and type share one
// listening socket and take turns at accepting (COrvServerSocketTable), so a
// pool of them serves several clients on one port.
//
// Notifications run on the connection's own threads. A derived class calls
// StopConnection in its destructor, so that no notification reaches it while
// its members go.
class COrvTCPIPBase
{
public:
    // Largest frame a framed stream may carry; a longer announced frame
    // drops the connection.
    static constexpr std::size_t MaxFrameSize = COrvLengthFraming::MaxFrameSize;

    COrvTCPIPBase();
    virtual void SetName(const char* name);
    virtual ~COrvTCPIPBase();

    COrvTCPIPBase(const COrvTCPIPBase&) = delete;
    COrvTCPIPBase& operator=(const COrvTCPIPBase&) = delete;

    // timeoutMs -2 returns once the attempt is started, -1 waits without
    // limit. A connect that timed out is cancelled: it never comes up later.
    TCPIPResult ConnectToServer(const char* address, uint16_t port, int timeoutMs, int type = TCPIP_TYPE_TCP);
    // Listens on address and port (0 picks a free one, see GetLocalPort) and
    // takes one client.
    TCPIPResult AwaitConnectionFromClient(const char* address, uint16_t port, int timeoutMs, int type = TCPIP_TYPE_TCP);
    TCPIPResult Connect(const char* address, uint16_t port, bool active, int timeoutMs, int type);
    // Time-out when the read thread did not confirm the disconnection in
    // time; the state then stays disconnecting until it does.
    TCPIPResult Disconnect(int timeoutMs);
    // Sends every byte within timeoutMs (-1 without limit). A time-out after
    // part of the data went out drops the connection, whose stream would
    // otherwise continue inside a frame.
    TCPIPResult Send(const char* data, int length, int timeoutMs);

    TCPIPState GetState() const;
    std::string GetStateName() const;
    std::string GetAddress() const;
    // Blocks received so far. A block is counted before its frames are handed
    // on, so a count taken before sending is below that of every block that
    // arrives after it, and a frame belongs to the block counted last.
    uint64_t GetBlocksReceived() const { return m_uBlocksReceived.load(); }
    // The port that a passive connection listens on, or the local port of an
    // active connection once it is connected; 0 when there is none.
    uint16_t GetLocalPort() const;

    // prefixSize 1, 2 or 4 frames the stream, any other value leaves it
    // unframed; byteOrder 2 reads the prefix most significant byte first.
    void SetFraming(int prefixSize, int byteOrder);

    // Disconnects, cancels a connect or listen under way and stops both
    // threads; the connection is inert afterwards. Returns within about a
    // second unless a notification blocks.
    void StopConnection();
    // Tells a connect or listen under way to give up at its next turn, without
    // waiting for it: a pool that stops all of its connections lets them wind
    // down together instead of one after the other. A Connect waiting for the
    // attempt ends at once, with a time-out.
    void AbandonAttempt();
    // After a Connect with timeoutMs -2: waits for the attempt's outcome as a
    // Connect with that time-out does.
    TCPIPResult AwaitConnection(int timeoutMs);

protected:
    // Read thread: one received block, or one whole frame with its prefix.
    // The bytes are valid only during the call.
    virtual void OnReceive(const char* data, int length);
    // up: on the connect thread; down: on the connect thread (failed connect
    // or listen turn, socket -1 or the listening socket) or the read thread
    // (socket -1). Overrides call the base first.
    virtual void OnConnectionChanged(bool up, int socket);

    // Read thread: hands a received block on, unframed as it came, framed
    // as the whole frames it completes (buffering the rest). false when the
    // block announced a frame longer than MaxFrameSize.
    bool HandleData(const char* data, int length);

    void CloseSocket();
    // Ends the connection without waiting for the read thread to confirm
    // it; safe on any thread, the read thread's own included.
    void DropConnection();

private:
    class CReadThread;
    class CConnectThread;

    // Connect thread: the connection is up on socket unless the attempt was
    // cancelled meanwhile.
    bool CommitConnection(int socket, bool shared);
    // Cancels an attempt that did not come up; false when it is up already.
    bool CancelAttempt();
    // The part of a cancel that does not wait; false when the connection is up.
    bool MarkAttemptCancelled();
    bool TakePendingAttempt();
    bool IsAttemptCancelled() const;
    // Read thread: closes the socket and reports the connection down.
    void EndConnection();
    void AdoptSocket(int socket);
    void SetLocalPort(uint16_t port);
    void ShutdownSocketLocked();
    // A connected connection becomes disconnecting and its read thread is
    // woken to end it. The state it was in.
    int BeginDisconnect();

    // Connect's steps: the state change to connecting (or the refusal), the
    // attempt's parameters, and the wait for its outcome.
    TCPIPResult BeginConnect(const std::string& address, uint16_t port, int type);
    bool PrepareAttempt(const std::string& address, uint16_t port, bool active, int type);
    TCPIPResult AwaitConnected(const std::string& address, uint16_t port, bool active, int timeoutMs);

    // Where Send writes to, taken under the state mutex.
    struct CSendTarget
    {
        int hSocket;
        bool bToDatagramPeer;
        sockaddr_in oPeer;
        socklen_t iPeerLength;
    };
    bool GetSendTarget(CSendTarget& target);
    static TCPIPResult SendDatagram(const CSendTarget& target, const char* data, int length);
    static TCPIPResult SendStream(int socket, const char* data, int length, const COrvDeadline& deadline);

    COrvTrace m_oTrace{"COrvTCPIPBase"};
    std::unique_ptr<CReadThread> m_poReadThread;
    std::unique_ptr<CConnectThread> m_poConnectThread;

    // Guards the socket, the attempt flags, address, port and datagram peer
    // (and every state change). Never held while calling out or tracing.
    mutable COrvMutex m_oStateMutex;
    std::atomic<int> m_iState{TCPIP_STATE_DISCONNECTED};
    int m_hSocket = -1;
    // The socket belongs to the server-socket table (passive UDP): it is
    // forgotten, never shut down or closed, by this connection.
    bool m_bSharedSocket = false;
    bool m_bAttemptPending = false;
    bool m_bAttemptCancelled = false;
    // Set once the up notification has returned: the read thread starts only
    // then, so that a down notification never overtakes it.
    bool m_bReading = false;
    uint16_t m_wLocalPort = 0;

    COrvLengthFraming m_oFraming;
    // Written by the read thread only.
    std::atomic<uint64_t> m_uBlocksReceived{0};
    COrvEvent m_oDisconnected;
    COrvEvent m_oConnected;

    uint16_t m_wPort = 0;
    std::string m_sAddress;
    int m_iType = TCPIP_TYPE_TCP;
    sockaddr_in m_oDatagramPeer{};
    socklen_t m_iDatagramPeerLength = sizeof(sockaddr_in);

    // Serialises senders; CloseSocket takes it, so no send runs on a closed
    // descriptor.
    COrvMutex m_oSendMutex;
    // Held by the connect thread for each attempt; Connect takes it to set
    // the parameters, a cancel to wait for the attempt's end.
    COrvMutex m_oAttemptMutex;
};
