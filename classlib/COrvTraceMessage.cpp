/*
 * Stamps each message with the local time when Set runs and renders it as one line joined by the
 * separator.
 */
#include "COrvTraceMessage.h"

#include <sstream>

#include "COrvTrace.h"

COrvTraceMessage::COrvTraceMessage(int level, int senderId, const char* text, Kind kind)
{
    Set(level, senderId, text, kind);
}

void COrvTraceMessage::Set(int level, int senderId, const char* text, Kind kind)
{
    m_oTime = COrvLocalTime::GetLocalNow();
    // A null text is stored as empty.
    m_sText = text ? text : "";
    m_iSenderId = senderId;
    m_iLevel = level;
    m_eKind = kind;
}

std::string& COrvTraceMessage::Format(std::string& out, const std::string& name, char separator) const
{
    // Only the time stamp goes through a stream: the text is copied as it is.
    std::ostringstream oTime;
    oTime << m_oTime;
    const std::string sTime = oTime.str();
    // An unknown level gets the table's not-found text as its name.
    const std::string& sLevel = LevelNameTable::Levels().Lookup(m_iLevel);
    out.clear();
    // The 3 counts the separators after the time, the level and the name.
    out.reserve(sTime.size() + sLevel.size() + name.size() + m_sText.size() + 3);
    out.append(sTime).append(1, separator).append(sLevel).append(1, separator).append(name).append(1, separator);
    for (const char c : m_sText)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        // Example: "a\nb" becomes "a b"; DEL (0x7F) is blanked too, and tabs stay.
        out.push_back((u < 0x20 && c != '\t') || u == 0x7F ? ' ' : c);
    }
    return out;
}
