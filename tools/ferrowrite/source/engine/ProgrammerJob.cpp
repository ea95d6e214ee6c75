/*
 * Turns a ProgrammerJob into engine settings and fits chosen values to a memory type. The Offered
 * lists read the type's capability bits and erase abilities. WithOffered replaces each choice the
 * type lacks with the first value it offers. ConfigureProgrammer then passes the result to the
 * engine.
 */
#include "ProgrammerJob.h"

#include "CEEPromType.h"

#include <algorithm>

namespace
{
// value where offered holds it, else the first value offered.
int Offered(const std::vector<int>& offered, int value)
{
    // An empty list keeps the value as it is. Reads and verifies get no erase types, so their
    // erase type passes through unchanged.
    if (offered.empty() || std::find(offered.begin(), offered.end(), value) != offered.end())
        return value;
    return offered.front();
}

// The capability bits of the SPI modes 0 to 3 and of the signal levels 1 to 3.
constexpr unsigned kModeBit = 0;
// Level 1 is bit 4 and level 3 is bit 6. Level 0 has no bit and is always offered first.
constexpr unsigned kLevelBit = 3;
constexpr int kNoClockMode = 4;
} // namespace

bool ProgrammerJob::ReadsWholeMemory(const CEEPromType& type) const
{
    // Example: for a 65536-byte type the read must cover 0 to 65535.
    return readStart == 0 && readEnd == type.GetSize() - 1;
}

EraseMode ConfigureProgrammer(CHexProgrammer& programmer, ProgrammerMode mode, const ProgrammerJob& job,
                              const CEEPromType& type)
{
    programmer.SetConnection(job.address.c_str(), job.port);
    programmer.SetSpiParameters(job.baudRate, job.signalLevel, job.voltage, job.clockMode, job.eraseType);
    programmer.SetStepTimeout(job.stepTimeoutMs);
    // Only a read that covers the whole range switches to the whole-memory read.
    if (mode == PROGRAMMER_MODE_READ && job.ReadsWholeMemory(type))
        programmer.SetWholeMemory();
    programmer.SetFillValue(job.fillValue);
    return programmer.SetDevice(type);
}

std::vector<int> OfferedSignalLevels(const CEEPromType& type)
{
    std::vector<int> levels = {0};
    for (int level = 1; level <= 3; ++level)
        if (type.GetModes() & (1u << (kLevelBit + level)))
            levels.push_back(level);
    return levels;
}

std::vector<int> OfferedClockModes(const CEEPromType& type)
{
    std::vector<int> modes;
    for (int mode = 0; mode < 4; ++mode)
        if (type.GetModes() & (1u << (kModeBit + mode)))
            modes.push_back(mode);
    if (modes.empty())
        modes.push_back(kNoClockMode);
    return modes;
}

std::vector<int> OfferedEraseTypes(const CEEPromType& type, ProgrammerMode mode)
{
    switch (mode)
    {
    case PROGRAMMER_MODE_CLEAR:
        // A clear has exactly one choice: full erase when the type can bulk-erase, otherwise
        // writing the fill value.
        return {type.HasBulkErase() ? ERASE_TYPE_FULL : ERASE_TYPE_VALUE};
    case PROGRAMMER_MODE_WRITE:
        if (type.HasBulkErase() || type.HasSectorErase() || type.HasBlockErase() || type.HasPageErase())
            return {ERASE_TYPE_AUTOMATIC, ERASE_TYPE_FULL, ERASE_TYPE_NONE};
        return {ERASE_TYPE_NONE};
    default:
        return {};
    }
}

int SupportVoltageFor(int signalLevel, int voltage)
{
    if (signalLevel == 2)
        return 0;
    if (signalLevel == 3)
        return 1;
    // Levels 0 and 1 keep voltage 1 and turn any other value, such as 2, into 0.
    return voltage == 1 ? 1 : 0;
}

ProgrammerJob WithOffered(ProgrammerJob job, const JobChoice& chosen, const CEEPromType& type, ProgrammerMode mode)
{
    job.deviceName = type.GetName();
    // The level is fitted first because the voltage depends on the level finally chosen. Example:
    // chosen level 3 on a type offering only level 1 gives the list {0,1}, so the level falls back
    // to 0 and the voltage comes from the chosen value.
    const int level = Offered(OfferedSignalLevels(type), chosen.signalLevel);
    job.signalLevel = static_cast<uint8_t>(level);
    job.voltage = static_cast<uint8_t>(SupportVoltageFor(level, chosen.voltage));
    job.clockMode = static_cast<uint8_t>(Offered(OfferedClockModes(type), chosen.clockMode));
    int eraseType = chosen.eraseType;
    // Automatic and full erase erase before a write; any other value erases nothing and stays.
    if (mode == PROGRAMMER_MODE_CLEAR || eraseType == ERASE_TYPE_AUTOMATIC || eraseType == ERASE_TYPE_FULL)
        eraseType = Offered(OfferedEraseTypes(type, mode), eraseType);
    job.eraseType = static_cast<EraseType>(eraseType);
    job.readStart = 0;
    // The read range always becomes the whole memory, so ReadsWholeMemory holds for the returned
    // job.
    job.readEnd = type.GetSize() - 1;
    return job;
}
