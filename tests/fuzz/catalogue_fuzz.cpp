// Arbitrary file contents as the memory catalogue: read by the option store and
// by the catalogue's load. A file that loads without a problem is written back
// and must read back as the same types with no problem; a value the option
// store is given reads back as given, whatever the file held before.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CEEPromTypes.h"
#include "COrvOptionExchange.h"
#include "EEPromTypeCheck.h"
#include "FuzzScratch.h"

namespace
{
std::map<std::string, std::string> Records(const CEEPromTypes& catalogue)
{
    std::map<std::string, std::string> records;
    for (const auto& [name, type] : catalogue.GetTypes())
        records[name] = TypeToString(*type);
    return records;
}

void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    abort();
}

void CheckCatalogue(const std::string& path)
{
    CEEPromTypes catalogue(path.c_str());
    catalogue.Load();
    for (const auto& [name, type] : catalogue.GetTypes())
        (void)EEPromTypeProblems(*type);
    if (!catalogue.GetLoadProblems().empty())
        return;
    if (catalogue.Save() != 1)
        Fail("save failed", path);
    CEEPromTypes reloaded(path.c_str());
    reloaded.Load();
    if (!reloaded.GetLoadProblems().empty())
        Fail("the saved catalogue has a problem", reloaded.GetLoadProblems().front().Text(false));
    if (Records(reloaded) != Records(catalogue))
        Fail("the saved catalogue reads back otherwise", path);
}

// Every question the option store answers, and a value written back that
// must read back as written.
void CheckOptionStore(const std::string& path)
{
    COrvOptionExchange options(path.c_str(), COrvOptionExchange::locationAsGiven);
    std::vector<std::string> sections;
    options.GetSections(sections);
    std::vector<std::string> keys;
    for (const std::string& section : sections)
        options.GetKeys(section.c_str(), keys);
    if (!options.SetValue("Device1", "Device1", "a value"))
        Fail("set failed", path);
    const std::string read = options.GetValue("Device1", "Device1", "");
    if (read != "a value")
        Fail("a stored value reads back otherwise", read);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzScratch().File("Ferrowrite.ini");
    WriteFuzzInput(path, data, size);
    CheckCatalogue(path);
    WriteFuzzInput(path, data, size);
    CheckOptionStore(path);
    return 0;
}
