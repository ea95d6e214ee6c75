#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "CHexBlock.h"

// Collects the bytes of a text hex file, which may arrive in any address order, as
// runs of consecutive addresses: records in ascending order append to one run, so a
// dense image is held once, in the block it becomes. Runs never overlap; runs that
// touch are joined when the blocks are made.
//
// The budget counts the 4 KiB pages that hold data, so that a small file with one
// byte in every page cannot ask for hundreds of times its size as blocks: the map
// holds at most a budget of pages and is over budget past it.
class CHexByteMap
{
public:
    static constexpr uint32_t PageSize = 0x1000;
    // 1 GiB of pages at 8 KiB each (the cost of a page before bytes were kept as runs):
    // a dense image of 512 MiB, far beyond any memory type.
    static constexpr size_t PageBudget = (size_t{1} << 30) / (2 * PageSize);
    // Every address of 32 bits lies below it.
    static constexpr uint64_t NoLimit = uint64_t{1} << 32;

    // limit: the first address the map refuses, of the memory that an image is for.
    explicit CHexByteMap(size_t pageBudget = PageBudget, uint64_t limit = NoLimit);
    CHexByteMap(const CHexByteMap&) = delete;
    CHexByteMap& operator=(const CHexByteMap&) = delete;

    // The most bytes the map is likely to hold (a file's size tells it): the first run
    // is made room for at once, so that a dense image is never copied as it grows.
    void SetSizeHint(uint64_t bytes) { m_uSizeHint = bytes; }

    // A later store to the same address overwrites the value.
    void SetByte(uint32_t address, uint8_t value) { SetBytes(address, &value, 1); }
    // Stores count bytes from address on; addresses wrap at 4 GiB.
    void SetBytes(uint32_t address, const uint8_t* bytes, uint32_t count)
    {
        if (uint8_t* into = Extend(address, count))
            std::memcpy(into, bytes, count);
        else
            StoreChecked(address, bytes, count);
    }
    // Where the count bytes from address on are to be written, when they are the next
    // record of an image in ascending order and stay inside a page already counted: they
    // go there with no bookkeeping. Null for others, which take SetBytes.
    uint8_t* Extend(uint32_t address, uint32_t count)
    {
        if (address != m_uAppendAt || count > m_uAppendRoom)
            return nullptr;
        uint8_t* into = m_oLast->second.data() + (m_uAppendAt - m_oLast->first);
        m_uAppendAt += count;
        m_uAppendRoom -= count;
        return into;
    }

    // Moves the bytes into one block per run of consecutive stored addresses, in
    // ascending order, and leaves the map empty.
    void ToBlocks(CHexBlockList& blocks);

    bool IsEmpty() const { return m_oRuns.empty(); }
    // A byte was stored in a page beyond the budget; such bytes are not kept.
    bool IsOverBudget() const { return m_bOverBudget; }
    // A byte was stored at or beyond the limit; such bytes are not kept.
    bool IsBeyondLimit() const { return m_bBeyondLimit; }
    void Clear();

private:
    using Runs = std::map<uint32_t, std::vector<uint8_t>>;

    static uint64_t End(const Runs::value_type& run) { return uint64_t{run.first} + run.second.size(); }
    // SetBytes for any bytes.
    void StoreChecked(uint32_t address, const uint8_t* bytes, uint32_t count);
    // Stores bytes that do not wrap at 4 GiB.
    void Store(uint32_t address, const uint8_t* bytes, uint32_t count);
    // Stores where the last run does not simply take the bytes.
    void StoreAnywhere(uint32_t address, const uint8_t* bytes, uint32_t count);
    // Pages in [first, last] that no run holds data in yet.
    uint64_t NewPages(uint64_t first, uint64_t last) const;
    // Takes pages more into the budget; false, and over budget, when they do not fit.
    bool Admit(uint64_t pages);
    // The run stored into last, and where the run after it starts.
    void Remember(Runs::iterator run);
    // Where bytes may go onto the last run without a look at pages, runs or the limit;
    // the run is made that long at once.
    void UpdateAppend();
    // Cuts the last run back to the bytes stored in it; nothing extends it until the
    // next UpdateAppend.
    void Settle();

    const size_t m_uPageBudget;
    const uint64_t m_uLimit;
    uint64_t m_uSizeHint = 0;
    Runs m_oRuns;
    size_t m_uPages = 0;
    bool m_bOverBudget = false;
    bool m_bBeyondLimit = false;
    Runs::iterator m_oLast;
    uint64_t m_uLastNext = 0;
    // Bytes stored at m_uAppendAt, up to m_uAppendRoom of them, extend the last run
    // inside the page of its end, before the next run and the limit. No address of 32
    // bits matches NoLimit. The last run's data already reaches over that room, until
    // Settle cuts it back for any other work on the runs.
    uint64_t m_uAppendAt = NoLimit;
    uint64_t m_uAppendRoom = 0;
};
