#pragma once

#include "CErasePlan.h"
#include "CHexProgrammer.h"
#include "IProgressDialog.h"

#include <cstdint>
#include <string>

class CEEPromType;

// The settings of one operation as a value: what the command line and the settings give,
// what the settings panel shows and hands back, and what configures the engine.
struct ProgrammerJob
{
    std::string address;
    uint16_t port = 0;
    // The memory type's name in the catalogue.
    std::string deviceName;
    int baudRate = 0;
    uint8_t signalLevel = 0;
    uint8_t voltage = 0;
    uint8_t clockMode = 0;
    EraseType eraseType = ERASE_TYPE_AUTOMATIC;
    int stepTimeoutMs = CHexProgrammer::DefaultStepTimeoutMs;
    // The bytes a read covers, both ends included.
    uint32_t readStart = 0;
    uint32_t readEnd = 0;
    // The byte a clear with "write value" writes.
    uint8_t fillValue = 0xFF;

    // Whether the read range is every byte of a memory of type.
    bool ReadsWholeMemory(const CEEPromType& type) const;
};

// Sets up programmer for job in mode on a memory of type, in the order the engine needs.
// A read of the whole range reads the whole memory, which the engine sizes once the part
// has told its page mode; a read of less reads the blocks of the engine's image.
EraseMode ConfigureProgrammer(CHexProgrammer& programmer, ProgrammerMode mode, const ProgrammerJob& job,
                              const CEEPromType& type);
