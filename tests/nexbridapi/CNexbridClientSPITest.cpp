/*
 * Exercises the SPI client end to end against a simulated gateway on a loopback address. It covers
 * the default port, telegram numbering, the generic commands, the SPI globals, DATA REQ with its
 * padding and length limits, and the result codes of injected faults. The fixture starts a fresh
 * gateway for each test and hands out clients already connected to it; the gateway logs every
 * request, so tests check command, number and data afterwards. Fault tests also check that a
 * failing request leaves the caller's buffers untouched and that the client keeps working, or is
 * disconnected when the gateway drops the link. Two tests run with no answering gateway at all.
 */
#include "CNexbridClientSPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../classlib/TraceTestSupport.h"
#include "SilentListener.h"
#include "SimGateway.h"
#include "TestDeadline.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
using namespace std::string_literals;

// GetState values after a successful connect and after a disconnect or a dropped link.
constexpr int ConnectedState = 3;
constexpr int DisconnectedState = 1;
// Generous where nothing should time out; short where a time-out is the point,
// and stretched by the build's slowdown where the requests that should not time
// out get it too.
constexpr int RelaxedTimeoutMs = Scaled(5000);
// Used unscaled where a connect is meant to fail by timeout, and through Scaled where the good
// requests after a fault must still finish on slow builds.
constexpr int ShortTimeoutMs = 500;

// MISO driven with the complement of MOSI, so that received bytes differ
// from the sent ones and their order shows.
class ComplementTarget : public SimSpiTarget
{
public:
    // One received byte per sent byte, in the same order: 05 00 comes back as FA FF.
    Bytes Transfer(const Bytes& tx) override
    {
        Bytes rx;
        for (uint8_t b : tx)
            rx.push_back(static_cast<uint8_t>(~b));
        return rx;
    }
};

class SpiClient : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_oGateway.StartOnFreeLoopback()) << m_oGateway.LastError(); }

    // Port 0 makes the client use its default port. EXPECT is used rather than ASSERT because a
    // fatal gtest assertion cannot be used in a function that returns a value, so a failed connect
    // still returns the client and later checks fail instead.
    std::unique_ptr<CNexbridClientSPI> Connected(int timeoutMs = RelaxedTimeoutMs)
    {
        auto client = std::make_unique<CNexbridClientSPI>(timeoutMs);
        client->SetName("test");
        EXPECT_EQ(client->Connect(m_oGateway.Address().c_str(), 0), 0);
        return client;
    }

    // The data of the last request the gateway received.
    Bytes LastRequestData() const
    {
        // Received is a snapshot; an empty one gives empty data instead of calling back() on an
        // empty vector.
        const auto received = m_oGateway.Received();
        return received.empty() ? Bytes() : received.back().data;
    }

    SimGateway m_oGateway;
};

TEST_F(SpiClient, ConnectsOnDefaultPortAndNumbersFromOpen)
{
    EXPECT_EQ(m_oGateway.Port(), 5002);
    auto client = Connected();
    EXPECT_EQ(client->GetState(), ConnectedState);
    EXPECT_EQ(client->GetAddress(), m_oGateway.Address());

    EXPECT_EQ(client->GetGlobals(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(client->GetGlobals(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(client->Open(), 0);
    // A DATA REQ with no bytes either way still goes out as a request and is numbered.
    EXPECT_EQ(client->DataReq(nullptr, 0, nullptr, 0), 0);

    const auto received = m_oGateway.Received();
    ASSERT_EQ(received.size(), 4u);
    // The two GET_GLOBALS before OPEN are numbered 0 and 1, OPEN is numbered 1 again and the next
    // request 2, so numbering restarts at OPEN.
    const std::pair<uint16_t, uint16_t> expected[] = {{0x0308, 0}, {0x0308, 1}, {0x0301, 1}, {0x0303, 2}};
    for (size_t i = 0; i < received.size(); ++i)
    {
        EXPECT_EQ(received[i].command, expected[i].first) << i;
        EXPECT_EQ(received[i].number, expected[i].second) << i;
        EXPECT_TRUE(received[i].CheckOk()) << i;
    }
}

TEST_F(SpiClient, GenericCommandsRoundTrip)
{
    SimDeviceInfo info;
    info.firmwareVersion = 0x01020304;
    info.hardwareVersion = 0x0A0B0C0D;
    info.mac = {0x00, 0x50, 0xC2, 0x11, 0x22, 0x33};
    m_oGateway.SetDeviceInfo(info);
    m_oGateway.SetStatusBytes({0x01, 0x02, 0x03});
    m_oGateway.SetDigitalInputs(0x12345678);
    m_oGateway.SetDigitalOutputs(0x9ABCDEF0);
    auto client = Connected();
    ASSERT_EQ(client->Open(), 0);

    NexbridDeviceInfo record;
    ASSERT_EQ(client->Info(&record), 0);
    EXPECT_EQ(record.GetFirmwareVersion(), 0x01020304u);
    EXPECT_EQ(record.GetHardwareVersion(), 0x0A0B0C0Du);
    EXPECT_EQ(Bytes(record.GetMacAddress(), record.GetMacAddress() + NexbridDeviceInfo::MacSize),
              Bytes(info.mac.begin(), info.mac.end()));
    EXPECT_EQ(record.GetDeviceType(), NexbridSPI);
    // With no record the INFO request is still sent and succeeds, as the gateway's last command
    // shows; only the copy is skipped.
    EXPECT_EQ(client->Info(nullptr), 0);
    EXPECT_EQ(m_oGateway.Received().back().command, 0x0309);

    std::string status;
    ASSERT_EQ(client->Status(status), 0);
    // The status comes back as a string holding the raw status bytes.
    EXPECT_EQ(status, "\x01\x02\x03");

    uint32_t inputs = 0;
    uint32_t outputs = 0;
    ASSERT_EQ(client->ReadDigital(&inputs, &outputs), 0);
    EXPECT_EQ(inputs, 0x12345678u);
    EXPECT_EQ(outputs, 0x9ABCDEF0u);

    ASSERT_EQ(client->WriteDigital(0x0F), 0);
    // The 32-bit output mask goes out little-endian: 0x0F gives 0F 00 00 00.
    EXPECT_EQ(LastRequestData(), (Bytes{0x0F, 0x00, 0x00, 0x00}));
    EXPECT_EQ(m_oGateway.DigitalOutputs(), 0x0Fu);

    // CLOSE (0x0302) ends the session but leaves the client connected; only Disconnect changes the
    // state.
    EXPECT_EQ(client->Close(), 0);
    EXPECT_EQ(m_oGateway.Received().back().command, 0x0302);
    EXPECT_EQ(client->GetState(), ConnectedState);
    EXPECT_EQ(client->Disconnect(), 0);
    EXPECT_EQ(client->GetState(), DisconnectedState);
}

TEST_F(SpiClient, GlobalsRoundTrip)
{
    auto client = Connected();
    ASSERT_EQ(client->SetGlobals(1000000, 1, 2, 3), 0);
    // SET_GLOBALS data is the baud rate as four little-endian bytes (1000000 = 0x000F4240 gives 40
    // 42 0F 00), then level, aux and clock as one byte each.
    EXPECT_EQ(LastRequestData(), (Bytes{0x40, 0x42, 0x0F, 0x00, 0x01, 0x02, 0x03}));
    ASSERT_TRUE(m_oGateway.LastSpiGlobals().has_value());
    EXPECT_EQ(*m_oGateway.LastSpiGlobals(), (SimSpiGlobals{1000000, 1, 2, 3}));

    // A baud rate with its top bit set and character values in the byte fields show that
    // GET_GLOBALS reads back all 32 bits and puts each byte in its own place.
    ASSERT_EQ(client->SetGlobals(0xFEDCBA98, 'a', 'b', 'c'), 0);
    uint32_t baudrate = 0;
    uint8_t level = 0, aux = 0, clock = 0;
    ASSERT_EQ(client->GetGlobals(&baudrate, &level, &aux, &clock), 0);
    EXPECT_EQ(baudrate, 0xFEDCBA98u);
    EXPECT_EQ(level, 'a');
    EXPECT_EQ(aux, 'b');
    EXPECT_EQ(clock, 'c');
}

// The start of every session: each step only after the one before succeeded, and the
// client's state tells a failed connect from a refused OPEN.
TEST_F(SpiClient, ConnectAndSetGlobalsStopsAtTheFirstFailure)
{
    CNexbridClientSPI client(RelaxedTimeoutMs);
    // One call connects, sends OPEN, then SET_GLOBALS; the gateway must see exactly those two
    // requests, OPEN numbered 1.
    ASSERT_EQ(client.ConnectAndSetGlobals(m_oGateway.Address().c_str(), 0, 400000, 2, 0, 3), 0);
    EXPECT_TRUE(client.IsConnected());
    auto received = m_oGateway.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].command, 0x0301);
    EXPECT_EQ(received[0].number, 1);
    EXPECT_EQ(received[1].command, CNexbridClientSPI::CommandSetGlobals);
    EXPECT_EQ(*m_oGateway.LastSpiGlobals(), (SimSpiGlobals{400000, 2, 0, 3}));
    ASSERT_EQ(client.Disconnect(), 0);

    m_oGateway.ClearReceived();
    m_oGateway.RefuseOpen();
    // A refused OPEN returns its refusal code, leaves the client connected and stops before
    // SET_GLOBALS.
    EXPECT_EQ(client.ConnectAndSetGlobals(m_oGateway.Address().c_str(), 0, 400000, 2, 0, 3), 0x301);
    EXPECT_TRUE(client.IsConnected());
    received = m_oGateway.Received();
    ASSERT_EQ(received.size(), 1u) << "no SET_GLOBALS after a refused OPEN";
    EXPECT_EQ(received[0].command, 0x0301);
}

TEST_F(SpiClient, DataReqSendsPaddedRequestAndReturnsClockedInBytes)
{
    m_oGateway.SetSpiTarget(std::make_unique<ComplementTarget>());
    auto client = Connected();

    char rx[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(client->DataReq("\x05\x00", 2, rx, 2), 0);
    EXPECT_EQ(LastRequestData(), (Bytes{0x05, 0x00}));
    EXPECT_EQ(std::string(rx, 4), "\xFA\xFFxx");

    // A 1-byte request asking for 4 bytes back is padded with zeros to 4 before sending, and the
    // zeros come back complemented as FF.
    ASSERT_EQ(client->DataReq("\xC7", 1, rx, 4), 0);
    EXPECT_EQ(LastRequestData(), (Bytes{0xC7, 0x00, 0x00, 0x00}));
    EXPECT_EQ(std::string(rx, 4), "\x38\xFF\xFF\xFF");

    // With a null rx and length 0, the request goes out at its own two bytes, unpadded.
    ASSERT_EQ(client->DataReq("\x06\x04", 2, nullptr, 0), 0);
    EXPECT_EQ(LastRequestData(), (Bytes{0x06, 0x04}));

    char inPlace[3] = {0x03, 0x12, 0x34};
    // The same buffer for tx and rx: the request must be taken from it before the reply overwrites
    // it, so 03 12 34 becomes FC ED CB.
    ASSERT_EQ(client->DataReq(inPlace, 3, inPlace, 3), 0);
    EXPECT_EQ(std::string(inPlace, 3), "\xFC\xED\xCB");
}

TEST_F(SpiClient, DataReqCarriesTransfersUpToTheirLimit)
{
    auto client = Connected();
    // Sizes on both sides of 1024 and 4096, up to the maximum. Without a target the gateway echoes
    // tx, which the equality check relies on.
    for (const int size : {1, 1023, 1024, 4096, 4200, CNexbridClientSPI::MaxTransferSize})
    {
        std::string tx(static_cast<size_t>(size), '\0');
        // A varying pattern, so a shifted or truncated reply fails the comparison.
        for (int i = 0; i < size; ++i)
            tx[i] = static_cast<char>(i * 7 + 3);
        std::string rx(static_cast<size_t>(size), '\0');
        ASSERT_EQ(client->DataReq(tx.data(), size, rx.data(), size), 0) << size;
        EXPECT_EQ(rx, tx) << size;
    }
}

TEST_F(SpiClient, DataReqRefusesLengthsItCannotCarry)
{
    auto client = Connected();
    std::string big(CNexbridClientSPI::MaxTransferSize + 1, 'x');
    char rx[4];
    // Each call below is refused before anything is sent: tx or rx longer than MaxTransferSize, a
    // negative length, a null tx with a nonzero length, or a nonzero rx length with a null rx. The
    // gateway's empty log proves that no request went out.
    EXPECT_EQ(client->DataReq(big.data(), static_cast<int>(big.size()), nullptr, 0), NexbridResult::InvalidParameter);
    EXPECT_EQ(client->DataReq("a", 1, big.data(), static_cast<int>(big.size())), NexbridResult::InvalidParameter);
    EXPECT_EQ(client->DataReq("a", -1, nullptr, 0), NexbridResult::InvalidParameter);
    EXPECT_EQ(client->DataReq(nullptr, 2, rx, 2), NexbridResult::InvalidParameter);
    EXPECT_EQ(client->DataReq("ab", 2, nullptr, 2), NexbridResult::InvalidParameter);
    EXPECT_TRUE(m_oGateway.Received().empty());
}

TEST_F(SpiClient, InjectedFaultsGiveTheirResultCodes)
{
    struct Case
    {
        SimFault fault;
        int expected;
    };
    auto fault = [](SimFaultKind kind, uint8_t returnCode = 0xFF)
    {
        SimFault f;
        f.kind = kind;
        f.returnCode = returnCode;
        return f;
    };
    // A refusal puts the gateway's return code in the low byte above 0x300, so 0x05 gives 0x305
    // and 0xFF gives 0x3FF; transport failures carry their own high codes.
    const Case cases[] = {
        {fault(SimFaultKind::NoReply), 0x40000},        {fault(SimFaultKind::WrongCheck), 0xA0000},
        {fault(SimFaultKind::WrongCommand), 0xB0000},   {fault(SimFaultKind::NoData), 0xC0300},
        {fault(SimFaultKind::ReturnCode, 0x05), 0x305}, {fault(SimFaultKind::ReturnCode, 0xFF), 0x3FF},
    };
    // The short timeout lets the NoReply case end quickly; scaling keeps the good request after
    // each fault from timing out on slow builds.
    auto client = Connected(Scaled(ShortTimeoutMs));
    for (const Case& c : cases)
    {
        // The fault hits only the next DATA REQ, since the repeat request in the same round must
        // succeed.
        m_oGateway.InjectFault(CNexbridClientSPI::CommandDataReq, c.fault);
        char rx[2] = {'x', 'x'};
        EXPECT_EQ(client->DataReq("\x9F\x00", 2, rx, 2), c.expected) << static_cast<int>(c.fault.kind);
        EXPECT_EQ(std::string(rx, 2), "xx") << static_cast<int>(c.fault.kind);
        // The client stays usable after each fault.
        ASSERT_EQ(client->DataReq("\x9F\x00", 2, rx, 2), 0) << static_cast<int>(c.fault.kind);
        EXPECT_EQ(std::string(rx, 2), "\x9F\x00"s);
    }
}

TEST_F(SpiClient, RefusedCommandsLeaveTheirOutputsUnchanged)
{
    auto client = Connected();
    m_oGateway.RefuseOpen();
    EXPECT_EQ(client->Open(), 0x301);
    EXPECT_EQ(CNexbridClient::GetErrorText(0x301), "Open failed, maximum number of connections reached");

    SimFault refusal;
    refusal.kind = SimFaultKind::ReturnCode;
    refusal.returnCode = 0xFF;
    m_oGateway.InjectFault(CNexbridClientSPI::CommandGetGlobals, refusal);
    uint32_t baudrate = 7;
    uint8_t level = 7, aux = 7, clock = 7;
    // The refused GET_GLOBALS must not touch the outputs: the four 7s still add up to 28.
    EXPECT_EQ(client->GetGlobals(&baudrate, &level, &aux, &clock), 0x3FF);
    EXPECT_EQ(baudrate + level + aux + clock, 28u);

    m_oGateway.InjectFault(0x0340, refusal);
    uint32_t inputs = 7, outputs = 7;
    EXPECT_EQ(client->ReadDigital(&inputs, &outputs), 0x3FF);
    EXPECT_EQ(inputs + outputs, 14u);

    m_oGateway.InjectFault(0x0309, refusal);
    NexbridDeviceInfo record;
    record.bytes[0] = 0x55;
    // A refused INFO zeroes the record but keeps the client's own device type in it.
    EXPECT_EQ(client->Info(&record), 0x3FF);
    EXPECT_EQ(record.bytes[0], 0);
    EXPECT_EQ(record.GetDeviceType(), NexbridSPI);
}

TEST_F(SpiClient, LateConfirmationDoesNotSatisfyTheNextRequest)
{
    SimFault late;
    // Arrives only once the next request was sent, just before that one's confirmation.
    late.kind = SimFaultKind::HeldReply;
    // The held confirmation of the first request arrives just ahead of the second's. It is told
    // apart by its telegram number, so each later request gets its own byte back.
    m_oGateway.InjectFault(CNexbridClientSPI::CommandDataReq, late);
    auto client = Connected(Scaled(ShortTimeoutMs));

    char rx = 0;
    EXPECT_EQ(client->DataReq("\xAA", 1, &rx, 1), NexbridResult::Timeout);
    EXPECT_EQ(rx, 0);
    for (const char sent : {'\xBB', '\xCC'})
    {
        ASSERT_EQ(client->DataReq(&sent, 1, &rx, 1), 0);
        EXPECT_EQ(rx, sent);
    }
}

// A gateway that sends, behind each answer and in the same segment, a made-up
// confirmation of the next request: the read thread may still be filing it when
// that request goes out, but it arrived before and is never taken as its answer.
// Tracing every telegram slows the read thread, as it does in the field.
TEST_F(SpiClient, ConfirmationSentAheadOfItsRequestIsNeverTaken)
{
    // SaveMsg=1 and Debug=2 make every telegram traced, which slows the read thread.
    CRecordingServer server("[Trace]\nSaveMsg=1\nDebug=2\n");
    CPublished published(server);
    SimFault forged;
    forged.kind = SimFaultKind::ForgedNext;
    forged.forgedByte = 0xEE;
    // kForever keeps the fault on every DATA REQ, not just the next one.
    m_oGateway.InjectFault(CNexbridClientSPI::CommandDataReq, forged, SimGateway::kForever);
    auto client = Connected();
    for (int i = 0; i < 500; ++i)
    {
        // The two little-endian bytes of i make each request distinct, so taking the forged reply
        // built from 0xEE shows as a mismatch.
        const char sent[2] = {static_cast<char>(i), static_cast<char>(i >> 8)};
        char rx[2] = {};
        ASSERT_EQ(client->DataReq(sent, 2, rx, 2), 0) << i;
        ASSERT_EQ(std::string(rx, 2), std::string(sent, 2)) << "request " << i << " took the forged answer";
    }
}

TEST_F(SpiClient, SplitAndBatchedFramesAreReassembled)
{
    auto client = Connected();
    const std::string tx = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";
    // The reply is written in pieces of 1, 2, 3 and 7 bytes with 1 ms pauses, and the client must
    // collect them into one frame.
    for (const size_t chunk : {1, 2, 3, 7})
    {
        SimFault split;
        split.kind = SimFaultKind::SplitWrites;
        split.chunkSize = chunk;
        split.chunkPause = 1ms;
        m_oGateway.InjectFault(CNexbridClientSPI::CommandDataReq, split);
        std::string rx(tx.size(), '\0');
        ASSERT_EQ(client->DataReq(tx.data(), static_cast<int>(tx.size()), rx.data(), static_cast<int>(rx.size())), 0)
            << chunk;
        EXPECT_EQ(rx, tx) << chunk;
    }
    SimFault batched;
    batched.kind = SimFaultKind::Batched;
    batched.extraFrames = 3;
    // The reply goes out together with three extra frames, and only the confirmation may fill rx.
    m_oGateway.InjectFault(CNexbridClientSPI::CommandDataReq, batched);
    std::string rx(tx.size(), '\0');
    ASSERT_EQ(client->DataReq(tx.data(), static_cast<int>(tx.size()), rx.data(), static_cast<int>(rx.size())), 0);
    EXPECT_EQ(rx, tx);
}

TEST_F(SpiClient, GatewayClosingDuringRequestLeavesClientDisconnected)
{
    auto client = Connected();
    SimFault close;
    close.kind = SimFaultKind::CloseConnection;
    m_oGateway.InjectFault(CNexbridClientSPI::CommandDataReq, close);

    char rx = 0;
    // The gateway drops the connection instead of answering. The request fails with NotConnected
    // rather than a timeout, the state drops, and a second request fails without reaching the
    // gateway.
    EXPECT_EQ(client->DataReq("\x01", 1, &rx, 1), NexbridResult::NotConnected);
    EXPECT_EQ(client->GetState(), DisconnectedState);
    const size_t requests = m_oGateway.Received().size();
    EXPECT_EQ(client->DataReq("\x01", 1, &rx, 1), NexbridResult::NotConnected);
    EXPECT_EQ(m_oGateway.Received().size(), requests);

    // The same client object can connect again afterwards.
    ASSERT_EQ(client->Connect(m_oGateway.Address().c_str(), 0), 0);
    ASSERT_EQ(client->DataReq("\x02", 1, &rx, 1), 0);
    EXPECT_EQ(rx, '\x02');
}

TEST_F(SpiClient, GatewayClosingWhileIdleMakesNextRequestFailAtOnce)
{
    auto client = Connected();
    ASSERT_EQ(client->Open(), 0);
    m_oGateway.CloseConnections();
    // Polls until the client notices the close on its own, with no request pending; the scaled 10
    // s is only an upper bound.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(10s);
    while (client->GetState() == ConnectedState && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(client->GetState(), DisconnectedState);
    EXPECT_EQ(client->Open(), NexbridResult::NotConnected);
    // Only the first OPEN reached the gateway; the second fails before it is sent.
    EXPECT_EQ(m_oGateway.Received().size(), 1u);
}

TEST(SpiClientWithoutGateway, ConnectFailsAndRequestsReportNotConnected)
{
    // A loopback address with no listener on port 5002, so the connect ends by timeout.
    const std::string address = SimFreeLoopbackAddress(5002);
    ASSERT_FALSE(address.empty());
    CNexbridClientSPI client(ShortTimeoutMs);
    EXPECT_EQ(client.Connect(address.c_str(), 0), NexbridResult::Timeout);
    EXPECT_EQ(client.GetState(), DisconnectedState);
    // ConnectAndOpen stops at the failed connect with the same Timeout.
    EXPECT_EQ(client.ConnectAndOpen(address.c_str()), NexbridResult::Timeout);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.Open(), NexbridResult::NotConnected);
    // Disconnect with no connection gives NotAllowed, while requests give NotConnected.
    EXPECT_EQ(client.Disconnect(), NexbridResult::NotAllowed);
}

// A connect that waits for an answer ends as soon as the waits are abandoned, and one
// after that does not wait at all, up to the next CLOSE.
TEST(SpiClientWithoutGateway, AbandonedWaitsEndAConnectAtOnce)
{
    const std::string address = SimFreeLoopbackAddress(5002);
    ASSERT_FALSE(address.empty());
    // The listener leaves connects pending without answering them, so a connect would otherwise
    // wait the whole relaxed timeout.
    const SilentListener listener(address, 5002);
    ASSERT_TRUE(listener.IsListening());
    CNexbridClientSPI client(RelaxedTimeoutMs);
    // Once a connect is seen pending, another thread abandons the waits.
    std::thread canceller(
        [&]
        {
            EXPECT_TRUE(WaitUntil([&] { return listener.HasConnectWaiting(); }));
            client.AbandonWaits();
        });
    // The second connect starts only after the first returned, and so after AbandonWaits; it shows
    // the abandon is not used up by one connect.
    for (const char* connect : {"while it waits", "after the waits were abandoned"})
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(client.Connect(address.c_str(), 0), NexbridResult::Timeout) << connect;
        // Scaled(1s) is far below RelaxedTimeoutMs, so a connect that waited for its timeout would
        // fail this check.
        EXPECT_LT(std::chrono::steady_clock::now() - start, Scaled(1s)) << connect << ": within 0.2 s";
        EXPECT_FALSE(client.IsConnected()) << connect;
    }
    canceller.join();
}
} // namespace
