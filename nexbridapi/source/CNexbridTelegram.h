#pragma once

#include <cstdint>
#include <string>

// One gateway telegram: a request the client sends or a confirmation the
// device returns. Wire form, little-endian header fields:
//   length(2) command(2) number(2) data(n) check(1), length = n + 5,
// check = XOR of command, number and data bytes.
class CNexbridTelegram
{
public:
    static constexpr uint16_t ConfirmationBit = 0x8000;
    static constexpr int HeaderSize = 6;
    static constexpr int MinFrameSize = 7;
    // Data sizes travel as signed 16-bit counts.
    static constexpr int MaxDataSize = 32767;
    static constexpr int MaxFrameSize = MaxDataSize + MinFrameSize;

    CNexbridTelegram();
    CNexbridTelegram(uint16_t command, uint16_t number, const char* data, int length);
    CNexbridTelegram(const unsigned char* frame, int size);
    virtual ~CNexbridTelegram() = default;

    // False, leaving the empty telegram, when length is negative or above
    // MaxDataSize: such data cannot be carried and is never truncated.
    bool Set(uint16_t command, uint16_t number, const char* data, int length);
    // Fills the fields from one whole frame (length prefix included); true
    // when the length field matches the frame. The check byte is not tested.
    bool Parse(const unsigned char* frame, int size);

    virtual bool IsValid() const;
    virtual uint8_t ComputeCheck() const;
    bool VerifyCheck() const { return m_byCheck == ComputeCheck(); }

    std::string Serialize() const;
    // The same bytes into frame, whose capacity is kept for the next one.
    void SerializeTo(std::string& frame) const;

    uint16_t GetLength() const { return m_wLength; }
    uint16_t GetCommand() const { return m_wCommand; }
    bool IsConfirmation() const { return (m_wCommand & ConfirmationBit) != 0; }
    uint16_t GetNumber() const { return m_wNumber; }
    uint8_t GetCheck() const { return m_byCheck; }
    const std::string& GetData() const { return m_sData; }

    void CopyFrom(const CNexbridTelegram& other);

private:
    uint16_t m_wLength = MinFrameSize - 2;
    uint16_t m_wCommand = 0;
    uint16_t m_wNumber = 0;
    uint8_t m_byCheck = 0;
    std::string m_sData;
};

// Little-endian fields of telegrams.
std::string ShortToBytes(uint16_t value);
std::string IntToBytes(uint32_t value);
// The little-endian 32-bit value at offset; offset + 4 must lie within bytes.
uint32_t IntFromBytes(const std::string& bytes, size_t offset);
// The count low-order bytes of value, most significant first (memory
// addresses inside SPI data); empty for a count outside 1-4.
std::string IntToBigEndianBytes(int value, int count);
