/*
 * Builds, parses and serializes gateway telegrams, computes their XOR check byte, and holds the
 * byte helpers for telegram fields. Set and Parse fill the same fields. SerializeTo writes them
 * back in wire order, and VerifyCheck compares the stored check with ComputeCheck.
 */
#include "CNexbridTelegram.h"

#include <cstring>

namespace
{
uint16_t ReadShort(const unsigned char* bytes)
{
    // The bytes are unsigned, so nothing is sign-extended: bytes 07 03 give 0x0307.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint64_t Load64(const char* bytes)
{
    uint64_t value;
    // memcpy reads an unaligned word in the host's byte order; the byte-wise fold in ComputeCheck
    // makes that order irrelevant.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

uint8_t XorShort(uint16_t value)
{
    // Both bytes of a field go into the check: 0x0307 gives 0x03 ^ 0x07 = 0x04.
    return static_cast<uint8_t>((value & 0xFF) ^ (value >> 8));
}
} // namespace

CNexbridTelegram::CNexbridTelegram() = default;

CNexbridTelegram::CNexbridTelegram(uint16_t command, uint16_t number, const char* data, int length)
{
    Set(command, number, data, length);
}

CNexbridTelegram::CNexbridTelegram(const unsigned char* frame, int size)
{
    Parse(frame, size);
}

bool CNexbridTelegram::Set(uint16_t command, uint16_t number, const char* data, int length)
{
    // A length over MaxDataSize also zeroes command and number, so the telegram stays an empty one
    // with a matching length and check.
    const bool fits = length >= 0 && length <= MaxDataSize;
    if (fits && data != nullptr)
        m_sData.assign(data, static_cast<size_t>(length));
    else
        m_sData.clear();
    m_wCommand = fits ? command : 0;
    m_wNumber = fits ? number : 0;
    // The length counts command, number and check besides the data: 3 data bytes give 8.
    m_wLength = static_cast<uint16_t>(m_sData.size() + 5);
    m_byCheck = ComputeCheck();
    return fits;
}

bool CNexbridTelegram::Parse(const unsigned char* frame, int size)
{
    if (frame == nullptr || size < MinFrameSize || size > MaxFrameSize)
    {
        // A rejected frame leaves the empty telegram: length 5, command and number 0.
        Set(0, 0, nullptr, 0);
        return false;
    }
    m_wLength = ReadShort(frame);
    m_wCommand = ReadShort(frame + 2);
    m_wNumber = ReadShort(frame + 4);
    // The data is everything between the 6-byte header and the final check byte, so a 10-byte
    // frame carries 3 data bytes.
    m_sData.assign(reinterpret_cast<const char*>(frame + HeaderSize), static_cast<size_t>(size - MinFrameSize));
    m_byCheck = frame[size - 1];
    return IsValid();
}

bool CNexbridTelegram::IsValid() const
{
    return m_wLength == static_cast<uint16_t>(m_sData.size() + 5);
}

uint8_t CNexbridTelegram::ComputeCheck() const
{
    // XOR is order-free: four independent 64-bit lanes (plain locals, so that
    // they stay in registers) take 32 bytes a step; all folds into one byte.
    const char* data = m_sData.data();
    size_t left = m_sData.size();
    uint64_t lane0 = 0;
    uint64_t lane1 = 0;
    uint64_t lane2 = 0;
    uint64_t lane3 = 0;
    for (; left >= 32; left -= 32, data += 32)
    {
        lane0 ^= Load64(data);
        lane1 ^= Load64(data + 8);
        lane2 ^= Load64(data + 16);
        lane3 ^= Load64(data + 24);
    }
    // XOR of the four lanes, then of the eight bytes of the result, equals XOR of all
    // 32-byte-block bytes in any byte order.
    const uint64_t folded = lane0 ^ lane1 ^ lane2 ^ lane3;
    uint8_t check = XorShort(m_wCommand) ^ XorShort(m_wNumber);
    for (size_t i = 0; i < sizeof folded; ++i)
        check ^= static_cast<uint8_t>(folded >> (8 * i));
    // Fewer than 32 bytes remain here, and they are folded one at a time.
    for (; left > 0; --left, ++data)
        check ^= static_cast<uint8_t>(*data);
    return check;
}

std::string CNexbridTelegram::Serialize() const
{
    std::string frame;
    SerializeTo(frame);
    return frame;
}

void CNexbridTelegram::SerializeTo(std::string& frame) const
{
    const auto low = [](uint16_t value) { return static_cast<char>(value & 0xFF); };
    const auto high = [](uint16_t value) { return static_cast<char>(value >> 8); };
    const char header[HeaderSize] = {low(m_wLength),   high(m_wLength), low(m_wCommand),
                                     high(m_wCommand), low(m_wNumber),  high(m_wNumber)};
    // assign keeps the reserved capacity, so a reused frame string does not reallocate for a
    // telegram of the same size or smaller.
    frame.reserve(m_sData.size() + MinFrameSize);
    frame.assign(header, HeaderSize);
    frame += m_sData;
    frame += static_cast<char>(m_byCheck);
}

void CNexbridTelegram::CopyFrom(const CNexbridTelegram& other)
{
    m_wLength = other.m_wLength;
    m_wCommand = other.m_wCommand;
    m_wNumber = other.m_wNumber;
    // The check is copied as stored, not recomputed, so VerifyCheck gives the copy the same answer
    // as the original.
    m_byCheck = other.m_byCheck;
    m_sData = other.m_sData;
}

std::string ShortToBytes(uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string IntToBytes(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

uint32_t IntFromBytes(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

std::string IntToBigEndianBytes(int value, int count)
{
    if (count < 1 || count > 4)
        return {};
    // A negative value gives its two's-complement bits: -1 with count 2 gives FF FF.
    const uint32_t bits = static_cast<uint32_t>(value);
    std::string bytes(static_cast<size_t>(count), '\0');
    // Most significant first: 0x012345 with count 3 gives 01 23 45.
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * (count - 1 - i))) & 0xFF);
    return bytes;
}
