#include "CBinaryReader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "CHexBlock.h"
#include "CHexInput.h"
#include "CHexfile.h"

namespace
{
constexpr size_t Chunk = size_t{1} << 20;
} // namespace

int CBinaryReader::Read(CHexInput& input, CHexfile& model, std::string&)
{
    // Pipes, devices and /proc files report no size or a wrong one: every file is read
    // to its end in chunks, and never further than one byte past what the job may take:
    // the memory's size, or without one the budget of every load.
    const bool limited = m_uLimit != CHexfile::NoLoadLimit;
    const uint64_t most = limited ? m_uLimit : CHexfile::LoadBudget;
    std::vector<uint8_t> data(m_sHead.begin(), m_sHead.end());
    data.reserve(static_cast<size_t>(std::min(input.GetSizeHint(), most) + 1));
    for (;;)
    {
        if (data.size() > most)
            return limited ? CHexfile::resultBeyondLimit : CHexfile::resultTooLarge;
        const size_t before = data.size();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(Chunk, most + 1 - before));
        data.resize(before + want);
        const size_t got = input.Read(data.data() + before, want);
        data.resize(before + got);
        if (input.Cancelled())
            return CHexfile::resultCancelled;
        if (input.Failed())
            return CHexfile::resultOpenFailed;
        if (got < want)
            break;
    }
    if (data.empty())
        return CHexfile::resultNoData;
    model.Clear();
    model.AddBlock(std::make_unique<CHexBlock>(0, std::move(data)));
    return CHexfile::resultOk;
}
