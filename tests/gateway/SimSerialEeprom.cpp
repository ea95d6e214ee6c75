/*
 * Builds each serial EEPROM from a fixed table of size, page size and address width, and passes
 * that geometry to SimLatchPart as a layout with one shared write cycle time. The constructor
 * looks the name up twice, once for the size and once for the layout. An unknown name therefore
 * throws before the base class is built.
 */
#include "SimSerialEeprom.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace
{

struct Geometry
{
    const char* name;
    size_t size;
    size_t pageSize;
    size_t addressBytes;
};

// Write cycle time (tW / tWC), the same for every part of the table.
constexpr double kWriteMs = 5.0;

const Geometry kParts[] = {
    {"M95010", 128, 16, 1},    {"M95020", 256, 16, 1},     {"M95040", 512, 16, 1},    {"M95128", 16384, 64, 2},
    {"M95256", 32768, 64, 2},  {"M95M01", 131072, 256, 3}, {"AT25010A", 128, 8, 1},   {"AT25020A", 256, 8, 1},
    {"AT25040A", 512, 8, 1},   {"AT25080A", 1024, 32, 2},  {"AT25160A", 2048, 32, 2}, {"AT25320A", 4096, 32, 2},
    {"AT25640A", 8192, 32, 2}, {"AT25128", 16384, 64, 2},  {"AT25256", 32768, 64, 2},
};

const Geometry& Find(const std::string& name)
{
    const auto it =
        std::find_if(std::begin(kParts), std::end(kParts), [&](const auto& part) { return name == part.name; });
    if (it == std::end(kParts))
    {
        throw std::invalid_argument("unknown serial EEPROM part: " + name);
    }
    return *it;
}

SimLatchPart::Layout LayoutOf(const Geometry& part)
{
    // The fourth field is true exactly for the one-address-byte parts (M95010 to M95040, AT25010A
    // to AT25040A), and the third is false here while serial flash passes true.
    return {part.addressBytes, part.pageSize, false, part.addressBytes == 1, kWriteMs};
}

} // namespace

SimSerialEeprom::SimSerialEeprom(const std::string& name) : SimLatchPart(name, Find(name).size, LayoutOf(Find(name))) {}

// Names come in table order, and each call builds a fresh vector.
std::vector<std::string> SimSerialEeprom::Names()
{
    std::vector<std::string> names;
    for (const auto& part : kParts)
    {
        names.emplace_back(part.name);
    }
    return names;
}
