#include "CHexByteMap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

namespace
{
// A block's length is 32 bits wide: a run never grows past it, since the budget is
// clamped below it.
constexpr uint64_t MaxRun = std::numeric_limits<uint32_t>::max();

// The room of a whole image is filled a record at a time: in large pages it costs the
// system a fault for every 2 MiB instead of every 4 KiB, most of the time a load took.
void AdviseLargePages(void* data, size_t size)
{
    constexpr uintptr_t LargePage = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + LargePage - 1) & ~(LargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(LargePage - 1);
    if (begin < end)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

uint64_t PageOf(uint64_t address)
{
    return address / CHexByteMap::PageSize;
}
} // namespace

CHexByteMap::CHexByteMap(size_t pageBudget, uint64_t limit)
    : m_uPageBudget(std::min<size_t>(pageBudget, MaxRun / PageSize)), m_uLimit(limit), m_oLast(m_oRuns.end())
{
}

void CHexByteMap::StoreChecked(uint32_t address, const uint8_t* bytes, uint32_t count)
{
    if (count == 0)
        return;
    Settle();
    // Past a limit lies address + count - 1, or a wrap at 4 GiB that passes it.
    if (m_uLimit != NoLimit && uint64_t{address} + count > m_uLimit)
    {
        m_bBeyondLimit = true;
        return;
    }
    const uint64_t beforeWrap = NoLimit - address;
    if (count <= beforeWrap)
        Store(address, bytes, count);
    else
    {
        Store(address, bytes, static_cast<uint32_t>(beforeWrap));
        Store(0, bytes + beforeWrap, static_cast<uint32_t>(count - beforeWrap));
    }
    UpdateAppend();
}

void CHexByteMap::UpdateAppend()
{
    if (m_oLast == m_oRuns.end())
    {
        m_uAppendAt = NoLimit;
        m_uAppendRoom = 0;
        return;
    }
    // A run is never empty: the page of its last byte is counted.
    m_uAppendAt = End(*m_oLast);
    const uint64_t pageEnd = (PageOf(m_uAppendAt - 1) + 1) * PageSize;
    // Within the room the run already has: it grows as a vector grows, by the bytes
    // that do not fit, so that it takes no more memory than before.
    std::vector<uint8_t>& data = m_oLast->second;
    m_uAppendRoom =
        std::min<uint64_t>({pageEnd, m_uLastNext, m_uLimit, m_oLast->first + data.capacity()}) - m_uAppendAt;
    data.resize(static_cast<size_t>(m_uAppendAt + m_uAppendRoom - m_oLast->first));
}

void CHexByteMap::Settle()
{
    if (m_oLast != m_oRuns.end())
        m_oLast->second.resize(static_cast<size_t>(m_uAppendAt - m_oLast->first));
    m_uAppendRoom = 0;
}

void CHexByteMap::Store(uint32_t address, const uint8_t* bytes, uint32_t count)
{
    const uint64_t end = uint64_t{address} + count;
    if (m_oLast != m_oRuns.end())
    {
        std::vector<uint8_t>& data = m_oLast->second;
        const uint64_t lastEnd = End(*m_oLast);
        if (address == lastEnd && end <= m_uLastNext)
        {
            // The next record of an image in ascending order: pages are only counted
            // when the run reaches into a new one.
            const uint64_t lastPage = PageOf(lastEnd - 1);
            if (PageOf(end - 1) != lastPage && !Admit(NewPages(lastPage + 1, PageOf(end - 1))))
                return;
            data.insert(data.end(), bytes, bytes + count);
            return;
        }
        if (address >= m_oLast->first && end <= lastEnd)
        {
            std::memcpy(data.data() + (address - m_oLast->first), bytes, count);
            return;
        }
    }
    StoreAnywhere(address, bytes, count);
}

void CHexByteMap::StoreAnywhere(uint32_t address, const uint8_t* bytes, uint32_t count)
{
    const uint64_t end = uint64_t{address} + count;
    if (!Admit(NewPages(PageOf(address), PageOf(end - 1))))
        return;
    // previous: the last run starting at or before position; next: the first after it.
    auto next = m_oRuns.upper_bound(address);
    auto previous = next == m_oRuns.begin() ? m_oRuns.end() : std::prev(next);
    auto written = m_oRuns.end();
    uint64_t position = address;
    while (position < end)
    {
        const uint8_t* from = bytes + (position - address);
        if (previous != m_oRuns.end() && position < End(*previous))
        {
            // A later store to the same address wins.
            const uint64_t part = std::min(end, End(*previous)) - position;
            std::memcpy(previous->second.data() + (position - previous->first), from, part);
            position += part;
            written = previous;
            continue;
        }
        const uint64_t gapEnd = next == m_oRuns.end() ? end : std::min<uint64_t>(end, next->first);
        if (gapEnd > position)
        {
            const size_t part = static_cast<size_t>(gapEnd - position);
            if (previous != m_oRuns.end() && End(*previous) == position)
                previous->second.insert(previous->second.end(), from, from + part);
            else
            {
                std::vector<uint8_t> data;
                // The first run of a file in ascending order takes the whole image: room
                // for it now, so that it is never copied as it grows. Only what is
                // written takes memory.
                if (m_oRuns.empty() && m_uSizeHint > part)
                {
                    try
                    {
                        data.reserve(static_cast<size_t>(std::min<uint64_t>(
                            {m_uSizeHint, m_uLimit - position, uint64_t{m_uPageBudget} * PageSize})));
                        AdviseLargePages(data.data(), data.capacity());
                    }
                    catch (const std::bad_alloc&)
                    {
                        // Without the room, the run grows as it goes.
                    }
                }
                data.insert(data.end(), from, from + part);
                previous = m_oRuns.emplace_hint(next, static_cast<uint32_t>(position), std::move(data));
            }
            position = gapEnd;
            written = previous;
        }
        if (position < end)
        {
            previous = next;
            ++next;
        }
    }
    Remember(written);
}

uint64_t CHexByteMap::NewPages(uint64_t first, uint64_t last) const
{
    uint64_t count = 0;
    for (uint64_t page = first; page <= last; ++page)
    {
        // The last run that starts before the page ends holds data in it when it
        // reaches into it.
        const uint64_t pageEnd = (page + 1) * PageSize;
        const auto after = pageEnd >= NoLimit ? m_oRuns.end() : m_oRuns.lower_bound(static_cast<uint32_t>(pageEnd));
        const bool held = after != m_oRuns.begin() && End(*std::prev(after)) > page * PageSize;
        count += held ? 0 : 1;
    }
    return count;
}

bool CHexByteMap::Admit(uint64_t pages)
{
    if (m_uPages + pages > m_uPageBudget)
    {
        m_bOverBudget = true;
        return false;
    }
    m_uPages += static_cast<size_t>(pages);
    return true;
}

void CHexByteMap::Remember(Runs::iterator run)
{
    m_oLast = run;
    const auto next = run == m_oRuns.end() ? run : std::next(run);
    m_uLastNext = next == m_oRuns.end() ? NoLimit : next->first;
}

void CHexByteMap::Clear()
{
    m_oRuns.clear();
    m_uPages = 0;
    m_bOverBudget = false;
    m_bBeyondLimit = false;
    m_oLast = m_oRuns.end();
    m_uLastNext = 0;
    UpdateAppend();
}

void CHexByteMap::ToBlocks(CHexBlockList& blocks)
{
    Settle();
    auto run = m_oRuns.begin();
    while (run != m_oRuns.end())
    {
        const uint32_t start = run->first;
        std::vector<uint8_t> data = std::move(run->second);
        // Runs that touch join, as far as a block can hold.
        auto last = std::next(run);
        uint64_t total = data.size();
        while (last != m_oRuns.end() && last->first == start + total && total + last->second.size() <= MaxRun)
            total += (last++)->second.size();
        data.reserve(static_cast<size_t>(total));
        for (auto joined = std::next(run); joined != last; ++joined)
        {
            data.insert(data.end(), joined->second.begin(), joined->second.end());
            std::vector<uint8_t>().swap(joined->second);
        }
        blocks.push_back(std::make_unique<CHexBlock>(static_cast<int64_t>(start), std::move(data)));
        run = last;
    }
    Clear();
}
