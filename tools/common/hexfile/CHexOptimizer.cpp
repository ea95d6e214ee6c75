#include "CHexOptimizer.h"

#include <libintl.h>

#include <algorithm>

#include "CHexfile.h"

namespace
{
// The bytes of block from index first up to (not including) last, as a block of
// the copy at its own address; nothing when that is no byte at all.
void CopyPart(CHexfile& copy, const CHexBlock& block, int64_t first, int64_t last)
{
    if (last > first)
        copy.AddBlock(block.GetStart() + first, block.GetData() + first, static_cast<uint32_t>(last - first));
}

// The copy's max address follows its blocks; its min address stays 0, so that
// its dump starts at 0 in lines aligned to the line width.
std::unique_ptr<CHexfile> Finished(std::unique_ptr<CHexfile> copy)
{
    copy->RecalcMinMax();
    copy->SetMinAddress(0);
    return copy;
}
} // namespace

std::unique_ptr<CHexfile> CHexOptimizer::CutValue(const CHexfile& source, uint32_t value, uint32_t minLength)
{
    auto copy = std::make_unique<CHexfile>();
    for (const auto& block : source.GetBlocks())
    {
        const uint8_t* data = block->GetData();
        const int64_t length = block->GetLength();
        // Start of the bytes not yet copied, and of the current run of value.
        int64_t kept = 0;
        int64_t run = 0;
        for (int64_t i = 0; i <= length; ++i)
        {
            if (i < length && data[i] == value)
                continue;
            if (minLength > 0 && i - run >= minLength)
            {
                CopyPart(*copy, *block, kept, run);
                kept = i;
            }
            run = i + 1;
        }
        CopyPart(*copy, *block, kept, length);
    }
    return Finished(std::move(copy));
}

std::unique_ptr<CHexfile> CHexOptimizer::CutRange(const CHexfile& source, uint32_t start, uint32_t end)
{
    auto copy = std::make_unique<CHexfile>();
    for (const auto& block : source.GetBlocks())
    {
        const int64_t first = block->GetStart();
        const int64_t length = block->GetLength();
        // The block's bytes below start and above end, as indexes into the block.
        CopyPart(*copy, *block, 0, std::clamp<int64_t>(int64_t{start} - first, 0, length));
        CopyPart(*copy, *block, std::clamp<int64_t>(int64_t{end} + 1 - first, 0, length), length);
    }
    return Finished(std::move(copy));
}

std::string CHexOptimizer::OptimizedName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string optimized = name;
    optimized.insert(dot == std::string::npos ? name.size() : dot, gettext("Optimized"));
    return optimized;
}
