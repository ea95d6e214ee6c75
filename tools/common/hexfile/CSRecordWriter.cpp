/*
 * Writes each block as Motorola S-records of at most 16 bytes, each built in a claimed buffer and
 * committed; the narrowest of S1, S2 and S3 that holds a record's start address is chosen per
 * record. Writing stops once the output is no longer good.
 */
#include "CSRecordWriter.h"

#include <algorithm>

#include "CHexOutput.h"
#include "CHexfile.h"

namespace
{
constexpr uint32_t RecordBytes = 16;
// "S" type count(2) address(8) data checksum(2) "\n"
constexpr size_t MaxRecordLength = 2 + 2 + 8 + 2 * RecordBytes + 2 + 1;
} // namespace

void CSRecordWriter::WriteTo(const CHexfile& model, CHexOutput& output)
{
    for (const auto& block : model.GetBlocks())
    {
        const uint8_t* data = block->GetData();
        for (uint32_t offset = 0; offset < block->GetLength() && output.IsGood(); offset += RecordBytes)
        {
            const uint32_t address = static_cast<uint32_t>(block->GetStart() + offset);
            const uint32_t count = std::min(RecordBytes, block->GetLength() - offset);
            // The type follows the record's start address alone: 0x10000 needs S2, 0xFFFF stays
            // S1.
            const int type = address <= 0xFFFF ? 1 : address <= 0xFFFFFF ? 2 : 3;
            // The count covers type + 1 address bytes, the data and the checksum: S1 with 16 bytes
            // gives 0x13.
            const uint32_t recordCount = type + 2 + count;
            char* out = output.Claim(MaxRecordLength);
            *out++ = 'S';
            *out++ = static_cast<char>('0' + type);
            out = PutByte(out, static_cast<uint8_t>(recordCount));
            out = PutBytes(out, address, type + 1);
            uint32_t sum =
                recordCount + (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) + (address & 0xFF);
            out = PutData(out, data + offset, count, sum);
            // The checksum is the ones' complement of the low byte of the sum of count, address
            // and data.
            out = PutByte(out, static_cast<uint8_t>(0xFF - (sum & 0xFF)));
            *out++ = '\n';
            output.Commit(out);
        }
    }
}
