/*
 * Writes a model's blocks as Intel HEX text, one record per line, each built in a buffer claimed
 * from the output and then committed. A block is cut into data records of at most 16 bytes, each
 * carrying the low 16 bits of its address. An extended linear address record goes before any data
 * record whose upper 16 bits differ from the last ones written. One end record closes the text,
 * and it is written even after the output stopped being good.
 */
#include "CIntelHexWriter.h"

#include <algorithm>

#include "CHexOutput.h"
#include "CHexfile.h"

namespace
{
constexpr uint32_t RecordBytes = 16;
// ":" count(2) address(4) type(2) data checksum(2) "\n"
constexpr size_t MaxRecordLength = 1 + 2 + 4 + 2 + 2 * RecordBytes + 2 + 1;
} // namespace

void CIntelHexWriter::WriteTo(const CHexfile& model, CHexOutput& output)
{
    const auto put = [&](uint32_t address, uint8_t type, const uint8_t* data, uint32_t count)
    {
        char* out = output.Claim(MaxRecordLength);
        *out++ = ':';
        out = PutByte(out, static_cast<uint8_t>(count));
        out = PutBytes(out, address, 2);
        out = PutByte(out, type);
        // The checksum is the two's complement of the low byte of every byte's sum: count 2,
        // address 0, type 04 and data 00 01 add up to 7, giving 0xF9.
        uint32_t sum = count + (address >> 8) + (address & 0xFF) + type;
        out = PutData(out, data, count, sum);
        // A sum whose low byte is 0 gives 0x100, and the cast turns that into 00.
        out = PutByte(out, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
        *out++ = '\n';
        output.Commit(out);
    };

    // Starting at 0 means an image below 64 KiB gets no address record at all.
    uint32_t lastUpper = 0;
    for (const auto& block : model.GetBlocks())
    {
        const uint8_t* data = block->GetData();
        for (uint32_t offset = 0; offset < block->GetLength() && output.IsGood(); offset += RecordBytes)
        {
            const uint32_t address = static_cast<uint32_t>(block->GetStart() + offset);
            const uint32_t upper = address & 0xFFFF0000u;
            if (upper != lastUpper)
            {
                const uint8_t linear[2] = {static_cast<uint8_t>(upper >> 24), static_cast<uint8_t>(upper >> 16)};
                put(0, 0x04, linear, 2);
                lastUpper = upper;
            }
            // The last record of a block takes the rest: a 40-byte block yields 16, 16 and 8
            // bytes.
            put(address & 0xFFFF, 0x00, data + offset, std::min(RecordBytes, block->GetLength() - offset));
        }
    }
    put(0, 0x01, nullptr, 0);
}
