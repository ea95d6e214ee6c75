#include "CBinaryWriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "CHexOutput.h"
#include "CHexfile.h"

namespace
{
std::string_view Bytes(const uint8_t* data, size_t count)
{
    return std::string_view(reinterpret_cast<const char*>(data), count);
}
} // namespace

bool CBinaryWriter::CanWrite(const CHexfile& model) const
{
    return model.GetBlocks().size() <= 1 || model.GetMaxAddress() + 1 <= MaxImageSize;
}

void CBinaryWriter::WriteTo(const CHexfile& model, CHexOutput& output)
{
    const CHexBlockList& blocks = model.GetBlocks();
    if (blocks.size() == 1)
        return output.Append(Bytes(blocks.front()->GetData(), blocks.front()->GetLength()));
    if (blocks.empty())
        return;

    // Later blocks of the list go over earlier ones: the image is made whole first.
    const int64_t size = model.GetMaxAddress() + 1;
    std::vector<uint8_t> image(static_cast<size_t>(std::max<int64_t>(size, 0)));
    for (const auto& block : blocks)
    {
        // Only bytes inside [0, size) have a place in the image.
        const int64_t first = std::max<int64_t>(block->GetStart(), 0);
        const int64_t last = std::min<int64_t>(block->GetEnd(), size - 1);
        if (first <= last)
            std::memcpy(image.data() + first, block->GetData() + (first - block->GetStart()),
                        static_cast<size_t>(last - first + 1));
    }
    output.Append(Bytes(image.data(), image.size()));
}
