// The simulated gateway over TCP, driven by a raw socket client.

#include "Loopback.h"
#include "SimFrameReader.h"
#include "SimGateway.h"
#include "TestDeadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// One TCP connection that reads whole frames and remembers how they arrived.
class RawClient
{
public:
    // Connects once in the constructor; a failed connect is only recorded in connected_, which the
    // tests check through Connected().
    RawClient(const std::string& address, uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in peer = SocketAddress(address, port);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
        // Disables Nagle's algorithm so small request frames are sent at once, not held back to be
        // merged.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~RawClient() { ::close(fd_); }

    bool Connected() const { return connected_; }

    void Send(const Bytes& bytes)
    {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // The next frame, or nullopt after the timeout or at the end of the stream.
    std::optional<SimTelegram> Receive(std::chrono::milliseconds timeout = Scaled(5s))
    {
        // One absolute deadline covers all reads, so a frame that arrives in many pieces still
        // gets only the given timeout in total.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            // Frames already buffered are handed out before polling again. This is how a batch
            // that came in a single read yields several frames.
            if (auto frame = reader_.Next())
            {
                return SimTelegram::Decode(*frame);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{fd_, POLLIN, 0};
            // Returns nullopt when the deadline has passed or poll reports nothing readable within
            // the time left.
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            {
                return std::nullopt;
            }
            uint8_t chunk[65536];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            // recv returning zero or an error ends the stream; closed_ lets a test tell this apart
            // from a timeout.
            if (got <= 0)
            {
                closed_ = true;
                return std::nullopt;
            }
            // Counts recv calls, so a test can see whether a frame arrived in one piece or
            // several.
            ++reads_;
            reader_.Append(chunk, static_cast<size_t>(got));
        }
    }

    // Sends one request and waits for the next frame, which is assumed to be its confirmation.
    SimTelegram Request(uint16_t command, uint16_t number, const Bytes& data = {})
    {
        Send(SimTelegram::Make(command, number, data).Encode());
        const auto reply = Receive();
        EXPECT_TRUE(reply) << "no confirmation of " << command;
        // A missing reply becomes a default telegram after a failed expectation, so the caller's
        // own checks still run.
        return reply.value_or(SimTelegram{});
    }

    bool Closed() const { return closed_; }
    int Reads() const { return reads_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    int reads_ = 0;
    SimFrameReader reader_;
};

class SimGatewayTest : public testing::Test
{
protected:
    // The gateway picks a free loopback address, and the client connects to that address and the
    // gateway's port. A failed start ends the test before any client exists.
    void StartGateway(SimDeviceType type = SimDeviceType::Spi)
    {
        gateway = std::make_unique<SimGateway>(type);
        ASSERT_TRUE(gateway->StartOnFreeLoopback()) << gateway->LastError();
        client = std::make_unique<RawClient>(gateway->Address(), gateway->Port());
        ASSERT_TRUE(client->Connected());
    }

    void SetUp() override { StartGateway(); }

    std::unique_ptr<SimGateway> gateway;
    std::unique_ptr<RawClient> client;
};

// A confirmation carries the request's command with bit 15 set and the same number, and its length
// and check must be consistent.
void ExpectConfirmation(const SimTelegram& reply, uint16_t command, uint16_t number, const Bytes& data)
{
    EXPECT_EQ(reply.command, command | 0x8000);
    EXPECT_EQ(reply.number, number);
    EXPECT_EQ(reply.data, data);
    EXPECT_TRUE(reply.LengthOk());
    EXPECT_TRUE(reply.CheckOk());
}

TEST_F(SimGatewayTest, ListensOnTheDefaultSpiPortOfAFreeLoopbackAddress)
{
    // With no port given, the SPI gateway is expected on 5002, on a loopback address other than
    // 127.0.0.1.
    EXPECT_EQ(gateway->Port(), 5002);
    EXPECT_NE(gateway->Address(), "127.0.0.1");
    EXPECT_EQ(gateway->Address().rfind("127.", 0), 0u);

    // Port 0 lets the system choose a port, which Port() then reports as nonzero.
    SimGateway ephemeral(SimDeviceType::Analog);
    ASSERT_TRUE(ephemeral.Start("127.0.0.1", 0)) << ephemeral.LastError();
    EXPECT_NE(ephemeral.Port(), 0);
    // A second gateway on the same address and port must fail to start and leave an error text.
    SimGateway clash;
    EXPECT_FALSE(clash.Start(gateway->Address(), gateway->Port()));
    EXPECT_FALSE(clash.LastError().empty());
}

TEST_F(SimGatewayTest, AnswersTheGenericAndSpiCommands)
{
    ExpectConfirmation(client->Request(0x0301, 1), 0x0301, 1, {0x00});

    SimDeviceInfo info;
    info.firmwareVersion = 0x01020304;
    info.mac = {1, 2, 3, 4, 5, 6};
    gateway->SetDeviceInfo(info);
    const SimTelegram infoReply = client->Request(0x0309, 2);
    // The 21 data bytes are: return code at 0, firmware version little-endian at 1 to 4, MAC at 13
    // to 18, and device type at 19.
    ASSERT_EQ(infoReply.data.size(), 21u);
    EXPECT_EQ(Bytes(infoReply.data.begin(), infoReply.data.begin() + 5), (Bytes{0x00, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Bytes(infoReply.data.begin() + 13, infoReply.data.begin() + 19), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(infoReply.data[19], 3) << "device type";

    gateway->SetDigitalInputs(0x0A0B0C0D);
    // 0x0341 takes the outputs as a little-endian 32-bit word; here 0x0000000F.
    ExpectConfirmation(client->Request(0x0341, 3, {0x0F, 0x00, 0x00, 0x00}), 0x0341, 3, {0x00});
    EXPECT_EQ(gateway->DigitalOutputs(), 0x0Fu);
    // 0x0340 returns the inputs and then the outputs, each little-endian: 0x0A0B0C0D becomes 0D 0C
    // 0B 0A.
    ExpectConfirmation(client->Request(0x0340, 4), 0x0340, 4, {0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x0F, 0x00, 0x00, 0x00});

    gateway->SetStatusBytes({0x12, 0x34});
    ExpectConfirmation(client->Request(0x030A, 5), 0x030A, 5, {0x00, 0x12, 0x34});

    EXPECT_FALSE(gateway->LastSpiGlobals());
    // The first four bytes are 1000000 (0x000F4240) little-endian, followed by the three
    // single-byte values 1, 2 and 3.
    const Bytes globals{0x40, 0x42, 0x0F, 0x00, 0x01, 0x02, 0x03};
    ExpectConfirmation(client->Request(0x0307, 6, globals), 0x0307, 6, {0x00});
    ASSERT_TRUE(gateway->LastSpiGlobals());
    EXPECT_EQ(*gateway->LastSpiGlobals(), (SimSpiGlobals{1000000, 1, 2, 3}));
    Bytes expected{0x00};
    expected.insert(expected.end(), globals.begin(), globals.end());
    // 0x0308 reads back the last accepted globals after the return code.
    ExpectConfirmation(client->Request(0x0308, 7), 0x0308, 7, expected);

    // The confirmation carries the three sent bytes after return code 0.
    ExpectConfirmation(client->Request(0x0303, 8, {0x05, 0x00, 0x9F}), 0x0303, 8, {0x00, 0x05, 0x00, 0x9F});
    ExpectConfirmation(client->Request(0x0302, 9), 0x0302, 9, {0x00});

    // Refused: unknown command, another type's command, bad parameters, bad check byte.
    ExpectConfirmation(client->Request(0x0399, 10), 0x0399, 10, {0xFF});
    // 0x0730 is expected to be refused on this SPI gateway; the analog test below expects it to be
    // answered there.
    ExpectConfirmation(client->Request(0x0730, 11), 0x0730, 11, {0xFF});
    // One byte is too short for the seven-byte globals, so the request is refused with 0xFF.
    ExpectConfirmation(client->Request(0x0307, 12, {0x01}), 0x0307, 12, {0xFF});
    SimTelegram corrupt = SimTelegram::Make(0x0301, 13);
    // Flipping bits in the check byte keeps the frame decodable; the gateway still answers with
    // the same number, but with 0xFF.
    corrupt.check ^= 0x55;
    client->Send(corrupt.Encode());
    ExpectConfirmation(*client->Receive(), 0x0301, 13, {0xFF});

    const std::vector<SimTelegram> received = gateway->Received();
    // The log has 13 entries, one per request sent so far, including the refused and corrupt ones.
    ASSERT_EQ(received.size(), 13u);
    // Index 7 is the eighth request, the DATA REQ numbered 8.
    EXPECT_EQ(received[7].command, 0x0303);
    EXPECT_EQ(received[7].data, (Bytes{0x05, 0x00, 0x9F}));
    EXPECT_FALSE(received[12].CheckOk());
}

TEST_F(SimGatewayTest, DataRequestIsOneTransferOfTheMemoryPart)
{
    // Time scale 0 removes the part's busy times, so each command takes effect before the next
    // request.
    SimMemoryPart& part = gateway->SetMemoryPart("M25P80");
    part.SetTimeScale(0);
    client->Request(0x0303, 1, {0x06});
    // WREN first, then page program 0x02 at 0x000100 with AA BB.
    client->Request(0x0303, 2, {0x02, 0x00, 0x01, 0x00, 0xAA, 0xBB});
    EXPECT_EQ(part.Peek(0x100, 2), (Bytes{0xAA, 0xBB}));
    // The four bytes clocked during the read opcode and address come back as 0xFF, followed by the
    // two programmed bytes.
    ExpectConfirmation(client->Request(0x0303, 3, {0x03, 0x00, 0x01, 0x00, 0x00, 0x00}), 0x0303, 3,
                       {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB});
    EXPECT_EQ(gateway->MemoryPart(), &part);
}

TEST(SimGatewayAnalog, ReadsTheAnalogInputs)
{
    SimGateway gateway(SimDeviceType::Analog);
    ASSERT_TRUE(gateway.Start("127.0.0.1", 0)) << gateway.LastError();
    // Each analog value comes back as four little-endian bytes.
    gateway.SetAnalogValues({0x01020304, 7});
    RawClient client("127.0.0.1", gateway.Port());
    ExpectConfirmation(client.Request(0x0701, 1), 0x0701, 1, {0x00});
    ExpectConfirmation(client.Request(0x0730, 2), 0x0730, 2, {0x00, 0x04, 0x03, 0x02, 0x01, 0x07, 0x00, 0x00, 0x00});
    // The SPI DATA REQ is refused with 0xFF on the analog gateway.
    ExpectConfirmation(client.Request(0x0303, 3, {0x05}), 0x0303, 3, {0xFF});
}

TEST_F(SimGatewayTest, InjectedFaultsShapeTheConfirmation)
{
    SimFault fault;
    fault.kind = SimFaultKind::WrongCheck;
    gateway->InjectFault(0x0309, fault);
    const SimTelegram wrongCheck = client->Request(0x0309, 1);
    EXPECT_TRUE(wrongCheck.LengthOk());
    EXPECT_FALSE(wrongCheck.CheckOk());

    fault.kind = SimFaultKind::WrongCommand;
    gateway->InjectFault(SimGateway::kAnyCommand, fault);
    // kAnyCommand makes the fault hit whichever request comes next. The confirmation's command is
    // expected to be 0x8304 instead of 0x8303.
    EXPECT_EQ(client->Request(0x0303, 2).command, 0x8304);

    fault.kind = SimFaultKind::NoData;
    gateway->InjectFault(0x0340, fault);
    ExpectConfirmation(client->Request(0x0340, 3), 0x0340, 3, {});

    fault.kind = SimFaultKind::ShortPayload;
    fault.keptBytes = 4;
    gateway->SetDigitalInputs(0x04030201);
    gateway->InjectFault(0x0340, fault);
    // The fault keeps the return code and the first four bytes after it, so the output word of the
    // full nine-byte reply is cut off.
    ExpectConfirmation(client->Request(0x0340, 3), 0x0340, 3, {0x00, 0x01, 0x02, 0x03, 0x04});

    fault.kind = SimFaultKind::ReturnCode;
    fault.returnCode = 0x07;
    gateway->InjectFault(0x0303, fault);
    // The injected return code replaces the whole payload: only 0x07 comes back.
    ExpectConfirmation(client->Request(0x0303, 4, {0x01, 0x02}), 0x0303, 4, {0x07});

    gateway->RefuseOpen();
    ExpectConfirmation(client->Request(0x0301, 5), 0x0301, 5, {0x01});
    // A fault injected once is used once.
    ExpectConfirmation(client->Request(0x0301, 6), 0x0301, 6, {0x00});

    fault.kind = SimFaultKind::NoReply;
    // With a count of 2, the fault swallows the next two CLOSE requests.
    gateway->InjectFault(0x0302, fault, 2);
    client->Send(SimTelegram::Make(0x0302, 7).Encode());
    client->Send(SimTelegram::Make(0x0302, 8).Encode());
    // Both CLOSE requests were swallowed: the next frame is the STATUS confirmation.
    ExpectConfirmation(client->Request(0x030A, 9), 0x030A, 9, {0x00, 0x00});

    fault.kind = SimFaultKind::LateReply;
    // Long enough that a test thread held up on a loaded machine still looks in time.
    fault.delay = 1s;
    gateway->InjectFault(0x0309, fault);
    client->Send(SimTelegram::Make(0x0309, 10).Encode());
    // A 1 ms wait must come back empty because the reply is held back for 1 s; the following
    // Receive waits the full default timeout.
    EXPECT_FALSE(client->Receive(1ms)) << "not yet";
    EXPECT_EQ(client->Receive()->number, 10);
    EXPECT_TRUE(gateway->WaitForReceived(10, Scaled(1s)));

    fault.kind = SimFaultKind::HeldReply;
    gateway->InjectFault(0x0309, fault);
    client->Send(SimTelegram::Make(0x0309, 11).Encode());
    ASSERT_TRUE(gateway->WaitForReceived(11, Scaled(1s)));
    // The held reply stays back; WaitForReceived first makes sure the gateway already has request
    // 11.
    EXPECT_FALSE(client->Receive(50ms)) << "held until the next request";
    client->Send(SimTelegram::Make(0x0309, 12).Encode());
    // The held confirmation is released ahead of the reply to the next request.
    EXPECT_EQ(client->Receive()->number, 11);
    EXPECT_EQ(client->Receive()->number, 12);
}

TEST_F(SimGatewayTest, SplitsAndBatchesFrames)
{
    // Chunk size 1 with a 5 ms pause sends the confirmation byte by byte.
    SimFault split;
    split.kind = SimFaultKind::SplitWrites;
    split.chunkSize = 1;
    split.chunkPause = 5ms;
    gateway->InjectFault(0x0303, split);
    ExpectConfirmation(client->Request(0x0303, 1, {0x01, 0x02}), 0x0303, 1, {0x00, 0x01, 0x02});
    // Only one request has been made on this connection so far, so every counted read belongs to
    // that confirmation.
    EXPECT_GT(client->Reads(), 1) << "the frame arrived in pieces";

    SimFault batched;
    batched.kind = SimFaultKind::Batched;
    batched.extraFrames = 2;
    // Two extra frames are sent before the real confirmation.
    gateway->InjectFault(0x0303, batched);
    client->Send(SimTelegram::Make(0x0303, 2, {0x09}).Encode());
    for (int i = 0; i < 2; ++i)
    {
        const auto extra = client->Receive();
        ASSERT_TRUE(extra);
        // The extra frames carry the request command without bit 15 set.
        EXPECT_EQ(extra->command, 0x0303) << "unsolicited, not a confirmation";
    }
    ExpectConfirmation(*client->Receive(), 0x0303, 2, {0x00, 0x09});
}

TEST_F(SimGatewayTest, ClosesTheConnectionOnRequestAndKeepsServingOthers)
{
    SimFault fault;
    fault.kind = SimFaultKind::CloseConnection;
    gateway->InjectFault(0x0303, fault);
    client->Send(SimTelegram::Make(0x0303, 1, {0x00}).Encode());
    // The gateway closes the connection instead of answering, so Receive ends through end of
    // stream.
    EXPECT_FALSE(client->Receive());
    EXPECT_TRUE(client->Closed());

    RawClient second(gateway->Address(), gateway->Port());
    ASSERT_TRUE(second.Connected());
    ExpectConfirmation(second.Request(0x0301, 1), 0x0301, 1, {0x00});
    // Both connections were accepted, but only the second is still open.
    EXPECT_EQ(gateway->AcceptedConnections(), 2u);
    EXPECT_EQ(gateway->OpenConnections(), 1u);

    gateway->CloseConnections();
    EXPECT_FALSE(second.Receive());
    EXPECT_TRUE(second.Closed());
}

TEST_F(SimGatewayTest, DropsAConnectionWhoseFramePrefixIsTooLong)
{
    // The length prefix 0xFFFF is beyond the largest frame, so the gateway drops the connection
    // instead of waiting for 65535 bytes.
    client->Send({0xFF, 0xFF, 0x01, 0x03});
    EXPECT_FALSE(client->Receive());
    EXPECT_TRUE(client->Closed());
}

TEST(SimFreeLoopbackAddress, FindsABindableLoopbackAddress)
{
    // The address is chosen so that port 5002 can be bound there, and Start without a port must
    // then succeed on it.
    const std::string address = SimFreeLoopbackAddress(5002);
    ASSERT_FALSE(address.empty());
    EXPECT_NE(address, "127.0.0.1");
    SimGateway gateway;
    EXPECT_TRUE(gateway.Start(address)) << gateway.LastError();
}

} // namespace
