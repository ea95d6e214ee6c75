#include "CIntelHexWriter.h"

#include <algorithm>

#include "CHexfile.h"

namespace
{
constexpr uint32_t RecordBytes = 16;
// ":" count(2) address(4) type(2) data checksum(2) "\n"
constexpr size_t MaxRecordLength = 1 + 2 + 4 + 2 + 2 * RecordBytes + 2 + 1;
constexpr size_t AddressRecordLength = 1 + 2 + 4 + 2 + 4 + 2 + 1;
} // namespace

bool CIntelHexWriter::Write(const CHexfile& model, std::string& output)
{
    // An address record comes at most at each block start and each 64 KiB
    // boundary inside a block.
    const uint64_t addressRecords = 2 * model.GetBlocks().size() + model.GetTotalSize() / 0x10000;
    const size_t begin = output.size();
    output.resize(begin + CountRecords(model, RecordBytes) * MaxRecordLength + addressRecords * AddressRecordLength +
                  MaxRecordLength);
    char* out = output.data() + begin;

    const auto put = [&](uint32_t address, uint8_t type, const uint8_t* data, uint32_t count)
    {
        *out++ = ':';
        out = PutByte(out, static_cast<uint8_t>(count));
        out = PutBytes(out, address, 2);
        out = PutByte(out, type);
        uint32_t sum = count + (address >> 8) + (address & 0xFF) + type;
        for (uint32_t i = 0; i < count; ++i)
        {
            sum += data[i];
            out = PutByte(out, data[i]);
        }
        out = PutByte(out, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
        *out++ = '\n';
    };

    uint32_t lastUpper = 0;
    for (const auto& block : model.GetBlocks())
    {
        const uint8_t* data = block->GetData();
        for (uint32_t offset = 0; offset < block->GetLength(); offset += RecordBytes)
        {
            const uint32_t address = static_cast<uint32_t>(block->GetStart() + offset);
            const uint32_t upper = address & 0xFFFF0000u;
            if (upper != lastUpper)
            {
                const uint8_t linear[2] = {static_cast<uint8_t>(upper >> 24), static_cast<uint8_t>(upper >> 16)};
                put(0, 0x04, linear, 2);
                lastUpper = upper;
            }
            put(address & 0xFFFF, 0x00, data + offset, std::min(RecordBytes, block->GetLength() - offset));
        }
    }
    put(0, 0x01, nullptr, 0);
    output.resize(static_cast<size_t>(out - output.data()));
    return true;
}
