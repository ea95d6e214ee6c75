/*
 * Creates a simulated memory part from its name by checking each family's name list in a fixed
 * order: serial flash, serial EEPROM, FRAM, then DataFlash. Only DataFlash receives the page mode.
 * SimPartNames joins the same lists in the same order.
 */
#include "SimPartFactory.h"

#include "SimFram.h"
#include "SimSerialEeprom.h"
#include "SimSerialFlash.h"

#include <algorithm>

namespace
{

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    // Linear search; the lists are short and rebuilt on each call.
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::unique_ptr<SimMemoryPart> SimCreatePart(const std::string& name, SimPageMode mode)
{
    if (Contains(SimSerialFlash::Names(), name))
    {
        return std::make_unique<SimSerialFlash>(name);
    }
    if (Contains(SimSerialEeprom::Names(), name))
    {
        return std::make_unique<SimSerialEeprom>(name);
    }
    if (Contains(SimFram::Names(), name))
    {
        return std::make_unique<SimFram>(name);
    }
    if (Contains(SimDataFlash::Names(), name))
    {
        return std::make_unique<SimDataFlash>(name, mode);
    }
    // An unknown name gives null instead of an exception, so callers must check the result.
    return nullptr;
}

std::vector<std::string> SimPartNames()
{
    std::vector<std::string> names;
    for (const auto& family :
         {SimSerialFlash::Names(), SimSerialEeprom::Names(), SimFram::Names(), SimDataFlash::Names()})
    {
        names.insert(names.end(), family.begin(), family.end());
    }
    return names;
}
