#pragma once

#include <cstdint>
#include <string>

#include "OrvStrings.h"

class CHexfile;

// Writes a memory image in one file format.
class CHexWriter
{
public:
    virtual ~CHexWriter() = default;

    // Appends the file contents for model to output; false when the image
    // cannot be written in this format.
    virtual bool Write(const CHexfile& model, std::string& output) = 0;

protected:
    // Two upper-case hex digits.
    static char* PutByte(char* out, uint8_t value);
    // The low `bytes` bytes of value, most significant first.
    static char* PutBytes(char* out, uint32_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out = PutByte(out, static_cast<uint8_t>(value >> (8 * i)));
        return out;
    }
    // Number of records of up to recordBytes bytes that model's blocks need.
    static uint64_t CountRecords(const CHexfile& model, uint32_t recordBytes);
};

namespace HexWriterDigits
{
struct PairTable
{
    char text[512] = {};
    constexpr PairTable()
    {
        for (int value = 0; value < 256; ++value)
        {
            text[2 * value] = HexDigitsUpper[value >> 4];
            text[2 * value + 1] = HexDigitsUpper[value & 0xF];
        }
    }
};
inline constexpr PairTable Pairs;
} // namespace HexWriterDigits

inline char* CHexWriter::PutByte(char* out, uint8_t value)
{
    out[0] = HexWriterDigits::Pairs.text[2 * value];
    out[1] = HexWriterDigits::Pairs.text[2 * value + 1];
    return out + 2;
}
