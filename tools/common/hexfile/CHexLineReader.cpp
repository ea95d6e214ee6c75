/*
 * Splits input into lines out of one buffer that Fill refills, with a second buffer read ahead on
 * a background job for large regular files. Next returns a view straight into the buffer when a
 * line lies within it and within the limit. Otherwise Collect gathers the kept part into m_sLong
 * while PassesBound counts the full length, and past LineEndBound reading stops. m_bAfterReturn
 * carries a carriage return across fills, so a CR LF split by a refill still makes one line end.
 */
#include "CHexLineReader.h"

#include <algorithm>

#include "COrvBackgroundJob.h"
#include "OrvStrings.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The line ends are looked for this many bytes at a time.
constexpr size_t Stride = 16;
// FindLineEnd loads Stride bytes from positions below end, so up to Stride - 1 bytes past the text
// must be readable.
static_assert(Stride <= CHexLineReader::Slack);
} // namespace

CHexLineReader::CHexLineReader(CHexInput input, size_t limit, std::string_view head)
    : m_oInput(input), m_uLimit(limit), m_uCapacity(std::max(BufferSize, head.size())), m_oBuffer(m_uCapacity + Slack)
{
    std::copy(head.begin(), head.end(), m_oBuffer.begin());
    m_uEnd = head.size();
    // Only a regular file larger than one buffer gets a read-ahead; pipes report a size hint of 0.
    if (m_oInput.GetSizeHint() > m_uCapacity)
    {
        m_oAhead.resize(m_oBuffer.size());
        m_pReadAhead = std::make_unique<COrvBackgroundJob>();
    }
}

CHexLineReader::~CHexLineReader() = default;

const char* CHexLineReader::FindLineEnd(const char* begin, const char* end)
{
#if defined(__SSE2__)
    // Loads from before end reach at most Stride - 1 bytes beyond it, into the buffer's
    // spare room; what lies at or beyond end is no part of the text.
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (const char* at = begin; at < end; at += Stride)
    {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(text, feed), _mm_cmpeq_epi8(text, carriageReturn)));
        if (found != 0)
            return std::min(at + __builtin_ctz(static_cast<unsigned>(found)), end);
    }
    return end;
#else
    return std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
#endif
}

bool CHexLineReader::Fill()
{
    m_uBegin = 0;
    m_uEnd = 0;
    if (m_bEof)
        return false;
    size_t count;
    if (m_bAheadPending)
    {
        m_pReadAhead->Wait();
        m_bAheadPending = false;
        // Both buffers have the same size, slack included, so swapping hands over the bytes read
        // ahead and frees the old buffer as the next target.
        m_oBuffer.swap(m_oAhead);
        count = m_uAheadCount;
    }
    else
        count = m_oInput.Read(m_oBuffer.data(), m_uCapacity);
    // Read comes back short only at the end, on failure or on cancel, so no further read-ahead is
    // started.
    if (count < m_uCapacity || m_oInput.Failed())
        m_bEof = true;
    else if (m_pReadAhead)
    {
        m_pReadAhead->Start([this] { m_uAheadCount = m_oInput.Read(m_oAhead.data(), m_uCapacity); });
        m_bAheadPending = true;
    }
    m_uEnd = count;
    return count > 0;
}

void CHexLineReader::Collect(const char* text, size_t length)
{
    const char* const end = text + length;
    while (text != end)
    {
        // Once the kept part has passed the limit with no character that is not white space,
        // leading white space is read over until one is found.
        if (m_uBeginning == std::string::npos && m_sLong.size() > m_uLimit)
        {
            // Past the limit, white space is read over to the line's beginning.
            text = std::find_if_not(text, end, IsWhiteSpace);
            if (text == end)
                return;
            m_uBeginning = m_sLong.size();
        }
        const size_t keep =
            m_uBeginning == std::string::npos ? m_uLimit + 1 : std::max(m_uLimit + 1, m_uBeginning + BeginningLength);
        if (m_sLong.size() >= keep)
            return;
        const size_t taken = std::min(static_cast<size_t>(end - text), keep - m_sLong.size());
        if (m_uBeginning == std::string::npos)
        {
            const char* beginning = std::find_if_not(text, text + taken, IsWhiteSpace);
            if (beginning != text + taken)
                m_uBeginning = m_sLong.size() + static_cast<size_t>(beginning - text);
        }
        m_sLong.append(text, taken);
        text += taken;
    }
}

bool CHexLineReader::PassesBound(size_t length)
{
    m_uLineLength += length;
    m_bUnended = m_uLineLength > LineEndBound;
    return m_bUnended;
}

bool CHexLineReader::Next(std::string_view& line, bool& lineEnd)
{
    // After an unended line, every further call returns false.
    if (m_bUnended)
        return false;
    m_sLong.clear();
    m_uBeginning = std::string::npos;
    m_uLineLength = 0;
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
        // A line feed at the start of the next fill belongs to the carriage return that ended the
        // previous line.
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
        // With no line end in the buffer, the part is collected and the buffer refilled, unless
        // the bound is passed.
        if (end == available)
        {
            Collect(begin, length);
            m_uBegin = m_uEnd;
            collecting = true;
            if (!PassesBound(length))
                continue;
            line = m_sLong;
            lineEnd = false;
            return true;
        }
        // The + 1 steps over the carriage return or line feed.
        m_uBegin += length + 1;
        m_bAfterReturn = *end == '\r';
        lineEnd = true;
        // If earlier parts are already in m_sLong, or the line is too long even within one buffer,
        // it goes through Collect so that it is cut.
        if (collecting || length > m_uLimit)
        {
            Collect(begin, length);
            PassesBound(length);
            line = m_sLong;
        }
        else
        {
            // This view into the buffer stays valid until the next Fill.
            line = std::string_view(begin, length);
            m_uLineLength = length;
        }
        return true;
    }
}
