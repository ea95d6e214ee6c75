#pragma once
// Ferroelectric RAM of the FM25CL64 kind (FM25CL64S): 8 KiB behind two
// address bytes whose upper three bits are ignored, on the shared command set
// of SimLatchPart. Writes replace bytes, run on across what would be pages and
// wrap at the memory end; they complete at bus speed, so the part is never
// busy (a held part still is).

#include "SimLatchPart.h"

#include <string>
#include <vector>

class SimFram : public SimLatchPart
{
public:
    // Throws std::invalid_argument for a name that is not in Names().
    explicit SimFram(const std::string& name = "FM25CL64S");

    static std::vector<std::string> Names();
};
