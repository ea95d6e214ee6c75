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

// Length of the well-formed UTF-8 sequence at text[i] that is no control character
// (C1 controls, U+0080 to U+009F, drive terminals as well); 0 when there is none.
size_t PrintableSequence(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, minimum = 0xA0, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, minimum = 0x800, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, minimum = 0x10000, code = lead & 0x07u;
    else
        return 0;
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || surrogate || code > 0x10FFFF ? 0 : length;
}

void WriteLine(const std::string& line)
{
    std::fprintf(stderr, "Ferrowrite: %s\n", line.c_str());
    std::fflush(stderr);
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

std::string TerminalLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == '\n' || c == '\r')
        {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
            ++i;
            continue;
        }
        if (const size_t length = PrintableSequence(text, i))
        {
            line.append(text, i, length);
            i += length;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        line += escape;
        ++i;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

int ReportBatchResult(unsigned result, const std::string& text)
{
    const int status = BatchExitStatus(result);
    if (result != 0)
    {
        char code[32];
        std::snprintf(code, sizeof code, "result 0x%x: ", result);
        WriteLine(code + TerminalLine(text));
    }
    return status;
}

void ReportWarning(const std::string& text)
{
    WriteLine("warning: " + TerminalLine(text));
}

void ReportError(const std::string& text)
{
    WriteLine("error: " + TerminalLine(text));
}
