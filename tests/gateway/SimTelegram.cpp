/*
 * Builds, parses and serializes gateway telegrams and computes their XOR check byte. Make derives
 * length and check from the data, so its result is always consistent. Decode copies the fields
 * exactly as received, so tests can inspect faulty frames with LengthOk and CheckOk. Encode and
 * EncodeTo write the stored fields out unchanged.
 */
#include "SimTelegram.h"

#include <cstring>

namespace
{

uint16_t ReadLe16(const uint8_t* bytes)
{
    // Low byte first: the bytes {0x34, 0x12} give 0x1234.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void AppendLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

uint64_t Load64(const uint8_t* bytes)
{
    uint64_t value;
    // memcpy avoids an unaligned access. The word's byte order is irrelevant because ComputeCheck
    // XORs all of its bytes together.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

SimTelegram SimTelegram::Make(uint16_t command, uint16_t number, std::vector<uint8_t> data)
{
    SimTelegram telegram;
    telegram.command = command;
    telegram.number = number;
    telegram.data = std::move(data);
    // Length counts command, number, data and check byte (2 + 2 + n + 1), so three data bytes give
    // 8.
    telegram.length = static_cast<uint16_t>(telegram.data.size() + 5);
    telegram.check = telegram.ComputeCheck();
    return telegram;
}

std::optional<SimTelegram> SimTelegram::Decode(const uint8_t* frame, size_t size)
{
    if (frame == nullptr || size < kMinFrameSize)
    {
        return std::nullopt;
    }
    SimTelegram telegram;
    telegram.length = ReadLe16(frame);
    telegram.command = ReadLe16(frame + 2);
    telegram.number = ReadLe16(frame + 4);
    // Data is everything between the six-byte header and the last byte; the length field does not
    // bound it, so a 7-byte frame yields empty data.
    telegram.data.assign(frame + kHeaderSize, frame + size - 1);
    telegram.check = frame[size - 1];
    return telegram;
}

std::optional<SimTelegram> SimTelegram::Decode(const std::vector<uint8_t>& frame)
{
    return Decode(frame.data(), frame.size());
}

std::vector<uint8_t> SimTelegram::Encode() const
{
    std::vector<uint8_t> out;
    EncodeTo(out);
    return out;
}

void SimTelegram::EncodeTo(std::vector<uint8_t>& out) const
{
    out.clear();
    // Header, check byte and data, so the appends below need no reallocation.
    out.reserve(kMinFrameSize + data.size());
    AppendLe16(out, length);
    AppendLe16(out, command);
    AppendLe16(out, number);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(check);
}

uint8_t SimTelegram::ComputeCheck() const
{
    // XOR is order-free: fold 32 bytes a step into four words (plain locals,
    // kept in registers), then the words' bytes and the rest.
    uint64_t word0 = 0;
    uint64_t word1 = 0;
    uint64_t word2 = 0;
    uint64_t word3 = 0;
    size_t i = 0;
    // Each pass consumes 32 bytes. With 70 data bytes, two passes cover 64 and the last 6 go
    // through the byte loop below.
    for (; i + 32 <= data.size(); i += 32)
    {
        word0 ^= Load64(data.data() + i);
        word1 ^= Load64(data.data() + i + 8);
        word2 ^= Load64(data.data() + i + 16);
        word3 ^= Load64(data.data() + i + 24);
    }
    const uint64_t folded = word0 ^ word1 ^ word2 ^ word3;
    // Both bytes of command and number enter the check; the length field does not.
    uint8_t sum = static_cast<uint8_t>((command & 0xFF) ^ (command >> 8) ^ (number & 0xFF) ^ (number >> 8));
    for (; i < data.size(); ++i)
    {
        sum ^= data[i];
    }
    for (int shift = 0; shift < 64; shift += 8)
    {
        // Folds the eight bytes of the combined word into the one-byte result.
        sum ^= static_cast<uint8_t>(folded >> shift);
    }
    return sum;
}
