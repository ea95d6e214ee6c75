#include "CHexWriter.h"

#include "CHexfile.h"

uint64_t CHexWriter::CountRecords(const CHexfile& model, uint32_t recordBytes)
{
    uint64_t records = 0;
    for (const auto& block : model.GetBlocks())
        records += (uint64_t{block->GetLength()} + recordBytes - 1) / recordBytes;
    return records;
}
