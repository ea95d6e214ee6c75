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
    case 0x0309: // INFO: 5 of 20 record bytes
        return ScriptedPeer::Confirm(request, {0, 1, 2, 3, 4, 5});
    case 0x0340: // READ DIGITAL: one byte short of both values
        return ScriptedPeer::Confirm(request, {0, 1, 2, 3, 4, 5, 6, 7});
    case 0x0308: // GET_GLOBALS: one byte short of the parameters
        return ScriptedPeer::Confirm(request, {0, 1, 2, 3, 4, 5, 6});
    case 0x030A: // STATUS: the return code alone
        return ScriptedPeer::Confirm(request, {0});
    case 0x0303: // DATA REQ: six bytes, more or fewer than were clocked out
        return ScriptedPeer::Confirm(request, {0, 'a', 'b', 'c', 'd', 'e', 'f'});
    case 0x0730: // analog READ: two values and a stray byte
        return ScriptedPeer::Confirm(request, {0, 1, 0, 0, 0, 2, 0, 0, 0, 9});
    default:
        return ScriptedPeer::Confirm(request, {0});
    }
}

TEST(ClientPayload, ShortPayloadsAreTakenOnlyAsFarAsTheyGo)
{
    ScriptedPeer peer(ShortPayloads);
    ASSERT_NE(peer.Port(), 0);
    CNexbridClientSPI client(5000);
    ASSERT_EQ(client.Connect("127.0.0.1", peer.Port()), 0);

    NexbridDeviceInfo record;
    ASSERT_EQ(client.Info(&record), 0);
    Bytes expected(NexbridDeviceInfo::Size, 0);
    for (uint8_t i = 0; i < 5; ++i)
        expected[i] = i + 1;
    expected[NexbridDeviceInfo::DeviceTypeOffset] = NexbridSPI;
    EXPECT_EQ(Bytes(record.bytes, record.bytes + NexbridDeviceInfo::Size), expected);

    uint32_t inputs = 7, outputs = 7;
    EXPECT_EQ(client.ReadDigital(&inputs, &outputs), 0);
    EXPECT_EQ(inputs + outputs, 14u);

    uint32_t baudrate = 7;
    uint8_t level = 7, aux = 7, clock = 7;
    EXPECT_EQ(client.GetGlobals(&baudrate, &level, &aux, &clock), 0);
    EXPECT_EQ(baudrate + level + aux + clock, 28u);

    std::string status = "kept";
    EXPECT_EQ(client.Status(status), 0);
    EXPECT_EQ(status, "kept");

    // A reply that falls short of the transfer must not pass the caller's own
    // bytes off as received ones, nor one that carries more bytes than were
    // clocked out shift the received bytes: both fail and copy nothing, also
    // for a transfer that reads nothing.
    const struct
    {
        const char* tx;
        int txLength;
        int rxLength;
    } wrongCounts[] = {{"\x03\x00", 2, 2}, {"\x03\x00", 2, 8}, {"\x06", 1, 0}, {"\x03", 1, 7}};
    for (const auto& c : wrongCounts)
    {
        std::string rx(8, 'x');
        EXPECT_EQ(client.DataReq(c.tx, c.txLength, rx.data(), c.rxLength), 0xC0000 | NexbridSPI << 8) << c.rxLength;
        EXPECT_EQ(rx, std::string(8, 'x')) << c.rxLength;
    }
    // Exactly as many bytes as were clocked out are taken.
    char rx[6] = {};
    EXPECT_EQ(client.DataReq("\x03\x00", 2, rx, 6), 0);
    EXPECT_EQ(std::string(rx, 6), "abcdef");
}

TEST(ClientPayload, AnalogReadIgnoresIncompleteValue)
{
    ScriptedPeer peer(ShortPayloads);
    CNexbridClientAD client(5000);
    ASSERT_EQ(client.Connect("127.0.0.1", peer.Port()), 0);
    std::vector<uint32_t> values;
    ASSERT_EQ(client.Read(values), 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{1, 2}));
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
