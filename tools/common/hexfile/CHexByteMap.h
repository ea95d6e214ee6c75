#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "CHexBlock.h"

// Collects the bytes of a text hex file, which may arrive in any address
// order, in 4 KiB pages; memory follows the pages that hold data, so a file
// with data at 0 and at 0xFFFFF000 costs two pages. A page costs 8 KiB, so a
// small file with one byte in every page could ask for hundreds of times its
// size: the map holds at most a budget of pages and is over budget past it.
class CHexByteMap
{
public:
    static constexpr uint32_t PageSize = 0x1000;
    // 1 GiB of pages: a dense image of 512 MiB, far beyond any memory type.
    static constexpr size_t PageBudget = (size_t{1} << 30) / (2 * PageSize);

    // Every address of 32 bits lies below it.
    static constexpr uint64_t NoLimit = uint64_t{1} << 32;

    // limit: the first address the map refuses, of the memory that an image is for.
    explicit CHexByteMap(size_t pageBudget = PageBudget, uint64_t limit = NoLimit)
        : m_uPageBudget(pageBudget), m_uLimit(limit)
    {
    }
    CHexByteMap(const CHexByteMap&) = delete;
    CHexByteMap& operator=(const CHexByteMap&) = delete;

    // A later store to the same address overwrites the value.
    void SetByte(uint32_t address, uint8_t value) { SetBytes(address, &value, 1); }
    // Stores count bytes from address on; addresses wrap at 4 GiB.
    void SetBytes(uint32_t address, const uint8_t* bytes, uint32_t count);

    // Appends one block per run of consecutive stored addresses, in
    // ascending order; runs join across page boundaries.
    void ToBlocks(CHexBlockList& blocks) const;

    bool IsEmpty() const { return m_oPages.empty(); }
    // A byte was stored in a page beyond the budget; such bytes are not kept.
    bool IsOverBudget() const { return m_bOverBudget; }
    // A byte was stored at or beyond the limit; such bytes are not kept.
    bool IsBeyondLimit() const { return m_bBeyondLimit; }
    void Clear();

private:
    // Values and valid flags apart, so that runs can be found with memchr
    // and copied with memcpy.
    struct Page
    {
        std::array<uint8_t, PageSize> values{};
        std::array<uint8_t, PageSize> valid{};
    };

    void SelectPage(uint32_t base);

    const size_t m_uPageBudget;
    const uint64_t m_uLimit;
    bool m_bBeyondLimit = false;
    std::map<uint32_t, std::unique_ptr<Page>> m_oPages;
    // Where bytes beyond the budget go, so that storing stays one branch.
    std::unique_ptr<Page> m_poDiscard;
    bool m_bOverBudget = false;
    Page* m_pLastPage = nullptr;
    uint32_t m_uLastBase = 0;
};
