/*
 * Drives the connection class over loopback through CRecordingConnection, which counts up and down
 * notifications and stores received frames, with raw sockets from the support header as the far
 * end. Each test starts a connection with ConnectToServer or AwaitConnectionFromClient, waits on
 * the recorder's counters (each wait bounded by kWaitMs), then checks result codes and GetState.
 * Together the tests pin down which requests each state refuses, that a timed-out or failed
 * attempt has no late effect on the next one, and that disconnect, peer close and destruction all
 * end the connection.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "OrvSockets.h"
#include "TcpIpTestSupport.h"

using namespace tcptest;

namespace
{
// Counts the entries of /proc/self/fd, the process's open descriptors; the iterator's own
// descriptor is among them on every call, so two counts taken this way can be compared.
std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        ++count;
    }
    return count;
}
} // namespace

TEST(TcpIpTest, ClientAndServerExchangeFramesOverLoopback)
{
    CRecordingConnection server;
    // Both ends use the same framing; MakeFrame with byteOrder 1 writes the length least
    // significant byte first, so the 5-byte request starts with 0x05 0x00 and the 3000-byte reply
    // with 0xB8 0x0B.
    server.SetFraming(2, 1);
    // Port 0 lets the system pick a free port, read back with GetLocalPort; with -2 the call
    // returns before any client came, so the state is still connecting, as checked next.
    ASSERT_EQ(server.AwaitConnectionFromClient("127.0.0.1", 0, -2), TCPIP_RESULT_OK);
    EXPECT_EQ(server.GetState(), TCPIP_STATE_CONNECTING);
    ASSERT_NE(server.GetLocalPort(), 0);

    CRecordingConnection client;
    client.SetFraming(2, 1);
    ASSERT_EQ(client.ConnectToServer("localhost", server.GetLocalPort(), kWaitMs), TCPIP_RESULT_OK);
    ASSERT_TRUE(server.WaitForUps(1));
    // Connect returns once the connection is up, which may be before the
    // notification has recorded the socket's options.
    ASSERT_TRUE(client.WaitForUps(1)) << "the client's notification of the connection did not come";
    EXPECT_EQ(client.GetState(), TCPIP_STATE_CONNECTED);
    EXPECT_EQ(client.GetStateName(), "connected");
    EXPECT_EQ(client.GetAddress(), "localhost");
    // Small telegrams must not wait for delayed acknowledgements.
    EXPECT_TRUE(client.NoDelayAtUp());
    EXPECT_TRUE(server.NoDelayAtUp());

    const std::string request = MakeFrame(2, 1, 5, 'r');
    const std::string reply = MakeFrame(2, 1, 3000, 'c');
    ASSERT_EQ(client.Send(request.data(), static_cast<int>(request.size()), 1000), TCPIP_RESULT_OK);
    ASSERT_TRUE(server.WaitForFrames(1));
    ASSERT_EQ(server.Send(reply.data(), static_cast<int>(reply.size()), 1000), TCPIP_RESULT_OK);
    ASSERT_TRUE(client.WaitForFrames(1));
    // Each side records the whole frame, length prefix included, as a single entry.
    EXPECT_EQ(server.Frames(), std::vector<std::string>{request});
    EXPECT_EQ(client.Frames(), std::vector<std::string>{reply});

    // The server end sees the client leave.
    EXPECT_EQ(client.Disconnect(1000), TCPIP_RESULT_OK);
    ASSERT_TRUE(server.WaitForDowns(1));
    EXPECT_EQ(server.GetState(), TCPIP_STATE_DISCONNECTED);
}

TEST(TcpIpTest, SendDeliversEveryByteOfALargeBlock)
{
    ClientAndPeer link;
    ASSERT_TRUE(link.Connect());
    // Far more than the socket buffers take at once: send must loop.
    std::string block(8 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        // The byte at i is i*7 + i/251 cut to a char, so the pattern shifts every 251 bytes
        // instead of repeating every 256; for i = 251 it is 1757 + 1 = 1758, which is 222 as an
        // unsigned byte, and a lost or reordered chunk changes the compared bytes.
        block[i] = static_cast<char>(i * 7 + i / 251);
    }
    // The peer reads on its own thread while Send runs, since the block can only drain if someone
    // reads it; 30 s bounds both sides.
    auto reader = std::async(std::launch::async, [&] { return ReadBytes(link.peer.Get(), block.size(), 30000); });
    EXPECT_EQ(link.client->Send(block.data(), static_cast<int>(block.size()), 30000), TCPIP_RESULT_OK);
    EXPECT_TRUE(reader.get() == block);
}

TEST(TcpIpTest, SendToAPeerThatStopsReadingTimesOutAndDropsTheConnection)
{
    ClientAndPeer link;
    ASSERT_TRUE(link.Connect());
    const std::string block(64 * 1024 * 1024, 'x');
    // The peer never reads, so the 64 MiB block stalls once the socket buffers are full and Send
    // gives up after 200 ms.
    EXPECT_EQ(link.client->Send(block.data(), static_cast<int>(block.size()), 200), TCPIP_RESULT_TIMEOUT);
    // Part of the block went out: the stream is broken and the read thread ends it.
    ASSERT_TRUE(link.client->WaitForDowns(1));
    EXPECT_EQ(link.client->GetState(), TCPIP_STATE_DISCONNECTED);
    // After the drop, Send is refused as not connected rather than timing out again.
    EXPECT_EQ(link.client->Send("a", 1, 200), TCPIP_RESULT_NOT_CONNECTED);
}

TEST(TcpIpTest, ConnectThatTimedOutNeverComesUpLater)
{
    CHangingServer server;
    CRecordingConnection client;
    // The hanging server's full accept queue keeps the connect pending until its 200 ms run out.
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", server.Port(), 200), TCPIP_RESULT_TIMEOUT);
    EXPECT_EQ(client.GetState(), TCPIP_STATE_DISCONNECTED);

    // Room in the queue now: a connect left running would complete.
    server.AcceptFor(1500);
    // No up notification and no state change after the queue was drained show that the timed-out
    // attempt was abandoned, not left running.
    EXPECT_EQ(client.Ups(), 0);
    EXPECT_EQ(client.GetState(), TCPIP_STATE_DISCONNECTED);
}

TEST(TcpIpTest, SignalOfAnEarlierConnectionDoesNotReportANewConnect)
{
    CRawServer listening;
    CHangingServer hanging;
    CRecordingConnection client;
    // Nobody waits for this connection: its signal is left pending.
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", listening.Port(), -2), TCPIP_RESULT_OK);
    ASSERT_TRUE(client.WaitForUps(1));
    ASSERT_EQ(client.Disconnect(1000), TCPIP_RESULT_OK);

    // The second connect must not take the first connection's leftover signal as its success; it
    // has to time out against the hanging server.
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", hanging.Port(), 200), TCPIP_RESULT_TIMEOUT);
    EXPECT_EQ(client.GetState(), TCPIP_STATE_DISCONNECTED);
}

TEST(TcpIpTest, RefusedConnectReportsTheConnectionDown)
{
    CRawServer notListening(false);
    CRecordingConnection client;
    // A refused connect is reported as a timeout, with exactly one down notification.
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", notListening.Port(), 500), TCPIP_RESULT_TIMEOUT);
    EXPECT_EQ(client.Downs(), 1);
    EXPECT_EQ(client.GetState(), TCPIP_STATE_DISCONNECTED);

    // The next attempt works on a fresh socket.
    CRawServer listening;
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", listening.Port(), kWaitMs), TCPIP_RESULT_OK);
}

// Holds back the report of the first failed attempt until it is released.
class CLateDownReport : public CRecordingConnection
{
public:
    // Stops the connection before this class's promises and flag are destroyed, since a held-back
    // notification uses them; members go only after this body returns.
    ~CLateDownReport() override { StopConnection(); }

    std::promise<void> entered;
    std::promise<void> release;

protected:
    void OnConnectionChanged(bool up, int socket) override
    {
        // Only the first down report is held, so entered is set once; a second set_value on the
        // same promise would throw.
        if (!up && !m_bHeldBack)
        {
            m_bHeldBack = true;
            entered.set_value();
            // Bounded, so that a failing test still ends.
            release.get_future().wait_for(std::chrono::milliseconds(kWaitMs));
        }
        // The held report still reaches the recorder, late, once the wait ends.
        CRecordingConnection::OnConnectionChanged(up, socket);
    }

private:
    bool m_bHeldBack = false;
};

TEST(TcpIpTest, LateReportOfAFailedAttemptDoesNotEndTheNextConnect)
{
    CRawServer notListening(false);
    CRawServer listening;
    CLateDownReport client;
    // The refused attempt times out after 100 ms while its down report is held on the notifying
    // thread.
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", notListening.Port(), 100), TCPIP_RESULT_TIMEOUT);
    ASSERT_EQ(client.entered.get_future().wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);

    // The next connect starts while the old report is still pending; releasing it afterwards must
    // leave this connection up.
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", listening.Port(), -2), TCPIP_RESULT_OK);
    client.release.set_value();
    EXPECT_TRUE(client.WaitForUps(1));
    EXPECT_EQ(client.GetState(), TCPIP_STATE_CONNECTED);
}

TEST(TcpIpTest, UnresolvableAddressIsAFailure)
{
    // Covers an octet above 255, a fifth dotted part and a name under the .invalid domain, which
    // never resolves; both connection directions must fail outright, not time out.
    for (const char* address : {"256.0.0.1", "127.0.0.1.5", "", "no-such-host.invalid"})
    {
        CRecordingConnection connection;
        EXPECT_EQ(connection.ConnectToServer(address, 5002, 100), TCPIP_RESULT_FAILED) << address;
        EXPECT_EQ(connection.AwaitConnectionFromClient(address, 0, -2), TCPIP_RESULT_FAILED) << address;
        EXPECT_EQ(connection.GetState(), TCPIP_STATE_DISCONNECTED) << address;
    }
}

TEST(TcpIpTest, PeerCloseLeavesTheDisconnectedState)
{
    ClientAndPeer link;
    ASSERT_TRUE(link.Connect());
    link.peer.Reset();
    ASSERT_TRUE(link.client->WaitForDowns(1));
    // The down report after a peer close carries -1 as its socket.
    EXPECT_EQ(link.client->LastDownSocket(), -1);
    EXPECT_EQ(link.client->GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(link.client->Send("a", 1, 100), TCPIP_RESULT_NOT_CONNECTED);
    // Disconnect on a connection that is already down is refused, not treated as a no-op.
    EXPECT_EQ(link.client->Disconnect(100), TCPIP_RESULT_NOT_ALLOWED);
}

TEST(TcpIpTest, RequestsAreRefusedOutsideTheirStates)
{
    CHangingServer hanging;
    CRecordingConnection client;
    // A new connection is disconnected: Send reports not connected and Disconnect is not allowed.
    EXPECT_EQ(client.Send("a", 1, 100), TCPIP_RESULT_NOT_CONNECTED);
    EXPECT_EQ(client.Disconnect(100), TCPIP_RESULT_NOT_ALLOWED);

    ASSERT_EQ(client.ConnectToServer("127.0.0.1", hanging.Port(), -2), TCPIP_RESULT_OK);
    EXPECT_EQ(client.GetState(), TCPIP_STATE_CONNECTING);
    // While connecting, Send and a second connect are both refused as not allowed.
    EXPECT_EQ(client.Send("a", 1, 100), TCPIP_RESULT_NOT_ALLOWED);
    EXPECT_EQ(client.ConnectToServer("127.0.0.1", hanging.Port(), -2), TCPIP_RESULT_NOT_ALLOWED);

    ClientAndPeer link;
    ASSERT_TRUE(link.Connect());
    // A connected client refuses another connect; after Disconnect it gives the disconnected
    // state's answers again.
    EXPECT_EQ(link.client->ConnectToServer("127.0.0.1", link.server.Port(), 100), TCPIP_RESULT_NOT_ALLOWED);
    EXPECT_EQ(link.client->Disconnect(1000), TCPIP_RESULT_OK);
    EXPECT_EQ(link.client->GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(link.client->Disconnect(100), TCPIP_RESULT_NOT_ALLOWED);
    EXPECT_EQ(link.client->Send("a", 1, 100), TCPIP_RESULT_NOT_CONNECTED);
}

TEST(TcpIpTest, DisconnectReportsATimeoutWhileTheReadThreadIsBusy)
{
    ClientAndPeer link;
    std::promise<void> entered;
    std::promise<void> release;
    // A future can be taken from a promise only once, so it is taken here and shared into the
    // callback.
    std::shared_future<void> released = release.get_future().share();
    // The callback blocks the read thread inside a frame until release is set, so Disconnect
    // cannot finish meanwhile.
    link.client->onFrame = [&](const std::string&)
    {
        entered.set_value();
        // Bounded, so that a failing test still ends.
        released.wait_for(std::chrono::milliseconds(kWaitMs));
    };
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(WriteAll(link.peer.Get(), "x"));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);

    // Disconnect gives up after 100 ms and leaves the state disconnecting; the down report only
    // follows once the read thread is released.
    EXPECT_EQ(link.client->Disconnect(100), TCPIP_RESULT_TIMEOUT);
    EXPECT_EQ(link.client->GetState(), TCPIP_STATE_DISCONNECTING);
    release.set_value();
    ASSERT_TRUE(link.client->WaitForDowns(1));
    EXPECT_EQ(link.client->GetState(), TCPIP_STATE_DISCONNECTED);
}

TEST(TcpIpTest, DestructionReturnsWhateverTheConnectionIsDoing)
{
    // Each block destroys a connection in a different state (connecting, listening, reading); the
    // test passes only if every destructor returns.
    CHangingServer hanging;
    {
        CRecordingConnection connecting;
        ASSERT_EQ(connecting.ConnectToServer("127.0.0.1", hanging.Port(), -2), TCPIP_RESULT_OK);
    }
    {
        CRecordingConnection listening;
        ASSERT_EQ(listening.AwaitConnectionFromClient("127.0.0.1", 0, -2), TCPIP_RESULT_OK);
    }
    {
        ClientAndPeer reading;
        ASSERT_TRUE(reading.Connect());
        // Destroying the client while its read thread waits must close the socket.
        reading.client.reset();
        // The peer sees the connection closed.
        EXPECT_EQ(ReadBytes(reading.peer.Get(), 1), "");
    }
}

TEST(TcpIpTest, PassiveConnectionsShareOneListeningSocket)
{
    CRecordingConnection first;
    CRecordingConnection second;
    ASSERT_EQ(first.AwaitConnectionFromClient("127.0.0.1", 0, -2), TCPIP_RESULT_OK);
    ASSERT_EQ(second.AwaitConnectionFromClient("127.0.0.1", 0, -2), TCPIP_RESULT_OK);
    // The second listen on port 0 shares the first one's socket, so both report the same port.
    ASSERT_EQ(first.GetLocalPort(), second.GetLocalPort());

    // Each client gets a connection of its own.
    CFd clientA = RawConnect(first.GetLocalPort());
    CFd clientB = RawConnect(first.GetLocalPort());
    ASSERT_TRUE(first.WaitForUps(1));
    ASSERT_TRUE(second.WaitForUps(1));
    ASSERT_TRUE(WriteAll(clientA.Get(), "A"));
    ASSERT_TRUE(WriteAll(clientB.Get(), "B"));
    ASSERT_TRUE(first.WaitForFrames(1));
    ASSERT_TRUE(second.WaitForFrames(1));
    std::string both = first.Received() + second.Received();
    // Which connection accepted which client is not fixed, so the received bytes are compared
    // after sorting.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, "AB");
}

TEST(TcpIpTest, PassiveConnectionAcceptsAgainAfterItsClientLeft)
{
    CRecordingConnection server;
    ASSERT_EQ(server.AwaitConnectionFromClient("127.0.0.1", 0, -2), TCPIP_RESULT_OK);
    const uint16_t port = server.GetLocalPort();
    {
        CFd client = RawConnect(port);
        ASSERT_TRUE(server.WaitForUps(1));
    }
    // The raw client closed at the end of the block above, which must bring the server down before
    // it listens again.
    ASSERT_TRUE(server.WaitForDowns(1));
    ASSERT_EQ(server.AwaitConnectionFromClient("127.0.0.1", 0, -2), TCPIP_RESULT_OK);
    CFd client = RawConnect(server.GetLocalPort());
    // The up count covers the object's whole life, so the second client makes it 2.
    ASSERT_TRUE(server.WaitForUps(2));
    const std::string greeting = "hello";
    ASSERT_EQ(server.Send(greeting.data(), static_cast<int>(greeting.size()), 1000), TCPIP_RESULT_OK);
    EXPECT_EQ(ReadBytes(client.Get(), greeting.size()), greeting);
}

TEST(TcpIpTest, ListenOnABusyPortFailsAndClosesItsSocket)
{
    CRawServer busy;
    CRecordingConnection server;
    // Counted after both objects exist, so only a descriptor the failed listen leaves open changes
    // the count.
    const std::size_t before = OpenDescriptors();
    // The raw server holds the port, so binding to it fails.
    EXPECT_EQ(server.AwaitConnectionFromClient("127.0.0.1", busy.Port(), -2), TCPIP_RESULT_FAILED);
    EXPECT_EQ(server.GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(TcpIpTest, DatagramConnectionsExchangeAndAnswerTheSender)
{
    CRecordingConnection server;
    ASSERT_EQ(server.AwaitConnectionFromClient("127.0.0.1", 0, Scaled(1000), TCPIP_TYPE_UDP), TCPIP_RESULT_OK);
    CRecordingConnection client;
    ASSERT_EQ(client.ConnectToServer("127.0.0.1", server.GetLocalPort(), 1000, TCPIP_TYPE_UDP), TCPIP_RESULT_OK);

    ASSERT_EQ(client.Send("ping", 4, 1000), TCPIP_RESULT_OK);
    ASSERT_TRUE(server.WaitForFrames(1));
    // For UDP there is no accepted socket; the server's answer must go to the address the ping
    // came from.
    ASSERT_EQ(server.Send("pong", 4, 1000), TCPIP_RESULT_OK);
    ASSERT_TRUE(client.WaitForFrames(1));
    EXPECT_EQ(server.Frames(), std::vector<std::string>{"ping"});
    EXPECT_EQ(client.Frames(), std::vector<std::string>{"pong"});
    EXPECT_EQ(server.Disconnect(1000), TCPIP_RESULT_OK);
}

TEST(TcpIpTest, PossibleHostAddresses)
{
    // Accepted: a dotted IPv4 address, a name, an IPv6 address with a zone suffix, a name with
    // bytes above 0x7F and a name of exactly 255 characters.
    for (const std::string& address :
         {std::string("192.168.0.100"), std::string("gateway.example"), std::string("fe80::1%eth0"),
          std::string("b\xC3\xBCro.example"), std::string(255, 'a')})
        EXPECT_TRUE(OrvSockets::IsPossibleHostAddress(address)) << address;
    // Rejected: 256 characters, a trailing or leading space, tab, newline, the 0x7F byte and an
    // embedded NUL, kept by the length-3 constructor.
    for (const std::string& address :
         {std::string(256, 'a'), std::string("10.0.0.1 "), std::string(" 10.0.0.1"), std::string("a\tb"),
          std::string("a\nb"), std::string("a\x7F"), std::string("a\0b", 3)})
        EXPECT_FALSE(OrvSockets::IsPossibleHostAddress(address)) << address;
}
