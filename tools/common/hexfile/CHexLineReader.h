#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CHexInput.h"

class COrvBackgroundJob;

// Splits a file into lines. A line feed, a carriage return, or the two together
// end a line. A line longer than the limit is not collected whole, so memory stays
// bounded whatever the file: its first limit + 1 characters are kept, and beyond them
// as many as make BeginningLength characters from its first one that is not white
// space (so that a blank line can still be told from another, and the line's
// beginning shows); the rest is read over.
// A line longer than LineEndBound ends the reading as soon as it has grown past it:
// an endless stream without a line end (/dev/zero) would otherwise be read for ever.
class CHexLineReader
{
public:
    static constexpr size_t BufferSize = 256 << 10;
    static constexpr size_t LineEndBound = 1 << 20;
    // What may be read beyond the end of Buffered().
    static constexpr size_t Slack = 16;
    // What a cut line keeps at least from its first character that is not white space.
    static constexpr size_t BeginningLength = 40;

    // head: bytes of the file's start read before, taken ahead of the file.
    CHexLineReader(CHexInput input, size_t limit, std::string_view head = {});
    ~CHexLineReader();
    CHexLineReader(const CHexLineReader&) = delete;
    CHexLineReader& operator=(const CHexLineReader&) = delete;

    // False at the end of the file, after a read failure and after a cancel request.
    // line stays valid until the next call; lineEnd tells whether a line end ended
    // it. A line longer than the limit comes back longer than the limit, but cut.
    bool Next(std::string_view& line, bool& lineEnd);
    // The text read but not yet taken, from the start of the next line; empty where a
    // line end may still go on there. Valid until the next call of Next or Skip.
    std::string_view Buffered() const
    {
        return m_bAfterReturn || m_bUnended ? std::string_view()
                                            : std::string_view(m_oBuffer.data() + m_uBegin, m_uEnd - m_uBegin);
    }
    // The first count bytes of Buffered(), whole lines, are taken.
    void Skip(size_t count) { m_uBegin += count; }
    // Failed and Cancelled tell why once Next returned false.
    bool Failed() const { return m_oInput.Failed(); }
    bool Cancelled() const { return m_oInput.Cancelled(); }
    // The last line ended the reading: it grew past LineEndBound.
    bool Unended() const { return m_bUnended; }
    // The length of the last line as it stands in the file, cut or not, its line end
    // not counted.
    size_t Length() const { return m_uLineLength; }

private:
    bool Fill();
    // The first line feed or carriage return in [begin, end) of the buffer, or end.
    static const char* FindLineEnd(const char* begin, const char* end);
    // Appends to the collected line what the limit allows.
    void Collect(const char* text, size_t length);
    // Counts length more characters of the line; true once it is past LineEndBound.
    bool PassesBound(size_t length);

    CHexInput m_oInput;
    const size_t m_uLimit;
    // What a fill reads at most; the buffer has Slack bytes of room beyond it.
    const size_t m_uCapacity;
    std::vector<char> m_oBuffer;
    size_t m_uBegin = 0;
    size_t m_uEnd = 0;
    bool m_bEof = false;
    // The last line ended with a carriage return: a line feed right after it
    // belongs to the same line end.
    bool m_bAfterReturn = false;
    // A line that spans several buffer fills or is cut.
    std::string m_sLong;
    // Where the first character of the collected line that is not white space lies in
    // the kept part; npos while there is none.
    size_t m_uBeginning = std::string::npos;
    // Characters of the line being collected, kept or not.
    size_t m_uLineLength = 0;
    bool m_bUnended = false;
    // A regular file longer than a buffer is read a buffer ahead on a thread of its
    // own while the lines of the last one are taken; a read of it never waits long.
    std::vector<char> m_oAhead;
    size_t m_uAheadCount = 0;
    bool m_bAheadPending = false;
    // Last, so that its read ends before anything it uses.
    std::unique_ptr<COrvBackgroundJob> m_pReadAhead;
};
