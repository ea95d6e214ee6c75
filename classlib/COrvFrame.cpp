/*
 * Reads and builds frames whose integers are all little-endian. The parsing constructor checks the
 * start magic, then checks the announced length against the bytes actually given before it touches
 * the payload or the end magic. Building starts from empty, and AppendInt, AppendBytes and
 * AppendString keep m_iLength equal to the payload size so that Serialize can write it. Reading
 * walks the payload through m_iCursor, and ResetCursor rewinds it.
 */
#include "COrvFrame.h"

COrvFrame::COrvFrame(uint32_t startMagic, uint32_t endMagic, const char* bytes, std::size_t count)
{
    // m_bValid starts false, so fewer than 4 bytes leave the frame invalid.
    if (count >= 4)
    {
        m_uStartMagic = static_cast<uint32_t>(GetInt(bytes));
        m_bValid = m_uStartMagic == startMagic;
    }
    if (count >= 8)
    {
        m_iLength = GetInt(bytes + 4);
    }
    // Compared without adding to the length, which the peer chose.
    if (count < Overhead || m_iLength < 0 || static_cast<std::size_t>(m_iLength) > count - Overhead)
    {
        return;
    }
    const std::size_t iLength = static_cast<std::size_t>(m_iLength);
    // The end magic follows the payload directly. For a length of 5, the payload spans bytes 8 to
    // 12 and the magic spans 13 to 16, which needs count of at least 17, that is Overhead + 5.
    m_uEndMagic = static_cast<uint32_t>(GetInt(bytes + 8 + iLength));
    m_sPayload.assign(bytes + 8, iLength);
    m_bValid = m_bValid && m_uEndMagic == endMagic;
}

COrvFrame::COrvFrame(uint32_t startMagic, uint32_t endMagic)
    : m_uStartMagic(startMagic), m_uEndMagic(endMagic), m_bValid(true)
{
}

void COrvFrame::AppendInt(int32_t value)
{
    PutInt(m_sPayload, value);
    // Serialize writes m_iLength as the length field, so it must grow by every payload byte added.
    m_iLength += 4;
}

void COrvFrame::AppendBytes(const std::string& bytes)
{
    m_sPayload += bytes;
    m_iLength += static_cast<int32_t>(bytes.size());
}

void COrvFrame::AppendString(const std::string& text)
{
    // A string such as "ab" adds the bytes 02 00 00 00 'a' 'b', so the length grows by 6.
    AppendInt(static_cast<int32_t>(text.size()));
    AppendBytes(text);
}

std::string COrvFrame::Serialize() const
{
    std::string sOut;
    if (m_uStartMagic == 0 || m_uEndMagic == 0)
    {
        return sOut;
    }
    sOut.reserve(m_sPayload.size() + Overhead);
    PutInt(sOut, static_cast<int32_t>(m_uStartMagic));
    PutInt(sOut, m_iLength);
    sOut += m_sPayload;
    PutInt(sOut, static_cast<int32_t>(m_uEndMagic));
    return sOut;
}

std::size_t COrvFrame::Remaining() const
{
    const std::size_t iCursor = static_cast<std::size_t>(m_iCursor);
    return iCursor < m_sPayload.size() ? m_sPayload.size() - iCursor : 0;
}

bool COrvFrame::ReadInt(int32_t& value)
{
    if (Remaining() < 4)
    {
        return false;
    }
    value = GetInt(m_sPayload.data() + m_iCursor);
    m_iCursor += 4;
    return true;
}

bool COrvFrame::ReadString(std::string& text)
{
    // Kept so that a string whose length prefix overruns the payload leaves the cursor before that
    // prefix.
    const int32_t iCursor = m_iCursor;
    int32_t iLength = 0;
    if (!ReadInt(iLength))
    {
        return false;
    }
    // Bounded by the bytes present, never by what the peer announces.
    if (iLength < 0 || static_cast<std::size_t>(iLength) > Remaining())
    {
        m_iCursor = iCursor;
        return false;
    }
    text.assign(m_sPayload.data() + m_iCursor, static_cast<std::size_t>(iLength));
    m_iCursor += iLength;
    return true;
}

int32_t COrvFrame::GetInt(const char* bytes)
{
    uint32_t uValue = 0;
    // Walking from byte 3 down to byte 0 makes byte 0 the least significant: the bytes 01 02 00 00
    // give 0x0201 = 513.
    for (int i = 3; i >= 0; --i)
    {
        uValue = (uValue << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<int32_t>(uValue);
}

void COrvFrame::PutInt(std::string& out, int32_t value)
{
    const uint32_t uValue = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        // The low byte is written first, which mirrors GetInt.
        out += static_cast<char>((uValue >> (8 * i)) & 0xFF);
    }
}
