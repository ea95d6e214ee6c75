#include "CBinaryWriter.h"

#include <algorithm>
#include <cstring>

#include "CHexfile.h"

bool CBinaryWriter::Write(const CHexfile& model, std::string& output)
{
    const CHexBlockList& blocks = model.GetBlocks();
    if (blocks.size() == 1)
    {
        output.append(reinterpret_cast<const char*>(blocks.front()->GetData()), blocks.front()->GetLength());
        return true;
    }
    if (blocks.empty())
        return true;

    const int64_t size = model.GetMaxAddress() + 1;
    if (size > MaxImageSize)
        return false;
    const size_t base = output.size();
    output.resize(base + static_cast<size_t>(std::max<int64_t>(size, 0)));
    for (const auto& block : blocks)
    {
        // Only bytes inside [0, size) have a place in the image.
        const int64_t first = std::max<int64_t>(block->GetStart(), 0);
        const int64_t last = std::min<int64_t>(block->GetEnd(), size - 1);
        if (first <= last)
            std::memcpy(output.data() + base + first, block->GetData() + (first - block->GetStart()),
                        static_cast<size_t>(last - first + 1));
    }
    return true;
}
