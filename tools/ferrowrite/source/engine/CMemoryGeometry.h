#pragma once

#include "CEEPromType.h"

#include <cstdint>

struct CEEPromCommandSet;

// Where the bytes of a memory type lie in one page mode of its part: the memory's size and
// the addresses that commands carry. A part with page modes (DataFlash) holds its type's
// number of pages in either mode, of the type's page size or, in standard mode, of 33/32 of
// it; a page-addressed part puts the page number above the offset's bits.
class CMemoryGeometry
{
public:
    CMemoryGeometry() = default;
    // pageSize 0: the type's own page size.
    explicit CMemoryGeometry(const CEEPromType& type, uint32_t pageSize = 0);
    // The part in the page mode in which it holds the most bytes.
    static CMemoryGeometry Largest(const CEEPromType& type);
    // The part in the page mode that its status register tells.
    CMemoryGeometry ForStatus(uint8_t status) const;
    // Standard page of a part with page modes: 33/32 of the type's (256 -> 264).
    static uint32_t StandardPage(uint32_t typePage);

    uint32_t GetPageSize() const { return m_nPageSize; }
    uint32_t GetTypePageSize() const { return m_nTypePage; }
    // The memory's size in bytes: the one size that reading, writing and clearing use.
    uint64_t MemoryBytes() const;
    // The address of a byte in the type's geometry (differs only for standard-mode pages).
    int64_t TypeAddress(int64_t address) const;
    // A page-addressed part's page bits and offset of a byte address.
    void SplitPageAddress(int64_t address, uint32_t& pageBits, uint32_t& offset) const;
    // The address a read or program command carries for a byte.
    uint32_t WireAddress(int64_t address) const;
    // The address an erase command carries for the unit that starts at typeAddress in the
    // type's geometry: units of a page-addressed part start on a page of the current size.
    uint32_t UnitAddress(int64_t typeAddress) const;

private:
    bool PageAddressed() const;

    const CEEPromCommandSet* m_pCommands = nullptr;
    uint64_t m_nTypeSize = 0;
    uint32_t m_nTypePage = 0;
    uint32_t m_nPageSize = 0;
};
