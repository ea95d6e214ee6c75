// Replies the simulated gateway never gives, scripted byte for byte:
// payloads shorter than their command needs, and frames around the
// confirmation that must not be taken for it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CNexbridClientAD.h"
#include "CNexbridClientSPI.h"
#include "ScriptedPeer.h"

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes ShortPayloads(const SimTelegram& request)
{
    switch (request.command)
    {
    case 0x0309: // INFO: the return code alone
        return ScriptedPeer::Confirm(request, {0});
    case 0x0340: // READ DIGITAL: the inputs only
        return ScriptedPeer::Confirm(request, {0, 1, 2, 3, 4});
    case 0x0308: // GET_GLOBALS: one byte short of the parameters
        return ScriptedPeer::Confirm(request, {0, 1, 2, 3, 4, 5, 6});
    case 0x030A: // STATUS: the return code alone
        return ScriptedPeer::Confirm(request, {0});
    case 0x0303: // DATA REQ: a status poll gets the return code alone, any other
                 // transfer six bytes, more or fewer than were clocked out
        if (!request.data.empty() && request.data[0] == 0x05)
            return ScriptedPeer::Confirm(request, {0});
        return ScriptedPeer::Confirm(request, {0, 'a', 'b', 'c', 'd', 'e', 'f'});
    case 0x0730: // analog READ: three of the four inputs
        return ScriptedPeer::Confirm(request, {0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    default:
        return ScriptedPeer::Confirm(request, {0});
    }
}

// An accepted confirmation short of its command's data is invalid: nothing of it is
// taken, so that what it lacks never reads as zeros.
TEST(ClientPayload, ShortPayloadsAreInvalidAndTakeNothing)
{
    ScriptedPeer peer(ShortPayloads);
    ASSERT_NE(peer.Port(), 0);
    CNexbridClientSPI client(5000);
    ASSERT_EQ(client.Connect("127.0.0.1", peer.Port()), 0);
    const int invalid = 0xC0000 | NexbridSPI << 8;

    NexbridDeviceInfo record;
    record.bytes[0] = 0x77;
    EXPECT_EQ(client.Info(&record), invalid);
    Bytes preset(NexbridDeviceInfo::Size, 0);
    preset[NexbridDeviceInfo::DeviceTypeOffset] = NexbridSPI;
    EXPECT_EQ(Bytes(record.bytes, record.bytes + NexbridDeviceInfo::Size), preset);

    uint32_t inputs = 7, outputs = 7;
    EXPECT_EQ(client.ReadDigital(&inputs, &outputs), invalid);
    EXPECT_EQ(inputs + outputs, 14u);

    uint32_t baudrate = 7;
    uint8_t level = 7, aux = 7, clock = 7;
    EXPECT_EQ(client.GetGlobals(&baudrate, &level, &aux, &clock), invalid);
    EXPECT_EQ(baudrate + level + aux + clock, 28u);

    // Status bytes are optional.
    std::string status = "kept";
    EXPECT_EQ(client.Status(status), 0);
    EXPECT_EQ(status, "kept");

    // A reply that falls short of the transfer, down to the return code alone,
    // must not pass the caller's own bytes off as received ones (a status poll
    // would read its zeros as "ready"), nor one that carries more bytes than
    // were clocked out shift the received bytes: both fail and copy nothing,
    // also for a transfer that reads nothing.
    const struct
    {
        const char* tx;
        int txLength;
        int rxLength;
    } wrongCounts[] = {{"\x03\x00", 2, 2}, {"\x03\x00", 2, 8}, {"\x06", 1, 0}, {"\x03", 1, 7}, {"\x05\x00", 2, 2}};
    for (const auto& c : wrongCounts)
    {
        std::string rx(8, 'x');
        const auto row = &c - wrongCounts;
        EXPECT_EQ(client.DataReq(c.tx, c.txLength, rx.data(), c.rxLength), invalid) << "row " << row;
        EXPECT_EQ(rx, std::string(8, 'x')) << "row " << row;
    }
    // Exactly as many bytes as were clocked out are taken.
    char rx[6] = {};
    EXPECT_EQ(client.DataReq("\x03\x00", 2, rx, 6), 0);
    EXPECT_EQ(std::string(rx, 6), "abcdef");
}

// The information shown ends with the MAC address: an answer that stops there is whole,
// and the record keeps the client's own device type.
TEST(ClientPayload, InfoWithoutTheDeviceTypeKeepsThePreset)
{
    ScriptedPeer peer(
        [](const SimTelegram& request) {
            return ScriptedPeer::Confirm(request,
                                         Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
        });
    CNexbridClientSPI client(5000);
    ASSERT_EQ(client.Connect("127.0.0.1", peer.Port()), 0);
    NexbridDeviceInfo record;
    ASSERT_EQ(client.Info(&record), 0);
    EXPECT_EQ(record.GetFirmwareVersion(), 0x04030201u);
    EXPECT_EQ(record.GetMacAddress()[5], 18);
    EXPECT_EQ(record.GetDeviceType(), NexbridSPI);
}

TEST(ClientPayload, AnalogReadTakesWholeValuesOfAllInputsOnly)
{
    struct Case
    {
        Bytes data;
        int result;
        std::vector<uint32_t> values;
    };
    const Case cases[] = {
        {{0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 9}, 0, {1, 2, 3, 4}},
        {{0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0}, 0xC0700, {}},
        {{0}, 0xC0700, {}},
        // A refusal hands over what came all the same.
        {{2, 1, 0, 0, 0}, 0x702, {1}},
    };
    for (const Case& c : cases)
    {
        ScriptedPeer peer([&](const SimTelegram& request) { return ScriptedPeer::Confirm(request, c.data); });
        CNexbridClientAD client(5000);
        ASSERT_EQ(client.Connect("127.0.0.1", peer.Port()), 0);
        std::vector<uint32_t> values{42};
        EXPECT_EQ(client.Read(values), c.result) << c.data.size();
        EXPECT_EQ(values, c.values) << c.data.size();
    }
}

TEST(ClientPayload, OnlyTheConfirmationOfTheRequestIsTaken)
{
    // Ahead of the confirmation, in one write: a frame too short for a
    // telegram, the request echoed without the confirmation bit, and a
    // confirmation of another telegram number.
    ScriptedPeer peer(
        [](const SimTelegram& request)
        {
            SimTelegram other = request;
            other.number = static_cast<uint16_t>(request.number + 100);
            return Join({{0x03, 0x00, 0x01, 0x02, 0x03},
                         SimTelegram::Make(request.command, request.number, {0x00, 'e'}).Encode(),
                         ScriptedPeer::Confirm(other, {0x00, 'o'}),
                         ScriptedPeer::Confirm(request, {0x00, 'r'})});
        });
    CNexbridClientSPI client(5000);
    ASSERT_EQ(client.Connect("127.0.0.1", peer.Port()), 0);
    for (int i = 0; i < 3; ++i)
    {
        char rx = 0;
        ASSERT_EQ(client.DataReq("\x05", 1, &rx, 1), 0);
        EXPECT_EQ(rx, 'r');
    }
}
} // namespace
