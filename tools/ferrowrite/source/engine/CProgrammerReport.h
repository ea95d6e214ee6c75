#pragma once

#include "COrvLocalTime.h"

#include <optional>
#include <string>

// The engine's own result codes; any other non-zero value is a device client code.
enum ProgrammerResult : int
{
    PROGRAMMER_OK = 0,
    PROGRAMMER_NOT_READ = 0x1000000,
    PROGRAMMER_VERIFY_FAILED = 0x2000000,
    PROGRAMMER_CANCELLED = 0x3000000,
    PROGRAMMER_STEP_TIMEOUT = 0x4000000,
    PROGRAMMER_OUT_OF_RANGE = 0x5000000,
    PROGRAMMER_INVALID_TYPE = 0x6000000,
};

// The phases of one operation and the final report that tells their times, or the failure.
class CProgrammerReport
{
public:
    CProgrammerReport() { Start(); }

    void Start() { m_oStart = COrvLocalTime::GetLocalNow(); }
    void MarkBulkErase() { m_oBulkErase = COrvLocalTime::GetLocalNow(); }
    void MarkWrite() { m_oWrite = COrvLocalTime::GetLocalNow(); }
    void MarkVerify() { m_oVerify = COrvLocalTime::GetLocalNow(); }
    void MarkRead() { m_oRead = COrvLocalTime::GetLocalNow(); }

    // On success the times of the phases; otherwise the last progress text and what failed.
    std::string Text(int result, const std::string& lastProgress) const;
    static std::string ErrorText(int code);

private:
    std::optional<COrvLocalTime> m_oStart;
    std::optional<COrvLocalTime> m_oBulkErase;
    std::optional<COrvLocalTime> m_oWrite;
    std::optional<COrvLocalTime> m_oVerify;
    std::optional<COrvLocalTime> m_oRead;
};
