/*
 * Client of the digital I/O panel for a gateway whose device type is picked at run time. The names
 * of all types in range are built once into a process-wide table, and the name lookups share it.
 */
#include "CNexbridClientDIOCheck.h"

#include <libintl.h>

#include <map>

namespace
{
const std::map<int, std::string>& DeviceTypeNames()
{
    // A function-local static is initialised only once, even when several threads reach it
    // together.
    static const std::map<int, std::string> names = []
    {
        std::map<int, std::string> table;
        for (int type = CNexbridClientDIOCheck::MinDeviceType; type <= CNexbridClientDIOCheck::MaxDeviceType; ++type)
            table.emplace(type, DeviceTypeToText(type));
        return table;
    }();
    return names;
}
} // namespace

CNexbridClientDIOCheck::CNexbridClientDIOCheck(int timeoutMs) : CNexbridClientAD(timeoutMs) {}

void CNexbridClientDIOCheck::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    CNexbridClientAD::SetName(name);
}

CNexbridClientDIOCheck::~CNexbridClientDIOCheck()
{
    // Closes the connection before this class's members and then the base are destroyed.
    ShutDownConnection();
}

void CNexbridClientDIOCheck::SetDeviceType(int type)
{
    if (type >= MinDeviceType && type <= MaxDeviceType)
        SetDeviceTypeValue(type);
}

std::string CNexbridClientDIOCheck::GetDeviceTypeName() const
{
    return NameOfDeviceType(GetDeviceType());
}

int CNexbridClientDIOCheck::ReadAnalog(std::vector<uint32_t>& values)
{
    if (GetDeviceType() != NexbridAD)
        return NexbridResult::CommandFailed;
    return Read(values);
}

void CNexbridClientDIOCheck::FillDeviceTypeNames()
{
    // Called only for its side effect: the first call builds the table.
    DeviceTypeNames();
}

int CNexbridClientDIOCheck::DeviceTypeOfName(const std::string& name)
{
    for (const auto& [type, text] : DeviceTypeNames())
        if (text == name)
            return type;
    return 0;
}

std::string CNexbridClientDIOCheck::NameOfDeviceType(int type)
{
    const auto& names = DeviceTypeNames();
    const auto it = names.find(type);
    return it != names.end() ? it->second : gettext("unknown device");
}
