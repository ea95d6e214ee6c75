#include "CEEPromCommandSet.h"

#include "CEEPromType.h"

#include <bit>

namespace
{
using namespace std::string_literals;

using Set = CEEPromCommandSet;

// One row per family, indexed by EEPromFamily. Page program 06 02 and read 03 unless
// the family says otherwise. Poll every 1 ms while a page program runs (typ. 0.64 ms on
// the M25P parts, 5 ms write cycle on the EEPROMs), every 5 ms after an erase; page
// program takes up to 2.5 ms on the AT25F parts, so they are polled every 5 ms. The
// DataFlash chip erase is the four-byte sequence C7 94 80 9A; its page read D2 has four
// dummy bytes and wraps within its page.
// clang-format off
const CEEPromCommandSet g_aSets[EEPROM_FAMILY_COUNT] = {
//   status dataFlash  program               prog   wait   read   dummy  maxRead  9th bit   chip erase             sector block wait
    {0x05,  false,     Set::PROGRAM_PAGE,    0x02,  1,     0x03,  0,     1024,    false,    "\xC7"s,               0xD8,   0,     5}, // ST
    {0x05,  false,     Set::PROGRAM_NONE,    0,     0,     0x03,  0,     1024,    false,    ""s,                   0,      0,     0}, // AT26F
    {0xD7,  true,      Set::PROGRAM_BUFFER,  0,     0,     0xD2,  4,     0,       false,    "\xC7\x94\x80\x9A"s,   0x7C,   0x50,  5}, // AT45
    {0x05,  false,     Set::PROGRAM_PAGE,    0x02,  5,     0x03,  0,     1024,    false,    "\x62"s,               0x52,   0,     5}, // AT25F
    {0x05,  false,     Set::PROGRAM_PAGE,    0x02,  1,     0x03,  0,     256,     true,     ""s,                   0,      0,     0}, // AT250X0A
    {0x05,  false,     Set::PROGRAM_PAGE,    0x02,  1,     0x03,  0,     1,       true,     ""s,                   0,      0,     0}, // ST_M950XX
};
// clang-format on
} // namespace

const CEEPromCommandSet* CEEPromCommandSet::ForFamily(int family)
{
    if (family < 0 || family >= EEPROM_FAMILY_COUNT)
        return nullptr;
    return &g_aSets[family];
}

uint32_t CEEPromCommandSet::DataFlashAddress(uint32_t pageSize, uint32_t page, uint32_t offset)
{
    // 256 -> 8 offset bits, 264 -> 9, 528 -> 10, 1056 -> 11.
    const int offsetBits = pageSize > 1 ? std::bit_width(pageSize - 1) : 0;
    return (page << offsetBits) | offset;
}
