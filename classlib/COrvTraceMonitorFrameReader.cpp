/*
 * Buffers a monitor's bytes and passes each whole frame to deliver in arrival order, keeping an
 * incomplete tail for the next Feed. FrameLength judges the header, then Feed checks the end
 * magic, and any break of the format discards the buffer and fails.
 */
#include "COrvTraceMonitorFrameReader.h"

#include "COrvTraceMonitorPacket.h"

bool COrvTraceMonitorFrameReader::Feed(const char* data, std::size_t length, const Deliver& deliver)
{
    // A null buffer adds nothing and counts as sound.
    if (data == nullptr)
    {
        return true;
    }
    m_sBuffer.append(data, length);
    std::size_t iStart = 0;
    bool bSound = true;
    for (;;)
    {
        const long long iFrame = FrameLength(m_sBuffer.data() + iStart, m_sBuffer.size() - iStart);
        if (iFrame < 0)
        {
            bSound = false;
            break;
        }
        // Stop without error while the header or the rest of the frame has not all arrived yet.
        if (iFrame == 0 || static_cast<std::size_t>(iFrame) > m_sBuffer.size() - iStart)
        {
            break;
        }
        const std::size_t iEnd = iStart + static_cast<std::size_t>(iFrame);
        if (static_cast<uint32_t>(COrvFrame::GetInt(m_sBuffer.data() + iEnd - 4)) != COrvTraceMonitorPacket::EndMagic)
        {
            bSound = false;
            break;
        }
        deliver(m_sBuffer.data() + iStart, static_cast<std::size_t>(iFrame));
        iStart = iEnd;
    }
    if (!bSound)
    {
        // Frames delivered before the break stay delivered, and nothing after it is kept.
        m_sBuffer.clear();
        return false;
    }
    m_sBuffer.erase(0, iStart);
    return true;
}

long long COrvTraceMonitorFrameReader::FrameLength(const char* bytes, std::size_t count)
{
    if (count < 4)
    {
        return 0;
    }
    if (static_cast<uint32_t>(COrvFrame::GetInt(bytes)) != COrvTraceMonitorPacket::StartMagic)
    {
        return -1;
    }
    if (count < 8)
    {
        return 0;
    }
    const int32_t iLength = COrvFrame::GetInt(bytes + 4);
    if (iLength < 0 || static_cast<std::size_t>(iLength) > MaxPayload)
    {
        return -1;
    }
    return static_cast<long long>(iLength) + static_cast<long long>(COrvFrame::Overhead);
}
