#include "CEEPromCommandSet.h"

#include "CEEPromType.h"
#include "OrvGettext.h"

#include <bit>

namespace
{
using Set = CEEPromCommandSet;
using namespace std::string_view_literals;

// Status bit 0 set: busy (flash and EEPROM).
constexpr const char* BUSY_BIT_TEXT = gettext_noop("Wait for status register ...\nFilter:0x01 Mask:0x01\nRead:0x%02X");
// Status bit 7 set: ready (DataFlash).
constexpr const char* READY_BIT_TEXT = gettext_noop("Wait for status register ...\nFilter:0x80 Mask:0x00\nRead:0x%02X");

// One row per family, indexed by EEPromFamily. Poll every 1 ms while a page program runs
// (typ. 0.64 ms on the M25P parts, 5 ms write cycle on the EEPROMs), every 5 ms after an
// erase; page program takes up to 2.5 ms on the AT25F parts, so they are polled every 5 ms.
// Sector addresses of the flash families are three bytes whatever the type's width.
// clang-format off
constexpr CEEPromCommandSet g_aSets[EEPROM_FAMILY_COUNT] = {
    // EEPROM_FAMILY_ST
    {.name = "ST", .statusOpcode = 0x05, .readyMask = 0x01, .readyWhenSet = false, .waitText = BUSY_BIT_TEXT,
     .writeEnableOpcode = 0x06, .writeDisableOpcode = 0x04,
     .program = Set::PROGRAM_PAGE, .programOpcode = 0x02, .programWaitMs = 1,
     .readOpcode = 0x03, .maxReadPacket = 1024,
     .erase = {{{ERASE_MODE_BULK, "\xC7"sv}, {ERASE_MODE_SECTOR, "\xD8"sv}}}, .minEraseAddressBytes = 3, .eraseWaitMs = 5},
    // EEPROM_FAMILY_AT26F: reads like ST; neither programs nor erases.
    {.name = "AT26Fxxx", .statusOpcode = 0x05, .readyMask = 0x01, .readyWhenSet = false, .waitText = BUSY_BIT_TEXT,
     .writeEnableOpcode = 0x06, .writeDisableOpcode = 0x04,
     .program = Set::PROGRAM_NONE, .programWaitMs = 1,
     .readOpcode = 0x03, .maxReadPacket = 1024},
    // EEPROM_FAMILY_AT45 (DataFlash): no write-enable latch; status bit 0 tells the page
    // size. Every command takes three address bytes; the page read D2 has four dummy
    // bytes and wraps within its page. Chip erase is the four-byte sequence C7 94 80 9A;
    // sector 0 is erased as its first block and the rest.
    {.name = "AT45xxx", .statusOpcode = 0xD7, .readyMask = 0x80, .readyWhenSet = true, .waitText = READY_BIT_TEXT,
     .binaryPagesMask = 0x01,
     .addressForm = Set::ADDRESS_PAGE_AND_OFFSET, .fixedAddressBytes = 3,
     .program = Set::PROGRAM_BUFFER, .pageToBufferOpcode = 0x53, .bufferWriteOpcode = 0x84,
     .bufferToPageEraseOpcode = 0x83, .bufferToPageOpcode = 0x88, .programWaitMs = 0, .pageToBufferWaitMs = 5,
     .readOpcode = 0xD2, .readDummyBytes = 4, .readWithinPage = true,
     .erase = {{{ERASE_MODE_BULK, "\xC7\x94\x80\x9A"sv}, {ERASE_MODE_SECTOR, "\x7C"sv, ERASE_MODE_BLOCK},
                {ERASE_MODE_BLOCK, "\x50"sv}, {ERASE_MODE_PAGE}}},
     .minEraseAddressBytes = 3, .eraseWaitMs = 5},
    // EEPROM_FAMILY_AT25F
    {.name = "AT25Fxxx", .statusOpcode = 0x05, .readyMask = 0x01, .readyWhenSet = false, .waitText = BUSY_BIT_TEXT,
     .writeEnableOpcode = 0x06, .writeDisableOpcode = 0x04,
     .program = Set::PROGRAM_PAGE, .programOpcode = 0x02, .programWaitMs = 5,
     .readOpcode = 0x03, .maxReadPacket = 1024,
     .erase = {{{ERASE_MODE_BULK, "\x62"sv}, {ERASE_MODE_SECTOR, "\x52"sv}}}, .minEraseAddressBytes = 3, .eraseWaitMs = 5},
    // EEPROM_FAMILY_AT250X0A
    {.name = "AT250x0A", .statusOpcode = 0x05, .readyMask = 0x01, .readyWhenSet = false, .waitText = BUSY_BIT_TEXT,
     .writeEnableOpcode = 0x06, .writeDisableOpcode = 0x04, .ninthAddressBit = 0x08,
     .program = Set::PROGRAM_PAGE, .programOpcode = 0x02, .programWaitMs = 1,
     .readOpcode = 0x03, .maxReadPacket = 256},
    // EEPROM_FAMILY_ST_M950XX: reads one byte per request.
    {.name = "ST M950xx", .statusOpcode = 0x05, .readyMask = 0x01, .readyWhenSet = false, .waitText = BUSY_BIT_TEXT,
     .writeEnableOpcode = 0x06, .writeDisableOpcode = 0x04, .ninthAddressBit = 0x08,
     .program = Set::PROGRAM_PAGE, .programOpcode = 0x02, .programWaitMs = 1,
     .readOpcode = 0x03, .maxReadPacket = 1},
};
// clang-format on
} // namespace

const CEEPromCommandSet* CEEPromCommandSet::ForFamily(int family)
{
    if (family < 0 || family >= EEPROM_FAMILY_COUNT)
        return nullptr;
    return &g_aSets[family];
}

const CEEPromCommandSet::EraseCommand* CEEPromCommandSet::Erase(EraseMode unit) const
{
    for (const EraseCommand& command : erase)
        if (command.unit == unit && unit != ERASE_MODE_NONE)
            return &command;
    return nullptr;
}

uint32_t CEEPromCommandSet::DataFlashAddress(uint32_t pageSize, uint32_t page, uint32_t offset)
{
    // 256 -> 8 offset bits, 264 -> 9, 528 -> 10, 1056 -> 11.
    const int offsetBits = pageSize > 1 ? std::bit_width(pageSize - 1) : 0;
    return (page << offsetBits) | offset;
}
