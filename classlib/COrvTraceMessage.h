#pragma once

#include <string>

#include "COrvLocalTime.h"

// One queued trace message: created by a trace, owned by the trace server's
// queue, deleted by its worker.
class COrvTraceMessage
{
public:
    enum class Kind
    {
        Text,
        // Asks the server to forget the sender once its earlier messages are written.
        DeleteRequest,
    };

    COrvTraceMessage(int level, int senderId, const char* text, Kind kind = Kind::Text);
    virtual ~COrvTraceMessage() = default;

    void Set(int level, int senderId, const char* text, Kind kind = Kind::Text);

    const COrvLocalTime& GetTime() const { return m_oTime; }
    void SetTime(const COrvLocalTime& time) { m_oTime = time; }
    const std::string& GetText() const { return m_sText; }
    int GetSenderId() const { return m_iSenderId; }
    int GetLevel() const { return m_iLevel; }
    Kind GetKind() const { return m_eKind; }

    // The trace line: time, level name, name and text joined by separator.
    // Line breaks and other control characters of the text (tabs excepted)
    // become blanks, so one message is always one line.
    std::string& Format(std::string& out, const std::string& name, char separator) const;

private:
    COrvLocalTime m_oTime;
    std::string m_sText;
    int m_iSenderId;
    int m_iLevel;
    Kind m_eKind;
};
