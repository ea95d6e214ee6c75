#pragma once

#include <string>
#include <vector>

#include "CNexbridClientAD.h"

// Client for the digital I/O panel: talks to a gateway of any type the user
// picks (7, analog, until SetDeviceType changes it). The generic digital
// commands work for every type, the analog read only for type 7.
class CNexbridClientDIOCheck : public CNexbridClientAD
{
public:
    static constexpr int MinDeviceType = 1;
    static constexpr int MaxDeviceType = 10;

    explicit CNexbridClientDIOCheck(int timeoutMs);
    void SetName(const char* name) override;
    ~CNexbridClientDIOCheck() override;

    // Changes the default port and the generic command codes; a type outside
    // 1-10 is ignored.
    void SetDeviceType(int type);
    std::string GetDeviceTypeName() const;
    // 255 ("Nexbrid command failed") without sending anything unless the
    // device type is 7.
    int ReadAnalog(std::vector<uint32_t>& values);

    // The process-wide name table of the types 1-10, filled once.
    static void FillDeviceTypeNames();
    // The smallest type with exactly this name; 0 when there is none.
    static int DeviceTypeOfName(const std::string& name);
    // The translated "unknown device" for a type outside 1-10.
    static std::string NameOfDeviceType(int type);

private:
    COrvTrace m_oTrace{"CNexbridClientDIOCheck"};
};
