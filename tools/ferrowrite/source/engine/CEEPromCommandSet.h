#pragma once

#include <cstdint>
#include <string>

// The SPI byte sequences of one memory command family. The engine's loops are the same
// for every family; only this data differs.
struct CEEPromCommandSet
{
    enum ProgramKind
    {
        PROGRAM_NONE,   // nothing is sent (AT26Fxxx)
        PROGRAM_PAGE,   // write enable, then opcode, address and data
        PROGRAM_BUFFER, // DataFlash: through the SRAM buffer into a page
    };

    uint8_t statusOpcode;
    // DataFlash: status bit 7 is "ready" (not bit 0 "busy"), no write-enable latch,
    // addresses are page bits and offset.
    bool dataFlash;

    ProgramKind program;
    uint8_t programOpcode;
    int programWaitMs; // poll period while the part is busy before a program packet

    uint8_t readOpcode;
    int readDummyBytes;
    int maxReadPacket; // 0: one page (DataFlash D2 wraps within its page)

    // With one address byte, address bit 8 travels as opcode bit 3 (0A/0B).
    bool ninthBitInOpcode;

    std::string chipErase;     // empty: no chip erase
    uint8_t sectorEraseOpcode; // 0: none
    uint8_t blockEraseOpcode;  // 0: none
    int eraseWaitMs;           // poll period after an erase command

    bool HasChipErase() const { return !chipErase.empty(); }

    // The table of a family (EEPromFamily), or null for an unknown family.
    static const CEEPromCommandSet* ForFamily(int family);

    // DataFlash byte address of page and offset: linear for power-of-two pages; for
    // 264/528/1056-byte pages the page number sits above the offset's bits.
    static uint32_t DataFlashAddress(uint32_t pageSize, uint32_t page, uint32_t offset);
};
