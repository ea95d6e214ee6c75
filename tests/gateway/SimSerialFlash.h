#pragma once
// Serial flash of the M25Pxx and AT25Fxxx kinds, on the shared command set of
// SimLatchPart: page program 02 only clears bits (new = old AND data) and
// wraps within its page. Sector erase (M25P D8, AT25F 52) and chip erase (M25P
// C7, AT25F 62) set bytes to 0xFF, need the write-enable latch and run only
// when chip select rises right after their last byte. The M25P also has fast
// read 0B (one dummy byte). Busy for the program or erase time.

#include "SimLatchPart.h"

#include <string>
#include <vector>

class SimSerialFlash : public SimLatchPart
{
public:
    // Throws std::invalid_argument for a name that is not in Names().
    explicit SimSerialFlash(const std::string& name);

    static std::vector<std::string> Names();

    size_t PageSize() const;
    size_t SectorSize() const;

    struct Geometry;

protected:
    bool ExecuteMore(const std::vector<uint8_t>& tx, std::vector<uint8_t>& rx) override;

private:
    explicit SimSerialFlash(const Geometry& geometry);

    const Geometry& geometry_;
};
