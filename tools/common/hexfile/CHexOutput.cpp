#include "CHexOutput.h"

#include <cerrno>
#include <cstring>

CHexOutput::CHexOutput(const ContentSink& sink, const std::atomic<bool>* cancel)
    : m_oSink(sink), m_pCancel(cancel), m_oBuffer(BufferSize)
{
}

void CHexOutput::Hand(std::string_view piece)
{
    if (m_iError == 0 && m_pCancel && m_pCancel->load())
        m_iError = ECANCELED;
    if (m_iError == 0 && !piece.empty())
        m_iError = m_oSink(piece);
}

void CHexOutput::Flush()
{
    Hand(std::string_view(m_oBuffer.data(), m_uUsed));
    m_uUsed = 0;
}

void CHexOutput::Append(std::string_view bytes)
{
    if (bytes.size() > m_oBuffer.size() - m_uUsed)
        Flush();
    // What would fill the buffer goes on as it is.
    if (bytes.size() >= m_oBuffer.size())
        return Hand(bytes);
    std::memcpy(m_oBuffer.data() + m_uUsed, bytes.data(), bytes.size());
    m_uUsed += bytes.size();
}

int CHexOutput::Finish()
{
    Flush();
    return m_iError;
}
