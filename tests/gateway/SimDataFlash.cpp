/*
 * Simulates a serial flash part with two page-sized SRAM buffers. The constructor picks a geometry
 * row by part name and derives the page size and address shift from it and the page mode. Execute
 * interprets one chip-select frame: it looks the opcode up in kCommands, decodes the address into
 * page and offset, and then reads, fills buffers, programs, compares or erases the array held by
 * SimMemoryPart. Long operations call StartBusy, and busyBuffer_ records which buffer a running
 * operation holds, so Execute can keep serving the other one.
 */
#include "SimDataFlash.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <stdexcept>

// One row of kParts; its erase times become the busy durations started by RunErase and Execute.
struct SimDataFlash::Geometry
{
    const char* name;
    size_t pages;
    size_t binaryPageSize; // power-of-two mode; standard mode adds 1/32
    size_t sectorPages;    // pages of every sector; sector 0 = 0a (block 0) + 0b (the rest)
    uint8_t density;       // status bits 5-2
    // Typical times in ms: page erase, block erase, sector erase, chip erase.
    double pageEraseMs;
    double blockEraseMs;
    double sectorEraseMs;
    double chipEraseMs;
};

namespace
{

// Pages per erase block; also the size of sector 0a.
constexpr size_t kBlockPages = 8;
// Typical times in ms of the buffer operations (tXFR, tP), alike for every density.
constexpr double kTransferMs = 0.2;
constexpr double kProgramMs = 2.0;
// Status register bits that StatusLocked combines with the density field.
constexpr uint8_t kReady = 0x80;
constexpr uint8_t kCompareMismatch = 0x40;
constexpr uint8_t kBinaryPages = 0x01;
// Address bytes that follow every opcode except status and chip erase.
constexpr size_t kAddressBytes = 3;
// Chip erase runs only when the frame is exactly these four bytes, with nothing after them.
const std::vector<uint8_t> kChipErase{0xC7, 0x94, 0x80, 0x9A};

const SimDataFlash::Geometry kParts[] = {
    {"AT45DB041D", 2048, 256, 256, 0x1C, 13, 30, 1600, 6000},
    {"AT45DB081D", 4096, 256, 256, 0x24, 13, 30, 1600, 12000},
    {"AT45DB161D", 4096, 512, 256, 0x2C, 15, 45, 1600, 12000},
    {"AT45DB321D", 8192, 512, 128, 0x34, 15, 45, 1600, 50000},
    {"AT45DB642D", 8192, 1024, 256, 0x3C, 15, 45, 1600, 25000},
};

// Linear search for an exact name; the result refers into the static table, so geometry_ stays
// valid for the object's lifetime.
const SimDataFlash::Geometry& Find(const std::string& name)
{
    const auto it =
        std::find_if(std::begin(kParts), std::end(kParts), [&](const auto& part) { return name == part.name; });
    if (it == std::end(kParts))
    {
        throw std::invalid_argument("unknown DataFlash part: " + name);
    }
    return *it;
}

// Standard pages add 1/32: 256 gives 264, 512 gives 528 and 1024 gives 1056.
size_t PageSizeOf(const SimDataFlash::Geometry& geometry, SimPageMode mode)
{
    return mode == SimPageMode::PowerOfTwo ? geometry.binaryPageSize
                                           : geometry.binaryPageSize + geometry.binaryPageSize / 32;
}

} // namespace

// The behaviour families that Execute and RunErase switch on; several opcodes share one family.
enum class DataFlashOp
{
    Status,
    PageRead,
    ArrayRead,
    BufferRead,
    BufferWrite,
    BufferToPage,
    ProgramThroughBuffer,
    PageToBuffer,
    Compare,
    Rewrite,
    PageErase,
    BlockErase,
    SectorErase,
    ChipErase,
};

// One row of kCommands; buffer is -1 for commands that use no buffer.
struct SimDataFlash::Command
{
    uint8_t opcode;
    DataFlashOp op;
    int buffer;   // 0 or 1 for buffer commands
    size_t dummy; // dummy bytes between address and data of the reads
    bool erase;   // buffer to page with built-in erase
};

namespace
{

using Op = DataFlashOp;
// Execute takes the first row whose opcode equals the first byte of the frame; any opcode not
// listed leaves the array untouched and reads back as 0xFF.
const SimDataFlash::Command kCommands[] = {
    {0xD7, Op::Status, -1, 0, false},
    {0xD2, Op::PageRead, -1, 4, false},
    {0xE8, Op::ArrayRead, -1, 4, false},
    {0x0B, Op::ArrayRead, -1, 1, false},
    {0x03, Op::ArrayRead, -1, 0, false},
    {0xD4, Op::BufferRead, 0, 1, false},
    {0xD6, Op::BufferRead, 1, 1, false},
    {0xD1, Op::BufferRead, 0, 0, false},
    {0xD3, Op::BufferRead, 1, 0, false},
    {0x84, Op::BufferWrite, 0, 0, false},
    {0x87, Op::BufferWrite, 1, 0, false},
    {0x83, Op::BufferToPage, 0, 0, true},
    {0x86, Op::BufferToPage, 1, 0, true},
    {0x88, Op::BufferToPage, 0, 0, false},
    {0x89, Op::BufferToPage, 1, 0, false},
    {0x82, Op::ProgramThroughBuffer, 0, 0, true},
    {0x85, Op::ProgramThroughBuffer, 1, 0, true},
    {0x53, Op::PageToBuffer, 0, 0, false},
    {0x55, Op::PageToBuffer, 1, 0, false},
    {0x60, Op::Compare, 0, 0, false},
    {0x61, Op::Compare, 1, 0, false},
    {0x58, Op::Rewrite, 0, 0, true},
    {0x59, Op::Rewrite, 1, 0, true},
    {0x81, Op::PageErase, -1, 0, false},
    {0x50, Op::BlockErase, -1, 0, false},
    {0x7C, Op::SectorErase, -1, 0, false},
    {0xC7, Op::ChipErase, -1, 0, false},
};

} // namespace

// Find is repeated because the base class is built before geometry_ exists. The later members
// depend on declaration order: pageSize_ uses geometry_, and addressShift_ and both buffers use
// pageSize_. Example: 512-byte pages give a shift of 9 in power-of-two mode, while 528-byte pages
// give a bit_width of 10 in standard mode. Both buffers start erased, with every byte 0xFF.
SimDataFlash::SimDataFlash(const std::string& name, SimPageMode mode)
    : SimMemoryPart(name, Find(name).pages * PageSizeOf(Find(name), mode)), geometry_(Find(name)), mode_(mode),
      pageSize_(PageSizeOf(geometry_, mode)),
      // Power-of-two mode: the byte address is linear. Standard mode: the page
      // number starts at the bit above the offset field (9 bits for 264).
      addressShift_(mode == SimPageMode::PowerOfTwo ? static_cast<unsigned>(std::countr_zero(pageSize_))
                                                    : static_cast<unsigned>(std::bit_width(pageSize_))),
      buffers_{std::vector<uint8_t>(pageSize_, 0xFF), std::vector<uint8_t>(pageSize_, 0xFF)}
{
}

std::vector<std::string> SimDataFlash::Names()
{
    std::vector<std::string> names;
    for (const auto& part : kParts)
    {
        names.emplace_back(part.name);
    }
    return names;
}

size_t SimDataFlash::PageCount() const
{
    return geometry_.pages;
}

uint8_t SimDataFlash::Status() const
{
    std::lock_guard lock(mutex_);
    return StatusLocked(BusyLocked());
}

// at throws std::out_of_range for any index other than 0 or 1; the copy is taken while the lock is
// held.
std::vector<uint8_t> SimDataFlash::Buffer(int index) const
{
    std::lock_guard lock(mutex_);
    return buffers_.at(static_cast<size_t>(index));
}

// Page and offset both wrap. With 264-byte pages the shift is 9, so address 0x310 gives page 1 and
// an offset field of 0x110 = 272, which wraps to offset 8. Page numbers wrap modulo the page
// count.
SimDataFlash::Location SimDataFlash::Decode(uint32_t address) const
{
    const uint32_t offsetMask = (1u << addressShift_) - 1;
    return {(address >> addressShift_) % geometry_.pages, (address & offsetMask) % pageSize_};
}

// Assembles the status byte: ready unless busy, the result of the last compare, the density bits
// and the page-mode bit.
uint8_t SimDataFlash::StatusLocked(bool busy) const
{
    return static_cast<uint8_t>((busy ? 0 : kReady) | (compareMismatch_ ? kCompareMismatch : 0) | geometry_.density |
                                (mode_ == SimPageMode::PowerOfTwo ? kBinaryPages : 0));
}

// Expects a buffer of exactly one page. With erase, each cell takes the buffer byte; without it,
// the cell is ANDed with the byte, so bits can only be cleared. Example: cell 0xF0 with byte 0x3C
// becomes 0x30.
void SimDataFlash::ProgramPage(size_t page, const std::vector<uint8_t>& buffer, bool erase)
{
    auto cell = Array().begin() + static_cast<std::ptrdiff_t>(page * pageSize_);
    for (uint8_t byte : buffer)
    {
        *cell = erase ? byte : static_cast<uint8_t>(*cell & byte);
        ++cell;
    }
}

// Erased cells read 0xFF.
void SimDataFlash::EraseUnit(size_t firstPage, size_t pages)
{
    std::fill_n(Array().begin() + static_cast<std::ptrdiff_t>(firstPage * pageSize_), pages * pageSize_, 0xFF);
}

// Example with 256-page sectors: page 5 gives first 0 and count 8 (sector 0a), page 100 gives
// first 8 and count 248 (sector 0b), and page 300 gives first 256 and count 256.
void SimDataFlash::SectorPages(size_t page, size_t& first, size_t& count) const
{
    const size_t sector = page / geometry_.sectorPages;
    if (sector != 0)
    {
        first = sector * geometry_.sectorPages;
        count = geometry_.sectorPages;
    }
    else if (page < kBlockPages)
    {
        first = 0;
        count = kBlockPages;
    }
    else
    {
        first = kBlockPages;
        count = geometry_.sectorPages - kBlockPages;
    }
}

// Erases the unit, then starts that unit's busy time. Block erase rounds down to a multiple of 8,
// so page 13 erases pages 8 to 15.
void SimDataFlash::RunErase(const Command& command, size_t page)
{
    switch (command.op)
    {
    case Op::PageErase:
        EraseUnit(page, 1);
        StartBusy(geometry_.pageEraseMs);
        break;
    case Op::BlockErase:
        EraseUnit(page / kBlockPages * kBlockPages, kBlockPages);
        StartBusy(geometry_.blockEraseMs);
        break;
    case Op::SectorErase:
    {
        size_t first = 0;
        size_t count = 0;
        SectorPages(page, first, count);
        EraseUnit(first, count);
        StartBusy(geometry_.sectorEraseMs);
        break;
    }
    default:
        break;
    }
}

// rx has one byte per tx byte and stays 0xFF except where data is read out, so an ignored or
// refused command returns all 0xFF.
std::vector<uint8_t> SimDataFlash::Execute(const std::vector<uint8_t>& tx, bool busy)
{
    std::vector<uint8_t> rx(tx.size(), 0xFF);
    if (tx.empty())
    {
        return rx;
    }
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& command) { return command.opcode == tx[0]; });
    if (found == std::end(kCommands))
    {
        return rx;
    }
    const Command& command = *found;
    if (command.op == Op::Status)
    {
        // Byte 0 is clocked in during the opcode; every later byte repeats the current status.
        std::fill(rx.begin() + 1, rx.end(), StatusLocked(busy));
        return rx;
    }
    // Once the running operation has finished, no buffer is held any longer.
    if (!busy)
    {
        busyBuffer_ = -1;
    }
    // A running operation leaves only the buffer that it does not use free.
    const bool bufferAccess = command.op == Op::BufferRead || command.op == Op::BufferWrite;
    // While busy, only a buffer read or write to the buffer the operation does not hold gets
    // through. After an erase, busyBuffer_ is -1, so both buffers are free.
    if (busy && !(bufferAccess && command.buffer != busyBuffer_))
    {
        return rx;
    }
    if (command.op == Op::ChipErase)
    {
        if (tx == kChipErase)
        {
            EraseUnit(0, geometry_.pages);
            StartBusy(geometry_.chipEraseMs);
        }
        return rx;
    }
    // A frame shorter than the opcode plus the address does nothing.
    const size_t header = 1 + kAddressBytes;
    if (tx.size() < header)
    {
        return rx;
    }
    const Location location = Decode(BigEndianAt(tx, 1, kAddressBytes));
    // Dummy bytes sit between the address and the data, and their rx bytes stay 0xFF.
    const size_t dataStart = header + command.dummy;
    const size_t pageBase = location.page * pageSize_;
    // Program, transfer, compare and erase commands run only when the frame ends right after the
    // address.
    const bool exact = tx.size() == header;
    std::vector<uint8_t>* buffer = command.buffer >= 0 ? &buffers_[static_cast<size_t>(command.buffer)] : nullptr;

    switch (command.op)
    {
    case Op::PageRead:
        for (size_t i = dataStart; i < rx.size(); ++i)
        {
            // Wraps within the page: starting at offset 262 of a 264-byte page, the data come from
            // 262, 263, 0, 1 and so on.
            rx[i] = Array()[pageBase + (location.offset + i - dataStart) % pageSize_];
        }
        break;
    case Op::ArrayRead:
        // The start is the linear array index of page and offset; ReadOut fills rx from dataStart
        // on.
        ReadOut(rx, dataStart, pageBase + location.offset);
        break;
    case Op::BufferRead:
        for (size_t i = dataStart; i < rx.size(); ++i)
        {
            // Buffer reads use only the offset part of the address.
            rx[i] = (*buffer)[(location.offset + i - dataStart) % pageSize_];
        }
        break;
    case Op::BufferWrite:
    case Op::ProgramThroughBuffer:
        // Data bytes land in the buffer from the offset on and wrap at the buffer end, so more
        // than a page of data overwrites the first bytes written.
        for (size_t i = dataStart; i < tx.size(); ++i)
        {
            (*buffer)[(location.offset + i - dataStart) % pageSize_] = tx[i];
        }
        if (command.op == Op::ProgramThroughBuffer)
        {
            // After filling the buffer, the whole buffer is programmed with built-in erase, and
            // the buffer stays held until the part is ready.
            ProgramPage(location.page, *buffer, true);
            busyBuffer_ = command.buffer;
            StartBusy(geometry_.pageEraseMs + kProgramMs);
        }
        break;
    case Op::BufferToPage:
    case Op::Rewrite:
        if (exact)
        {
            if (command.op == Op::Rewrite)
            {
                // Rewrite first loads the page into the buffer, so the page is reprogrammed with
                // its own contents.
                buffer->assign(Array().begin() + static_cast<std::ptrdiff_t>(pageBase),
                               Array().begin() + static_cast<std::ptrdiff_t>(pageBase + pageSize_));
            }
            ProgramPage(location.page, *buffer, command.erase);
            busyBuffer_ = command.buffer;
            StartBusy(command.erase ? geometry_.pageEraseMs + kProgramMs : kProgramMs);
        }
        break;
    case Op::PageToBuffer:
    case Op::Compare:
        if (exact)
        {
            const auto first = Array().begin() + static_cast<std::ptrdiff_t>(pageBase);
            const auto last = first + static_cast<std::ptrdiff_t>(pageSize_);
            if (command.op == Op::PageToBuffer)
            {
                buffer->assign(first, last);
            }
            else
            {
                // Sets or clears the mismatch flag that status bit 6 reports.
                compareMismatch_ = !std::equal(first, last, buffer->begin());
            }
            busyBuffer_ = command.buffer;
            StartBusy(kTransferMs);
        }
        break;
    default:
        // Only page, block and sector erase reach this case, because Status and ChipErase returned
        // earlier.
        if (exact)
        {
            RunErase(command, location.page);
        }
        break;
    }
    return rx;
}
