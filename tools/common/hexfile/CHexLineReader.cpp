#include "CHexLineReader.h"

#include <cstring>

#include "COrvFile.h"

CHexLineReader::CHexLineReader(COrvFile& file) : m_oFile(file), m_oBuffer(BufferSize) {}

bool CHexLineReader::Fill()
{
    m_uBegin = 0;
    m_uEnd = 0;
    if (m_bEof)
        return false;
    const int errorBefore = m_oFile.GetLastError();
    const int count = m_oFile.Read(m_oBuffer.data(), static_cast<int>(m_oBuffer.size()));
    if (m_oFile.GetLastError() != errorBefore)
    {
        m_bFailed = true;
        m_bEof = true;
    }
    if (count <= 0)
    {
        m_bEof = true;
        return false;
    }
    m_uEnd = static_cast<size_t>(count);
    return true;
}

bool CHexLineReader::Next(std::string_view& line, bool& lineEnd)
{
    m_sLong.clear();
    bool spanning = false;
    for (;;)
    {
        if (m_uBegin == m_uEnd && !Fill())
        {
            if (!spanning)
                return false;
            line = m_sLong;
            lineEnd = false;
            return true;
        }
        const char* begin = m_oBuffer.data() + m_uBegin;
        const size_t available = m_uEnd - m_uBegin;
        const char* feed = static_cast<const char*>(std::memchr(begin, '\n', available));
        if (!feed)
        {
            m_sLong.append(begin, available);
            m_uBegin = m_uEnd;
            spanning = true;
            continue;
        }
        const size_t length = static_cast<size_t>(feed - begin);
        m_uBegin += length + 1;
        if (spanning)
        {
            m_sLong.append(begin, length);
            line = m_sLong;
        }
        else
            line = std::string_view(begin, length);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lineEnd = true;
        return true;
    }
}
