#include "BatchExitStatus.h"

#include <cstdio>

#include "CHexProgrammer.h"
#include "NexbridResultCodes.h"

namespace
{

using namespace NexbridResult;

constexpr unsigned kWhole = 0xFFFFFFFFu;
// Connection and protocol failures may carry the device type in bits 8-15.
constexpr unsigned kWithoutType = 0xFFFF00FFu;
constexpr int kOtherStatus = 199;
constexpr int kDeviceStatus = 190;

constexpr BatchStatusRow kStatusTable[] = {
    {kWhole, SocketError, 172},
    {kWhole, NotConnected, 173},
    {kWhole, Timeout, 174},
    {kWhole, NotAllowed, 175},
    {kWhole, NotInitialized, 176},
    {kWithoutType, InvalidCheck, 180},
    {kWithoutType, NotConfirmed, 181},
    {kWithoutType, InvalidConfirmation, 182},
    // Refusals of calls the program never makes (a wrong handle, type or parameter).
    {kWhole, InvalidHandle, kOtherStatus},
    {kWhole, InvalidDeviceType, kOtherStatus},
    {kWhole, InvalidParameter, kOtherStatus},
};

// The engine's own results are n << 24 for n = 1 to the last of ProgrammerResult; they
// exit as 160 + n, so a result added to the enum gets its status without a new row.
constexpr unsigned kEngineShift = 24;
constexpr unsigned kFirstEngineResult = PROGRAMMER_NOT_READ;
constexpr unsigned kLastEngineResult = PROGRAMMER_INVALID_TYPE;
constexpr int kFirstEngineStatus = 161;
static_assert(kFirstEngineResult == 1u << kEngineShift);
static_assert(kFirstEngineStatus - 1 + (kLastEngineResult >> kEngineShift) < 170, "engine statuses reach 170");

bool IsEngineResult(unsigned result)
{
    return result >= kFirstEngineResult && result <= kLastEngineResult && (result & ((1u << kEngineShift) - 1)) == 0;
}

} // namespace

int BatchExitStatus(unsigned result)
{
    if (result <= 0xFFu)
        return static_cast<int>(result);
    if (IsEngineResult(result))
        return kFirstEngineStatus - 1 + static_cast<int>(result >> kEngineShift);
    for (const BatchStatusRow& row : kStatusTable)
        if ((result & row.mask) == row.value)
            return row.status;
    // The device's own return code in the low byte, its type in bits 8-15.
    if (result <= 0xFFFFu && (result & 0xFFu) != 0)
        return kDeviceStatus;
    return kOtherStatus;
}

std::span<const BatchStatusRow> BatchExitStatusTable()
{
    return kStatusTable;
}

int ReportBatchResult(unsigned result, const std::string& text)
{
    const int status = BatchExitStatus(result);
    if (result != 0)
    {
        char code[32];
        std::snprintf(code, sizeof code, "result 0x%x: ", result);
        WriteProgramLine(code + text);
    }
    return status;
}
