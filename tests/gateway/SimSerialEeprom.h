#pragma once
// Serial EEPROMs of the M95xxx, M950x0 and AT25xxx kinds, on the shared
// command set of SimLatchPart: write 02 replaces the bytes sent, wrapping
// within the page; the part is busy for the write cycle (5 ms). Parts with one
// address byte take opcode bit 3 as address bit 8 (write 0A and read 0B reach
// the upper 256 bytes of the 512-byte parts; smaller parts ignore the bit).

#include "SimLatchPart.h"

#include <string>
#include <vector>

class SimSerialEeprom : public SimLatchPart
{
public:
    // Throws std::invalid_argument for a name that is not in Names().
    explicit SimSerialEeprom(const std::string& name);

    static std::vector<std::string> Names();

    size_t PageSize() const { return GetLayout().pageSize; }
    size_t AddressBytes() const { return GetLayout().addressBytes; }
};
