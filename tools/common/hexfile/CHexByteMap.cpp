#include "CHexByteMap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

void CHexByteMap::SetBytes(uint32_t address, const uint8_t* bytes, uint32_t count)
{
    if (count == 0)
        return;
    // Past a limit lies address + count - 1, or a wrap at 4 GiB that passes it.
    if (m_uLimit != NoLimit && uint64_t{address} + count > m_uLimit)
    {
        m_bBeyondLimit = true;
        return;
    }
    while (count > 0)
    {
        const uint32_t base = address & ~(PageSize - 1);
        if (!m_pLastPage || base != m_uLastBase)
            SelectPage(base);
        const uint32_t offset = address & (PageSize - 1);
        const uint32_t part = std::min(count, PageSize - offset);
        std::memcpy(m_pLastPage->values.data() + offset, bytes, part);
        std::memset(m_pLastPage->valid.data() + offset, 1, part);
        address += part;
        bytes += part;
        count -= part;
    }
}

void CHexByteMap::SelectPage(uint32_t base)
{
    m_uLastBase = base;
    auto page = m_oPages.find(base);
    if (page == m_oPages.end())
    {
        if (m_oPages.size() >= m_uPageBudget)
        {
            m_bOverBudget = true;
            if (!m_poDiscard)
                m_poDiscard = std::make_unique<Page>();
            m_pLastPage = m_poDiscard.get();
            return;
        }
        page = m_oPages.emplace(base, std::make_unique<Page>()).first;
    }
    m_pLastPage = page->second.get();
}

void CHexByteMap::Clear()
{
    m_oPages.clear();
    m_poDiscard.reset();
    m_bOverBudget = false;
    m_bBeyondLimit = false;
    m_pLastPage = nullptr;
    m_uLastBase = 0;
}

namespace
{
struct Run
{
    uint64_t start;
    uint64_t length;
};

// A block's length is 32 bits wide, so only a map of every address (2^32
// bytes) needs its run cut in two.
constexpr uint64_t MaxRun = std::numeric_limits<uint32_t>::max();
} // namespace

void CHexByteMap::ToBlocks(CHexBlockList& blocks) const
{
    // First find the runs, so that every block is allocated once at its size.
    std::vector<Run> runs;
    for (const auto& [base, page] : m_oPages)
    {
        const uint8_t* valid = page->valid.data();
        uint32_t offset = 0;
        while (offset < PageSize)
        {
            const void* first = std::memchr(valid + offset, 1, PageSize - offset);
            if (!first)
                break;
            const uint32_t runBegin = static_cast<uint32_t>(static_cast<const uint8_t*>(first) - valid);
            const void* gap = std::memchr(valid + runBegin, 0, PageSize - runBegin);
            const uint32_t runEnd = gap ? static_cast<uint32_t>(static_cast<const uint8_t*>(gap) - valid) : PageSize;
            const uint64_t address = static_cast<uint64_t>(base) + runBegin;
            const uint64_t length = runEnd - runBegin;
            Run* last = runs.empty() ? nullptr : &runs.back();
            if (last && last->start + last->length == address && last->length + length <= MaxRun)
                last->length += length;
            else
                runs.push_back({address, length});
            offset = runEnd;
        }
    }

    auto page = m_oPages.begin();
    for (const Run& run : runs)
    {
        std::vector<uint8_t> data(run.length);
        uint64_t done = 0;
        while (done < run.length)
        {
            const uint64_t address = run.start + done;
            const uint32_t base = static_cast<uint32_t>(address & ~static_cast<uint64_t>(PageSize - 1));
            while (page->first != base)
                ++page;
            const uint32_t offset = static_cast<uint32_t>(address - base);
            const uint64_t count = std::min<uint64_t>(PageSize - offset, run.length - done);
            std::memcpy(data.data() + done, page->second->values.data() + offset, count);
            done += count;
        }
        blocks.push_back(std::make_unique<CHexBlock>(static_cast<int64_t>(run.start), std::move(data)));
    }
}
