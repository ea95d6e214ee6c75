#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class COrvTraceMonitorPacket;

// One request of a monitor with its arguments read and checked. Reading
// never trusts a length or count from the peer beyond the bytes present.
struct COrvTraceMonitorRequest
{
    // Most entries one filter table holds, and longest class name a name
    // filter takes.
    static constexpr std::size_t MaxFilterEntries = 1024;
    static constexpr std::size_t MaxClassNameLength = 1024;

    int32_t command = 0;
    std::string user;
    std::string password;
    // Id filters: client id and level mask, in the order sent.
    std::vector<std::pair<int32_t, unsigned>> idFilters;
    std::string className;
    unsigned mask = 0;
    int32_t clientId = 0;
    // Read whole, but over a size or count limit: answered with 1, not served.
    bool refused = false;

    // false for an invalid packet, a code that the program does not serve
    // and arguments that cannot be read: such a request gets no answer.
    // A request over a limit decodes, marked refused.
    static bool Decode(COrvTraceMonitorPacket& packet, COrvTraceMonitorRequest& request);
};
