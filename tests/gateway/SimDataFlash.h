#pragma once
// DataFlash of the AT45DBxxxD kind in either page mode (power-of-two pages of
// 256/512/1024 bytes, or the standard 264/528/1056-byte pages).
//
// Addresses: in power-of-two mode a byte address is linear; in standard mode
// it is (page << b) | offset with b = bit count of the page size minus one
// (9, 10 or 11). Page, block and sector commands take the address of any page
// inside their unit. The memory array is pages x page size bytes, in page
// order, so Contents() of a standard-mode part holds the 264-byte pages
// back to back.
//
// Commands (each runs only when chip select rises exactly after its last
// byte; while busy only the status read and the buffer that the running
// operation does not use are served):
//   D7 status: bit 7 ready, bit 6 compare mismatch, bits 5-2 density,
//      bit 0 power-of-two mode; repeated while chip select stays low
//   D2 page read (3 address bytes, 4 dummy bytes, wraps within the page)
//   E8 (4 dummy), 0B (1 dummy), 03 (none) continuous array read, wrapping at
//      the memory end
//   D4/D6 (1 dummy), D1/D3 (none) buffer 1/2 read, wrapping within the buffer
//   84/87 buffer 1/2 write, wrapping within the buffer
//   83/86 buffer 1/2 to page with built-in erase; 88/89 without erase (AND)
//   82/85 page program through buffer 1/2 (buffer write, then 83/86)
//   53/55 page to buffer 1/2; 60/61 compare page with buffer 1/2
//   58/59 auto page rewrite through buffer 1/2
//   81 page erase, 50 block erase (8 pages), 7C sector erase (sector 0 in two
//      parts: 0a = block 0, 0b = the rest), C7 94 80 9A chip erase
// There is no write-enable latch (06 and 04 are ignored).

#include "SimMemoryPart.h"

#include <array>
#include <string>
#include <vector>

enum class SimPageMode
{
    Standard,
    PowerOfTwo
};

class SimDataFlash : public SimMemoryPart
{
public:
    // Throws std::invalid_argument for a name that is not in Names().
    SimDataFlash(const std::string& name, SimPageMode mode);

    static std::vector<std::string> Names();

    SimPageMode PageMode() const { return mode_; }
    size_t PageSize() const { return pageSize_; }
    size_t PageCount() const;
    uint8_t Status() const;
    // Contents of SRAM buffer 1 or 2 (index 0 or 1).
    std::vector<uint8_t> Buffer(int index) const;

    struct Geometry;
    struct Command;

protected:
    std::vector<uint8_t> Execute(const std::vector<uint8_t>& tx, bool busy) override;

private:
    struct Location
    {
        size_t page;
        size_t offset;
    };

    Location Decode(uint32_t address) const;
    uint8_t StatusLocked(bool busy) const;
    void ProgramPage(size_t page, const std::vector<uint8_t>& buffer, bool erase);
    void EraseUnit(size_t firstPage, size_t pages);
    void RunErase(const Command& command, size_t page);
    void SectorPages(size_t page, size_t& first, size_t& count) const;

    const Geometry& geometry_;
    const SimPageMode mode_;
    const size_t pageSize_;
    const unsigned addressShift_;
    std::array<std::vector<uint8_t>, 2> buffers_;
    int busyBuffer_ = -1;
    bool compareMismatch_ = false;
};
