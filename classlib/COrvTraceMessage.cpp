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
    m_sText = text ? text : "";
    m_iSenderId = senderId;
    m_iLevel = level;
    m_eKind = kind;
}

std::string& COrvTraceMessage::Format(std::string& out, const std::string& name, char separator) const
{
    std::ostringstream oLine;
    oLine << m_oTime << separator << LevelNameTable::Levels().Lookup(m_iLevel) << separator << name << separator;
    for (const char c : m_sText)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        oLine << ((u < 0x20 && c != '\t') || u == 0x7F ? ' ' : c);
    }
    out = oLine.str();
    return out;
}
