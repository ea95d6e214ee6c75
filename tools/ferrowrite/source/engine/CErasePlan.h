#pragma once

#include "CEEPromCommandSet.h"
#include "CEEPromType.h"
#include "CMemoryGeometry.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CHexfile;

// The user's choice of how to erase before writing.
enum EraseType : int
{
    ERASE_TYPE_AUTOMATIC = 0,
    ERASE_TYPE_FULL = 1,
    ERASE_TYPE_NONE = 2,
    ERASE_TYPE_VALUE = 3,
};

// One kind of erase unit that both a memory type and its family have.
struct CEraseUnit
{
    EraseMode mode = ERASE_MODE_NONE;
    // Bytes of one unit in the type's geometry; the whole memory for BULK.
    int64_t size = 0;
    // Bytes of the first unit when it is shorter than the others (DataFlash sector 0 is
    // its first block and the rest); 0 when every unit is alike.
    int64_t firstSize = 0;
    int time = -1; // typical ms of one unit
    std::string_view command;

    // The first byte of the unit that holds the type address.
    int64_t StartOf(int64_t typeAddress) const;
    // The first byte of the unit after the one starting at start.
    int64_t Next(int64_t start) const;
};

// Which erase prepares the memory for an image: the erase type's choice, and for
// "automatic" the cheapest of the units that the image touches by the typical erase times.
// A pure choice: it sends nothing.
class CErasePlan
{
public:
    // image may be null. fill: the image is a fill of the whole memory on a part without
    // chip erase, which its units erase if it has any, but never a chip erase.
    static CErasePlan Choose(EraseType eraseType, const CEEPromType& type, const CMemoryGeometry& geometry,
                             const CHexfile* image, bool fill = false);
    // The units that type and family both have, largest first.
    static std::vector<CEraseUnit> Units(const CEEPromType& type);

    EraseMode GetMode() const { return m_eMode; }
    // The unit of a SECTOR or BLOCK plan, whose starts Starts(mode) lists.
    const CEraseUnit* GetUnit() const;
    // The first bytes (type addresses) of the units of that kind that the image touches, in
    // the order first met; for PAGE the pages of whole pages of data.
    const std::vector<int64_t>& Starts(EraseMode mode) const;

private:
    struct Candidate
    {
        CEraseUnit unit;
        std::vector<int64_t> starts;
    };
    void Collect(const CHexfile& image, const CMemoryGeometry& geometry);
    EraseMode Cheapest() const;

    EraseMode m_eMode = ERASE_MODE_NONE;
    std::vector<Candidate> m_oCandidates;
};
