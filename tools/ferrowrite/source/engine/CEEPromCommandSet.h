#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The engine's choice: which erase command prepares the memory for the image.
enum EraseMode
{
    ERASE_MODE_NONE = 0,
    ERASE_MODE_BULK = 1,
    ERASE_MODE_SECTOR = 2,
    ERASE_MODE_BLOCK = 3,
    ERASE_MODE_PAGE = 4, // DataFlash: each page is erased by its own program command
};

// Everything in which the memory command families differ: the name, the SPI opcodes, the
// status register, the address form, the erase units and the waits. The engine's loops are
// the same for every family and read only this table; a new family is one row here and one
// value of EEPromFamily. An opcode of 0 means the family has no such command.
struct CEEPromCommandSet
{
    // One erase command of the family and the unit it erases.
    struct EraseCommand
    {
        EraseMode unit = ERASE_MODE_NONE;
        // BULK: the whole command; SECTOR and BLOCK: the opcode before the unit's address;
        // PAGE: none, the buffer program with its own page erase erases the page.
        std::string_view bytes = {};
        // The first unit of this kind is only as long as a unit of that kind, and the rest
        // of it is the second unit (DataFlash sector 0: its first block, then the rest).
        EraseMode firstUnitAs = ERASE_MODE_NONE;
    };
    static constexpr size_t MaxEraseCommands = 4;

    enum ProgramKind
    {
        PROGRAM_NONE,   // nothing is sent (AT26Fxxx)
        PROGRAM_PAGE,   // write enable, then program opcode, address and data
        PROGRAM_BUFFER, // DataFlash: data into the SRAM buffer, then the buffer into its page
    };

    enum AddressForm
    {
        ADDRESS_LINEAR,          // the byte address in the type's address bytes
        ADDRESS_PAGE_AND_OFFSET, // DataFlash: page number above the offset's bits
    };

    // The family's name as the device-definitions editor lists it, untranslated.
    const char* name = "";

    // Status register: read by statusOpcode and one byte that clocks the status out. The
    // part is ready when the readyMask bit equals readyWhenSet.
    uint8_t statusOpcode = 0;
    uint8_t readyMask = 0;
    bool readyWhenSet = false;
    // Shown while a wait lasts, translated; "%02X" stands for the status.
    const char* waitText = nullptr;
    // Status bit that is set while the part uses power-of-two pages; clear, the pages are
    // 33/32 of the type's (256 -> 264). 0: the family has one page size.
    uint8_t binaryPagesMask = 0;

    // 0: the family has no write-enable latch.
    uint8_t writeEnableOpcode = 0;
    // Sent once the last program of a write is done.
    uint8_t writeDisableOpcode = 0;

    AddressForm addressForm = ADDRESS_LINEAR;
    // With one address byte, address bit 8 travels as this opcode bit (02 -> 0A, 03 -> 0B).
    uint8_t ninthAddressBit = 0;
    // Every command of the family takes this many address bytes; 0: the type's number.
    unsigned fixedAddressBytes = 0;

    ProgramKind program = PROGRAM_NONE;
    uint8_t programOpcode = 0; // PROGRAM_PAGE
    // PROGRAM_BUFFER: a page into the buffer (so that the rest of a page that is only
    // partly written survives), data into the buffer, and the buffer into its page with
    // its own erase or into a page that is already erased.
    uint8_t pageToBufferOpcode = 0;
    uint8_t bufferWriteOpcode = 0;
    uint8_t bufferToPageEraseOpcode = 0;
    uint8_t bufferToPageOpcode = 0;
    // Poll period while a program runs: before each page program packet, after each
    // buffer program.
    int programWaitMs = 0;
    // Poll period after a page is fetched into the buffer.
    int pageToBufferWaitMs = 0;

    uint8_t readOpcode = 0;
    int readDummyBytes = 0;
    int maxReadPacket = 0;
    // A read wraps at its page end instead of running on into the next page.
    bool readWithinPage = false;

    // The erase commands, largest unit first; the rest of the array stays empty.
    std::array<EraseCommand, MaxEraseCommands> erase = {};
    // Erase addresses take at least this many bytes, whatever the type's address width.
    unsigned minEraseAddressBytes = 0;
    int eraseWaitMs = 0; // poll period after an erase command

    // The command that erases that unit, or null when the family has none.
    const EraseCommand* Erase(EraseMode unit) const;
    bool HasChipErase() const { return Erase(ERASE_MODE_BULK) != nullptr; }
    bool HasPageModes() const { return binaryPagesMask != 0; }
    bool IsReady(uint8_t status) const { return ((status & readyMask) != 0) == readyWhenSet; }
    // A status that reads as busy, for a wait that has not polled yet.
    uint8_t BusyStatus() const { return readyWhenSet ? 0 : readyMask; }

    // The table of a family (EEPromFamily), or null for an unknown family.
    static const CEEPromCommandSet* ForFamily(int family);

    // DataFlash byte address of page and offset: linear for power-of-two pages; for
    // 264/528/1056-byte pages the page number sits above the offset's bits.
    static uint32_t DataFlashAddress(uint32_t pageSize, uint32_t page, uint32_t offset);
};
