/*
 * Turns an operation's result and the phase times marked by the engine into the text the user
 * sees. ErrorText maps the engine's own codes to translated messages and passes any other code to
 * ErrorCodeToText. On failure, Text appends that message to the last progress line; on success it
 * lists each phase's duration, from its mark to the next mark or to now.
 */
#include "CProgrammerReport.h"

#include "COrvTimeSpan.h"
#include "NexbridResultCodes.h"
#include "OrvGettext.h"

#include <libintl.h>

#include <sstream>

namespace
{
std::string Duration(const COrvLocalTime& to, const COrvLocalTime& from)
{
    std::ostringstream text;
    text << SetTimeFormat(3) << (to - from);
    return text.str();
}
} // namespace

std::string CProgrammerReport::ErrorText(int code)
{
    switch (code)
    {
    case PROGRAMMER_NOT_READ:
        return gettext("Requested number of bytes could not be read.");
    case PROGRAMMER_VERIFY_FAILED:
        return gettext("Verify of written data failed.");
    case PROGRAMMER_CANCELLED:
        return gettext("Operation cancelled.");
    case PROGRAMMER_STEP_TIMEOUT:
        return gettext("Step timeout.");
    case PROGRAMMER_OUT_OF_RANGE:
        return gettext("The image holds data beyond the end of the memory; nothing was written.");
    case PROGRAMMER_INVALID_TYPE:
        return gettext("The memory type definition is not usable.");
    default:
        return ErrorCodeToText(code);
    }
}

std::string CProgrammerReport::Text(int result, const std::string& lastProgress) const
{
    if (result != 0)
        // "occured" is the program's own text, not a typo.
        return lastProgress + "\n" + gettext("Error occured: ") + ErrorText(result);
    const COrvLocalTime now = COrvLocalTime::GetLocalNow();
    // Without a start mark the operation counts as starting now.
    const COrvLocalTime start = m_oStart.value_or(now);
    std::string lines;
    const auto line = [&lines](const char* label, const COrvLocalTime& to, const COrvLocalTime& from)
    { lines += gettext(label) + Duration(to, from) + "\n"; };
    if (m_oWrite)
    {
        // A write without a verify mark runs its write phase until now and shows a zero verify
        // time.
        const COrvLocalTime verify = m_oVerify.value_or(now);
        // The erase phase of a write runs from the start to the write mark.
        line(gettext_noop("Erase time: "), *m_oWrite, start);
        line(gettext_noop("Write time: "), verify, *m_oWrite);
        line(gettext_noop("Verify time: "), now, verify);
        line(gettext_noop("Sum time: "), now, start);
    }
    else
    {
        if (m_oBulkErase)
            line(gettext_noop("Erase time: "), now, *m_oBulkErase);
        if (m_oVerify)
        {
            // When a verify mark is set, the erase line just added is dropped and only the verify
            // time remains.
            lines.clear();
            line(gettext_noop("Verify time: "), now, *m_oVerify);
        }
    }
    if (m_oRead)
        line(gettext_noop("Read time: "), now, *m_oRead);
    // "EEPPROM" and "successful transferred" are the program's own text, not typos.
    return std::string(gettext("EEPPROM data successful transferred:")) + "\n" + lines;
}
