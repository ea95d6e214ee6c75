#include "EEPromTypeCheck.h"

#include "CEEPromCommandSet.h"
#include "CEEPromTypes.h"
#include "CErasePlan.h"
#include "CMemoryGeometry.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

#include <algorithm>

const char* const EEPromTypeTooLarge = gettext_noop("the memory is larger than the 256 MiB the program can hold");

namespace
{
// A memory larger than its addresses reach would wrap its upper part onto its start.
bool AddressesReachTheMemory(const CEEPromType& t, const CEEPromCommandSet& commands)
{
    uint64_t reach = uint64_t{1} << (8 * t.GetAddressBytes());
    if (commands.ninthAddressBit != 0 && t.GetAddressBytes() == 1)
        reach *= 2;
    int64_t lastAddress = static_cast<int64_t>(t.GetSize()) - 1;
    const CMemoryGeometry largest = CMemoryGeometry::Largest(t);
    if (commands.addressForm == CEEPromCommandSet::ADDRESS_PAGE_AND_OFFSET)
    {
        // The last byte of the last page, in the page mode with the largest pages.
        const int64_t page = largest.GetPageSize();
        lastAddress = lastAddress / t.GetPageSize() * page + page - 1;
    }
    return largest.WireAddress(lastAddress) < reach;
}

// Why the catalogue file would not give the name back as it is: a name is cut at ',' and
// '#', loses blanks at its ends, and must fit one line with all the other fields.
const char* NameProblem(const CEEPromType& type)
{
    const std::string& name = type.GetName();
    if (name.empty())
        return gettext_noop("no type name given");
    const auto cut = [](char c) { return c == ',' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(name.begin(), name.end(), cut))
        return gettext_noop("the type name must not contain ',', '#' or control characters");
    if (IsWhiteSpace(name.front()) || IsWhiteSpace(name.back()))
        return gettext_noop("the type name must not begin or end with a blank");
    if (!CEEPromTypes::FitsOneLine(type))
        return gettext_noop("the type name is too long");
    return nullptr;
}

// Why the engine cannot drive the memory.
const char* EngineProblem(const CEEPromType& t)
{
    const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(t.GetFamily());
    if (!commands)
        return gettext_noop("the family is unknown");
    if (t.GetPageSize() <= 0 || t.GetPageSize() > MaxEEPromPageSize)
        return gettext_noop("the page size must be 1 to 16384 bytes");
    if (t.GetAddressBytes() < 1 || t.GetAddressBytes() > 4)
        return gettext_noop("the memory must use 1 to 4 address bytes");
    if (commands->fixedAddressBytes != 0 && t.GetAddressBytes() != commands->fixedAddressBytes)
        return gettext_noop("the family takes another number of address bytes");
    if (t.HasSectorErase() && t.GetSectorSize() <= 0)
        return gettext_noop("sector erase needs a sector size greater than 0");
    if (t.HasBlockErase() && t.GetBlockSize() <= 0)
        return gettext_noop("block erase needs a block size greater than 0");
    // Standard pages are 33/32 of the type's.
    if (commands->HasPageModes() && t.GetPageSize() % 32 != 0)
        return gettext_noop("the page size of this family must be a multiple of 32");
    // A unit whose first one is shorter (DataFlash sector 0: its first block and the rest).
    for (const CEraseUnit& unit : CErasePlan::Units(t))
        if (unit.firstSize != 0 &&
            (unit.firstSize <= 0 || unit.size <= unit.firstSize || unit.size % unit.firstSize != 0))
            return gettext_noop("the sector size of this family must be a multiple of its block size");
    // Erase units of a page-addressed part are addressed by their first page.
    if (commands->addressForm == CEEPromCommandSet::ADDRESS_PAGE_AND_OFFSET)
        for (int unit : {t.GetSectorSize(), t.GetBlockSize()})
            if (unit > 0 && unit % t.GetPageSize() != 0)
                return gettext_noop("the sector and block sizes of this family must be whole pages");
    if (!AddressesReachTheMemory(t, *commands))
        return gettext_noop("the memory is larger than its address bytes reach");
    if (CMemoryGeometry::Largest(t).MemoryBytes() > MaxEEPromMemoryBytes)
        return EEPromTypeTooLarge;
    return nullptr;
}
} // namespace

std::vector<const char*> EEPromTypeProblems(const CEEPromType& t, bool numbersRead)
{
    std::vector<const char*> problems;
    const auto add = [&problems](const char* problem)
    {
        if (problem)
            problems.push_back(problem);
    };
    if ((t.GetModes() & EEPROM_LEVELS) == 0)
        add(gettext_noop("no voltage selected"));
    if ((t.GetModes() & EEPROM_SPI_MODES) == 0)
        add(gettext_noop("no spi mode selected"));
    const int64_t size = t.GetSize();
    if (numbersRead && t.HasSectorErase() && size < t.GetSectorSize())
        add(gettext_noop("sector size > EEProm size"));
    if (numbersRead && t.HasBlockErase() && size < t.GetBlockSize())
        add(gettext_noop("block size > EEProm size"));
    if (numbersRead && size < t.GetPageSize())
        add(gettext_noop("page size > EEProm size"));
    add(NameProblem(t));
    if (numbersRead)
        add(EngineProblem(t));
    return problems;
}

const char* EEPromTypeProblem(const CEEPromType& t)
{
    const std::vector<const char*> problems = EEPromTypeProblems(t);
    return problems.empty() ? nullptr : problems.front();
}
