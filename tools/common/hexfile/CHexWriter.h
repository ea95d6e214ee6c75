#pragma once

#include <cstdint>
#include <string>

#include "HexDigits.h"

class CHexOutput;
class CHexfile;

// Writes a memory image in one file format.
class CHexWriter
{
public:
    virtual ~CHexWriter() = default;

    // False when the image cannot be written in this format; asked before a byte is written.
    virtual bool CanWrite(const CHexfile&) const { return true; }
    // Writes the file contents for a model that CanWrite takes to output.
    virtual void WriteTo(const CHexfile& model, CHexOutput& output) = 0;
    // Appends the file contents for model to output; false when the image
    // cannot be written in this format.
    bool Write(const CHexfile& model, std::string& output);

protected:
    // Two upper-case hex digits.
    static char* PutByte(char* out, uint8_t value) { return HexDigits::PutByte(out, value); }
    // The low `bytes` bytes of value, most significant first.
    static char* PutBytes(char* out, uint32_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out = PutByte(out, static_cast<uint8_t>(value >> (8 * i)));
        return out;
    }
    // count bytes as digit pairs, added to sum; returns the end.
    static char* PutData(char* out, const uint8_t* data, uint32_t count, uint32_t& sum)
    {
        return HexDigits::Encode(out, data, count, sum);
    }
};
