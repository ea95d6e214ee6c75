#include "BatchExitStatus.h"

#include <cstdio>

namespace
{

struct StatusRange
{
    unsigned mask; // bits that must match value
    unsigned value;
    int status;
};

// Connection and protocol failures may carry the device type in bits 8-15.
constexpr unsigned kWithoutType = 0xFFFF00FFu;

constexpr StatusRange kStatusTable[] = {
    {0xFFFFFFFFu, 0x1000000u, 161}, // engine: bytes not read
    {0xFFFFFFFFu, 0x2000000u, 162}, // engine: verify failed
    {0xFFFFFFFFu, 0x3000000u, 163}, // engine: cancelled
    {0xFFFFFFFFu, 0x4000000u, 164}, // engine: step time-out
    {0xFFFFFFFFu, 0x20000u, 172},   // connection results 2 to 6, shifted by 16
    {0xFFFFFFFFu, 0x30000u, 173},   {0xFFFFFFFFu, 0x40000u, 174},  {0xFFFFFFFFu, 0x50000u, 175},
    {0xFFFFFFFFu, 0x60000u, 176},   {kWithoutType, 0xA0000u, 180}, // invalid check byte
    {kWithoutType, 0xB0000u, 181},                                 // not confirmed
    {kWithoutType, 0xC0000u, 182},                                 // invalid confirmation
};

} // namespace

int BatchExitStatus(unsigned result)
{
    if (result <= 0xFFu)
        return static_cast<int>(result);
    for (const StatusRange& range : kStatusTable)
        if ((result & range.mask) == range.value)
            return range.status;
    // The device's own return code in the low byte, its type in bits 8-15.
    if (result <= 0xFFFFu && (result & 0xFFu) != 0)
        return 190;
    return 199;
}

int ReportBatchResult(unsigned result, const std::string& text)
{
    const int status = BatchExitStatus(result);
    if (result != 0)
        std::fprintf(stderr, "Ferrowrite: result 0x%x: %s\n", result, text.c_str());
    return status;
}
