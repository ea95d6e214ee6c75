#include "CHexLineReader.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "OrvStrings.h"

CHexLineReader::CHexLineReader(CHexInput input, size_t limit, std::string_view head)
    : m_oInput(input), m_uLimit(limit), m_oBuffer(std::max(BufferSize, head.size()))
{
    std::copy(head.begin(), head.end(), m_oBuffer.begin());
    m_uEnd = head.size();
}

const char* CHexLineReader::FindLineEnd(const char* begin, const char* end)
{
    // Carriage returns are looked for once per buffer fill and per one found, not per
    // line: most files have none, or one at the end of each line.
    if (std::less<const char*>()(m_pNextReturn, begin))
    {
        const void* found = std::memchr(begin, '\r', static_cast<size_t>(end - begin));
        m_pNextReturn = found ? static_cast<const char*>(found) : end;
    }
    const void* feed = std::memchr(begin, '\n', static_cast<size_t>(m_pNextReturn - begin));
    return feed ? static_cast<const char*>(feed) : m_pNextReturn;
}

bool CHexLineReader::Fill()
{
    m_uBegin = 0;
    m_uEnd = 0;
    m_pNextReturn = nullptr;
    if (m_bEof)
        return false;
    const size_t count = m_oInput.Read(m_oBuffer.data(), m_oBuffer.size());
    if (count < m_oBuffer.size() || m_oInput.Failed())
        m_bEof = true;
    m_uEnd = count;
    return count > 0;
}

void CHexLineReader::Collect(const char* text, size_t length)
{
    const size_t keep = m_uLimit + 1;
    if (m_sLong.size() < keep)
    {
        const size_t taken = std::min(length, keep - m_sLong.size());
        m_sLong.append(text, taken);
        text += taken;
        length -= taken;
        if (m_sLong.size() == keep)
            m_bBlankKept = std::all_of(m_sLong.begin(), m_sLong.end(), IsWhiteSpace);
    }
    if (!m_bBlankKept || length == 0)
        return;
    const char* decisive = std::find_if_not(text, text + length, IsWhiteSpace);
    if (decisive != text + length)
    {
        m_sLong += *decisive;
        m_bBlankKept = false;
    }
}

bool CHexLineReader::Next(std::string_view& line, bool& lineEnd)
{
    m_sLong.clear();
    m_bBlankKept = false;
    bool collecting = false;
    for (;;)
    {
        if (m_uBegin == m_uEnd && !Fill())
        {
            if (!collecting)
                return false;
            line = m_sLong;
            lineEnd = false;
            return true;
        }
        if (m_bAfterReturn)
        {
            m_bAfterReturn = false;
            if (m_oBuffer[m_uBegin] == '\n')
            {
                ++m_uBegin;
                continue;
            }
        }
        const char* begin = m_oBuffer.data() + m_uBegin;
        const char* available = m_oBuffer.data() + m_uEnd;
        const char* end = FindLineEnd(begin, available);
        const size_t length = static_cast<size_t>(end - begin);
        if (end == available)
        {
            Collect(begin, length);
            m_uBegin = m_uEnd;
            collecting = true;
            continue;
        }
        m_uBegin += length + 1;
        m_bAfterReturn = *end == '\r';
        lineEnd = true;
        if (collecting || length > m_uLimit)
        {
            Collect(begin, length);
            line = m_sLong;
        }
        else
            line = std::string_view(begin, length);
        return true;
    }
}
