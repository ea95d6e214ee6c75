#pragma once

#include "CErasePlan.h"
#include "CHexProgrammer.h"
#include "IProgressDialog.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The SPI and erase values as the settings and the command line hold them: numbers that a
// memory type may not offer, before WithOffered decides.
struct JobChoice
{
    int signalLevel = 0;
    int voltage = 0;
    int clockMode = 0;
    int eraseType = ERASE_TYPE_AUTOMATIC;
};

// What a memory type offers, in the order the settings panel's lists show it: the signal
// levels (high impedance always, then those its capabilities name), the SPI modes (4, none,
// for a type without any) and the erase types of an operation in mode (none but for a write
// or a clear).
std::vector<int> OfferedSignalLevels(const CEEPromType& type);
std::vector<int> OfferedClockModes(const CEEPromType& type);
std::vector<int> OfferedEraseTypes(const CEEPromType& type, ProgrammerMode mode);
// +3.3 V signals need the +3.3 V support voltage (0), +2.5 V signals the +2.5 V one (1); the
// other levels take voltage where it is one of the two, else 0.
int SupportVoltageFor(int signalLevel, int voltage);

// job with the chosen values as a memory of type offers them to an operation in mode, as
// the settings panel shows them: a value the type does not offer becomes the first one it
// does, and an erase type that erases nothing before a write is kept as it is (a clear has
// the one erase type the type offers). The read range is the whole memory.
ProgrammerJob WithOffered(ProgrammerJob job, const JobChoice& chosen, const CEEPromType& type, ProgrammerMode mode);
