#include "CHexOutput.h"

#include <cerrno>
#include <cstring>

#include "COrvBackgroundJob.h"

CHexOutput::CHexOutput(const ContentSink& sink, const std::atomic<bool>* cancel)
    : m_oSink(sink), m_pCancel(cancel), m_oBuffer(BufferSize)
{
}

CHexOutput::~CHexOutput() = default;

void CHexOutput::Hand(std::string_view piece)
{
    if (m_iError == 0 && m_pCancel && m_pCancel->load())
        m_iError = ECANCELED;
    if (m_iError == 0 && !piece.empty())
        m_iError = m_oSink(piece);
}

void CHexOutput::WaitForWriter()
{
    if (m_pWriter)
        m_pWriter->Wait();
}

void CHexOutput::Flush()
{
    // The writer is made for the first full buffer: a small file is written at once.
    if (!m_pWriter)
    {
        m_pWriter = std::make_unique<COrvBackgroundJob>();
        m_oWriting.resize(m_oBuffer.size());
    }
    m_pWriter->Wait();
    m_oBuffer.swap(m_oWriting);
    const std::string_view piece(m_oWriting.data(), m_uUsed);
    m_uUsed = 0;
    m_pWriter->Start([this, piece] { Hand(piece); });
}

void CHexOutput::Append(std::string_view bytes)
{
    if (bytes.size() > m_oBuffer.size() - m_uUsed)
        Flush();
    if (bytes.size() >= m_oBuffer.size())
    {
        // What would fill the buffer goes on as it is, after what came before it.
        WaitForWriter();
        return Hand(bytes);
    }
    std::memcpy(m_oBuffer.data() + m_uUsed, bytes.data(), bytes.size());
    m_uUsed += bytes.size();
}

int CHexOutput::Finish()
{
    WaitForWriter();
    Hand(std::string_view(m_oBuffer.data(), m_uUsed));
    m_uUsed = 0;
    return m_iError;
}
