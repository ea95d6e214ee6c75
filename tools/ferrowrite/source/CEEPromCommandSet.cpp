/*
 * The SPI command sets of the memory families, one constant record per family, and the arithmetic
 * for DataFlash addresses. ForFamily hands out a pointer into a fixed table indexed by family
 * number, so every caller shares the same records and must check for null.
 */
#include "CEEPromCommandSet.h"

#include "CEEPromType.h"

#include <bit>

namespace
{
using namespace std::string_literals;

using Set = CEEPromCommandSet;

// Page program 06 02 and read 03. Poll every 1 ms while a page program runs (typ. 0.64 ms
// on the M25P parts, 5 ms write cycle on the EEPROMs), every 5 ms after an erase.
const Set ST = {.statusOpcode = 0x05,
                .dataFlash = false,
                .program = Set::PROGRAM_PAGE,
                .programOpcode = 0x02,
                .programWaitMs = 1,
                .readOpcode = 0x03,
                .readDummyBytes = 0,
                .maxReadPacket = 1024,
                .ninthBitInOpcode = false,
                .chipErase = "\xC7"s,
                .sectorEraseOpcode = 0xD8,
                .blockEraseOpcode = 0,
                .eraseWaitMs = 5};
// Program mode PROGRAM_NONE with no program opcode, an empty chip erase and no erase opcodes: this
// set only reads, with opcode 03.
const Set AT26F = {.statusOpcode = 0x05,
                   .dataFlash = false,
                   .program = Set::PROGRAM_NONE,
                   .programOpcode = 0,
                   .programWaitMs = 0,
                   .readOpcode = 0x03,
                   .readDummyBytes = 0,
                   .maxReadPacket = 1024,
                   .ninthBitInOpcode = false,
                   .chipErase = ""s,
                   .sectorEraseOpcode = 0,
                   .blockEraseOpcode = 0,
                   .eraseWaitMs = 0};
// Chip erase is the four-byte sequence C7 94 80 9A; page read D2 has four dummy bytes
// and wraps within its page.
const Set AT45 = {.statusOpcode = 0xD7,
                  .dataFlash = true,
                  .program = Set::PROGRAM_BUFFER,
                  .programOpcode = 0,
                  .programWaitMs = 0,
                  .readOpcode = 0xD2,
                  .readDummyBytes = 4,
                  .maxReadPacket = 0,
                  .ninthBitInOpcode = false,
                  .chipErase = "\xC7\x94\x80\x9A"s,
                  .sectorEraseOpcode = 0x7C,
                  .blockEraseOpcode = 0x50,
                  .eraseWaitMs = 5};
// Page program takes up to 2.5 ms on the AT25F parts: poll every 5 ms.
const Set AT25F = {.statusOpcode = 0x05,
                   .dataFlash = false,
                   .program = Set::PROGRAM_PAGE,
                   .programOpcode = 0x02,
                   .programWaitMs = 5,
                   .readOpcode = 0x03,
                   .readDummyBytes = 0,
                   .maxReadPacket = 1024,
                   .ninthBitInOpcode = false,
                   .chipErase = "\x62"s,
                   .sectorEraseOpcode = 0x52,
                   .blockEraseOpcode = 0,
                   .eraseWaitMs = 5};
// Same as ST, except that reads go in packets of at most 256 bytes, ninthBitInOpcode is set and
// there is no erase command at all: empty chip erase, zero opcodes and zero erase wait.
const Set AT250X0A = {.statusOpcode = 0x05,
                      .dataFlash = false,
                      .program = Set::PROGRAM_PAGE,
                      .programOpcode = 0x02,
                      .programWaitMs = 1,
                      .readOpcode = 0x03,
                      .readDummyBytes = 0,
                      .maxReadPacket = 256,
                      .ninthBitInOpcode = true,
                      .chipErase = ""s,
                      .sectorEraseOpcode = 0,
                      .blockEraseOpcode = 0,
                      .eraseWaitMs = 0};
// Same as AT250X0A, except that the read packet is limited to a single byte.
const Set ST_M950XX = {.statusOpcode = 0x05,
                       .dataFlash = false,
                       .program = Set::PROGRAM_PAGE,
                       .programOpcode = 0x02,
                       .programWaitMs = 1,
                       .readOpcode = 0x03,
                       .readDummyBytes = 0,
                       .maxReadPacket = 1,
                       .ninthBitInOpcode = true,
                       .chipErase = ""s,
                       .sectorEraseOpcode = 0,
                       .blockEraseOpcode = 0,
                       .eraseWaitMs = 0};

// The entries must stay in the order of the family numbers, because ForFamily indexes this table
// by family directly.
const CEEPromCommandSet* const g_aSets[EEPROM_FAMILY_COUNT] = {&ST, &AT26F, &AT45, &AT25F, &AT250X0A, &ST_M950XX};
} // namespace

// Any family outside 0 to EEPROM_FAMILY_COUNT - 1, negative ones included, yields nullptr rather
// than an out-of-range read.
const CEEPromCommandSet* CEEPromCommandSet::ForFamily(int family)
{
    if (family < 0 || family >= EEPROM_FAMILY_COUNT)
        return nullptr;
    return g_aSets[family];
}

// The page number sits above as many bits as it takes to count to pageSize - 1. For example,
// pageSize 264 gives bit_width(263) = 9, so page 3 with offset 10 is (3 << 9) | 10 = 1546. A
// pageSize of 0 or 1 gives no offset bits, and the result is then page | offset.
uint32_t CEEPromCommandSet::DataFlashAddress(uint32_t pageSize, uint32_t page, uint32_t offset)
{
    // 256 -> 8 offset bits, 264 -> 9, 528 -> 10, 1056 -> 11.
    const int offsetBits = pageSize > 1 ? std::bit_width(pageSize - 1) : 0;
    // The offset is ORed in without a mask, so it must be below 1 << offsetBits or it spills into
    // the page bits.
    return (page << offsetBits) | offset;
}
