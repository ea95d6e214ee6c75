/*
 * Simulates serial flash parts from a table that gives each one's size, page and sector size,
 * erase opcodes, fast-read support and typical times. The public constructor resolves the name to
 * a table entry and delegates to a private one. That constructor gives SimLatchPart a
 * three-address-byte layout with the page program time and keeps a reference to the entry, which
 * stays valid because the table has static storage. ExecuteMore handles fast read, sector erase
 * and chip erase itself and returns false for any other opcode, leaving that opcode to the caller.
 */
#include "SimSerialFlash.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

struct SimSerialFlash::Geometry
{
    const char* name;
    size_t size;
    size_t pageSize;
    size_t sectorSize;
    uint8_t sectorErase;
    uint8_t chipErase;
    // When false, 0B is not treated as fast read here and falls through to the other opcode
    // checks.
    bool fastRead;
    // Typical times in ms: page program, sector erase, chip erase.
    double programMs;
    double sectorMs;
    double chipMs;
};

namespace
{

constexpr uint8_t kFastRead = 0x0B;
constexpr size_t kAddressBytes = 3;

const SimSerialFlash::Geometry kParts[] = {
    {"M25P05", 65536, 256, 32768, 0xD8, 0xC7, true, 1.4, 650, 850},
    {"M25P10", 131072, 256, 32768, 0xD8, 0xC7, true, 1.4, 2000, 4000},
    {"M25P20", 262144, 256, 65536, 0xD8, 0xC7, true, 1.4, 1000, 2800},
    {"M25P40", 524288, 256, 65536, 0xD8, 0xC7, true, 1.4, 1000, 4500},
    {"M25P80", 1048576, 256, 65536, 0xD8, 0xC7, true, 1.4, 1000, 10000},
    {"M25P16", 2097152, 256, 65536, 0xD8, 0xC7, true, 1.4, 600, 13000},
    {"M25P32", 4194304, 256, 65536, 0xD8, 0xC7, true, 1.4, 600, 23000},
    {"M25P64", 8388608, 256, 65536, 0xD8, 0xC7, true, 1.4, 1000, 68000},
    {"M25P128", 16777216, 256, 262144, 0xD8, 0xC7, true, 1.4, 2000, 105000},
    {"AT25F512", 65536, 128, 32768, 0x52, 0x62, false, 2.0, 1100, 2200},
    {"AT25F2048", 262144, 256, 65536, 0x52, 0x62, false, 2.0, 1000, 8000},
    {"AT25F4096", 524288, 256, 65536, 0x52, 0x62, false, 2.0, 1000, 4000},
};

const SimSerialFlash::Geometry& Find(const std::string& name)
{
    const auto it =
        std::find_if(std::begin(kParts), std::end(kParts), [&](const auto& part) { return name == part.name; });
    if (it == std::end(kParts))
    {
        throw std::invalid_argument("unknown serial flash part: " + name);
    }
    return *it;
}

} // namespace

SimSerialFlash::SimSerialFlash(const std::string& name) : SimSerialFlash(Find(name)) {}

SimSerialFlash::SimSerialFlash(const Geometry& geometry)
    : SimLatchPart(geometry.name, geometry.size, {kAddressBytes, geometry.pageSize, true, false, geometry.programMs}),
      geometry_(geometry)
{
}

std::vector<std::string> SimSerialFlash::Names()
{
    std::vector<std::string> names;
    for (const auto& part : kParts)
    {
        names.emplace_back(part.name);
    }
    return names;
}

size_t SimSerialFlash::PageSize() const
{
    return geometry_.pageSize;
}

size_t SimSerialFlash::SectorSize() const
{
    return geometry_.sectorSize;
}

bool SimSerialFlash::ExecuteMore(const std::vector<uint8_t>& tx, std::vector<uint8_t>& rx)
{
    const uint8_t opcode = tx[0];
    const size_t size = tx.size();
    // The address is taken from bytes 1 to 3 for every opcode, though only fast read and sector
    // erase use it.
    const uint32_t address = BigEndianAt(tx, 1, kAddressBytes);
    if (opcode == kFastRead && geometry_.fastRead)
    {
        // Needs the opcode, three address bytes and one dummy byte; bytes clocked after those five
        // receive memory from the address. A shorter transfer gets no data but still counts as
        // handled.
        if (size >= 2 + kAddressBytes)
        {
            ReadOut(rx, 2 + kAddressBytes, address);
        }
    }
    else if (opcode == geometry_.sectorErase)
    {
        // Runs only when the transfer is exactly opcode plus address, so any extra byte before
        // chip select rises cancels the erase.
        if (size == 1 + kAddressBytes && writeEnabled_)
        {
            // Reduces the address into the part, then rounds down to its sector start. On M25P80
            // (1 MiB, 64 KiB sectors), 0x123456 becomes 0x023456 and then 0x020000.
            const size_t first = address % geometry_.size / geometry_.sectorSize * geometry_.sectorSize;
            std::fill_n(Array().begin() + static_cast<std::ptrdiff_t>(first), geometry_.sectorSize, 0xFF);
            // Each erase consumes the write-enable latch, so the next one needs another write
            // enable.
            writeEnabled_ = false;
            StartBusy(geometry_.sectorMs);
        }
    }
    else if (opcode == geometry_.chipErase)
    {
        // Chip erase is a lone opcode byte; any further byte cancels it.
        if (size == 1 && writeEnabled_)
        {
            std::fill(Array().begin(), Array().end(), 0xFF);
            writeEnabled_ = false;
            StartBusy(geometry_.chipMs);
        }
    }
    else
    {
        // Not one of this family's own opcodes, so it is left to the caller.
        return false;
    }
    // A recognized opcode reports true even when its conditions failed and nothing happened.
    return true;
}
