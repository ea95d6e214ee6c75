#include "CErasePlan.h"

#include "CHexfile.h"
#include "EEPromTypeCheck.h"

#include <algorithm>

namespace
{
// What a type's cost of an unsupported erase is: more than any sum of real ones.
constexpr uint64_t UNSUPPORTED_COST = 0xFFFFFF;

// Where a type keeps the facts of each erase unit (the catalogue file's fields).
struct TypeUnitFields
{
    EraseMode mode;
    bool CEEPromType::*has;
    int CEEPromType::*size; // null: the whole memory (BULK)
    int CEEPromType::*time;
};
constexpr TypeUnitFields kTypeUnits[] = {
    {ERASE_MODE_BULK, &CEEPromType::bulkErase, nullptr, &CEEPromType::bulkEraseTime},
    {ERASE_MODE_SECTOR, &CEEPromType::sectorErase, &CEEPromType::sectorSize, &CEEPromType::sectorEraseTime},
    {ERASE_MODE_BLOCK, &CEEPromType::blockErase, &CEEPromType::blockSize, &CEEPromType::blockEraseTime},
    {ERASE_MODE_PAGE, &CEEPromType::pageErase, &CEEPromType::pageSize, &CEEPromType::pageEraseTime},
};

const TypeUnitFields* FieldsOf(EraseMode mode)
{
    for (const TypeUnitFields& fields : kTypeUnits)
        if (fields.mode == mode)
            return &fields;
    return nullptr;
}

void AddUnique(std::vector<int64_t>& list, int64_t start)
{
    if (std::find(list.begin(), list.end(), start) == list.end())
        list.push_back(start);
}

const std::vector<int64_t> kNoStarts;
} // namespace

int64_t CEraseUnit::StartOf(int64_t typeAddress) const
{
    if (firstSize > 0 && typeAddress < size)
        return typeAddress < firstSize ? 0 : firstSize;
    return size > 0 ? typeAddress / size * size : 0;
}

int64_t CEraseUnit::Next(int64_t start) const
{
    if (firstSize > 0 && start == 0)
        return firstSize;
    if (firstSize > 0 && start == firstSize)
        return size;
    return start + size;
}

std::vector<CEraseUnit> CErasePlan::Units(const CEEPromType& type)
{
    std::vector<CEraseUnit> units;
    const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(type.GetFamily());
    if (!commands)
        return units;
    // Only units that the family has a command for count: anything else would leave the
    // memory unerased under the image.
    for (const CEEPromCommandSet::EraseCommand& command : commands->erase)
    {
        const TypeUnitFields* fields = FieldsOf(command.unit);
        if (!fields || !(type.*fields->has))
            continue;
        CEraseUnit unit{.mode = command.unit,
                        .size = fields->size ? type.*fields->size : static_cast<int64_t>(type.GetSize()),
                        .time = type.*fields->time,
                        .command = command.bytes};
        // A first unit without a size of its own stays negative, for the type check to refuse.
        if (const TypeUnitFields* first = FieldsOf(command.firstUnitAs); first && first->size)
            unit.firstSize = type.*first->size > 0 ? type.*first->size : -1;
        units.push_back(unit);
    }
    return units;
}

CErasePlan CErasePlan::Choose(EraseType eraseType, const CEEPromType& type, const CMemoryGeometry& geometry,
                              const CHexfile* image, bool fill)
{
    CErasePlan plan;
    if (!fill && eraseType == ERASE_TYPE_FULL)
        plan.m_eMode = ERASE_MODE_BULK;
    else if (!fill && eraseType != ERASE_TYPE_AUTOMATIC)
        plan.m_eMode = ERASE_MODE_NONE;
    else if (!image)
        plan.m_eMode = fill ? ERASE_MODE_NONE : ERASE_MODE_BULK;
    // Nothing to write leaves the memory alone; a type the operations refuse as well.
    else if (image->GetTotalSize() == 0 || EEPromTypeProblem(type))
        plan.m_eMode = ERASE_MODE_NONE;
    else
    {
        for (const CEraseUnit& unit : Units(type))
            plan.m_oCandidates.push_back({unit, {}});
        plan.Collect(*image, geometry);
        plan.m_eMode = plan.Cheapest();
        if (fill && plan.m_eMode == ERASE_MODE_BULK)
            plan.m_eMode = ERASE_MODE_NONE;
    }
    return plan;
}

void CErasePlan::Collect(const CHexfile& image, const CMemoryGeometry& geometry)
{
    const int64_t page = geometry.GetPageSize();
    for (const auto& block : image.GetBlocks())
    {
        const int64_t start = block->GetStart();
        const int64_t length = block->GetLength();
        if (length == 0 || start < 0)
            continue;
        // Every unit from the one holding the first byte through the one holding the last.
        const int64_t first = geometry.TypeAddress(start);
        const int64_t last = geometry.TypeAddress(start + length - 1);
        for (Candidate& candidate : m_oCandidates)
        {
            const CEraseUnit& unit = candidate.unit;
            if (unit.mode == ERASE_MODE_BULK)
                continue;
            if (unit.mode == ERASE_MODE_PAGE)
            {
                // Page erase happens in the program command; whole pages of data set its cost.
                for (int64_t i = 0; i < length / page; ++i)
                    AddUnique(candidate.starts, (start / page + i) * page);
                continue;
            }
            for (int64_t at = unit.StartOf(first); at <= last; at = unit.Next(at))
                AddUnique(candidate.starts, at);
        }
    }
}

EraseMode CErasePlan::Cheapest() const
{
    // Largest unit first, and strict comparisons: on a tie the larger unit wins. A type
    // without any erase gets BULK, which sends only what the family has.
    EraseMode mode = ERASE_MODE_BULK;
    uint64_t best = UNSUPPORTED_COST;
    for (const Candidate& candidate : m_oCandidates)
    {
        const bool bulk = candidate.unit.mode == ERASE_MODE_BULK;
        const uint64_t cost =
            static_cast<uint64_t>(static_cast<uint32_t>(candidate.unit.time)) * (bulk ? 1 : candidate.starts.size());
        if (bulk)
            best = cost;
        else if (cost > 0 && cost < best)
        {
            mode = candidate.unit.mode;
            best = cost;
        }
    }
    return mode;
}

const CEraseUnit* CErasePlan::GetUnit() const
{
    for (const Candidate& candidate : m_oCandidates)
        if (candidate.unit.mode == m_eMode)
            return &candidate.unit;
    return nullptr;
}

const std::vector<int64_t>& CErasePlan::Starts(EraseMode mode) const
{
    for (const Candidate& candidate : m_oCandidates)
        if (candidate.unit.mode == mode)
            return candidate.starts;
    return kNoStarts;
}
