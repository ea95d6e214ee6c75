#include "SimFram.h"

#include <stdexcept>

namespace
{

constexpr const char* kName = "FM25CL64S";
// 64 Kbit; the upper three bits of the two address bytes are ignored.
constexpr size_t kSize = 8192;
// Writes complete at bus speed: no page, never busy.
constexpr SimLatchPart::Layout kLayout{2, 0, false, false, 0.0};

const std::string& Checked(const std::string& name)
{
    if (name != kName)
    {
        throw std::invalid_argument("unknown FRAM part: " + name);
    }
    return name;
}

} // namespace

SimFram::SimFram(const std::string& name) : SimLatchPart(Checked(name), kSize, kLayout) {}

std::vector<std::string> SimFram::Names()
{
    return {kName};
}
