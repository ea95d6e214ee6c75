#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CHexfile;

// The dump of a whole image from its min to its max address, produced piece by
// piece for a window that fills while the user works. Lines of data, and short
// runs of lines without data, are written as Dump writes them; a longer
// run of lines without data becomes one line naming its range, so that a sparse
// image costs lines only where it holds data. Once the text would grow past a
// length limit it ends with one such line for the rest of the image.
//
// Bytes are read from the model when their lines are written; blocks must not be
// added or removed in between (start a new dump then).
class CHexDumpText
{
public:
    // Runs of up to this many lines without data are written line by line.
    static constexpr int64_t kMaxGapLines = 16;
    // Far below the 2 GiB at which the toolkit's text widget gives up.
    static constexpr int64_t kMaxTextLength = int64_t{1} << 30;

    // Hex dump lines of [from, to] of model, both clamped to its max address, followed
    // by a NUL. output needs room for ceil(n / bytesPerLine) lines of
    // GetDumpLineLength(bytesPerLine) characters and the NUL.
    static void Dump(char* output, const CHexfile& model, int bytesPerLine, int64_t from, int64_t to);
    static std::string Dump(const CHexfile& model, int bytesPerLine, int64_t from, int64_t to);
    // One dump line, line feed included.
    static int GetDumpLineLength(int bytesPerLine);

    // bytesPerLine: 8, 16 or 32 (anything below 1 counts as 1).
    CHexDumpText(const CHexfile& model, int bytesPerLine, int64_t maxTextLength = kMaxTextLength);

    // Appends up to lines further lines to text; returns how many, 0 once complete.
    int64_t Append(std::string& text, int64_t lines);
    bool IsComplete() const { return m_iItem >= m_oItems.size(); }

    int GetBytesPerLine() const { return m_iBytesPerLine; }
    int GetLineLength() const { return m_iLineLength; }
    // The last address the text covers so far; one below the first address before
    // the first line.
    int64_t GetLastAddress() const { return m_iLastAddress; }
    // Length of the text appended so far.
    int64_t GetTextLength() const { return m_iTextLength; }
    // Text position and first address of the line that shows address, when that
    // line is already written as a dump line (not within a line naming a range).
    bool FindLine(int64_t address, int64_t& position, int64_t& lineAddress) const;

private:
    // Lines firstLine to lastLine (counted from the first address): dump lines, or
    // one line naming their range.
    struct Item
    {
        int64_t firstLine;
        int64_t lastLine;
        bool named;
    };
    // Dump lines already written, contiguous in the text from position.
    struct Written
    {
        int64_t firstLine;
        int64_t lastLine;
        int64_t position;
    };
    // A block by address, with its place in the model's list (later blocks win).
    struct BlockRef
    {
        int64_t start;
        int64_t end;
        size_t index;
    };

    // Clamped dump range; false when it is empty.
    static bool DumpRange(const CHexfile& model, int bytesPerLine, int64_t& from, int64_t& to);
    // The dump lines of count bytes from address from, where held[i] says whether
    // values[i] is data; returns the position after the last line (no NUL).
    static char* DumpLines(char* out, int bytesPerLine, int64_t from, const uint8_t* values, const uint8_t* held,
                           int64_t count);
    void PlanItems();
    void AppendNamedRange(std::string& text, int64_t firstLine, int64_t lastAddress, const char* what);
    void AppendLines(std::string& text, int64_t firstLine, int64_t count);
    int64_t LineAddress(int64_t line) const { return m_iFirstAddress + line * m_iBytesPerLine; }

    const CHexfile& m_oModel;
    const int m_iBytesPerLine;
    const int m_iLineLength;
    const int64_t m_iMaxTextLength;
    int64_t m_iFirstAddress = 0;
    int64_t m_iMaxAddress = 0;
    std::vector<Item> m_oItems;
    size_t m_iItem = 0;
    // Next line of the current item.
    int64_t m_iLine = 0;
    int64_t m_iLastAddress = 0;
    int64_t m_iTextLength = 0;
    std::vector<Written> m_oWritten;
    // Blocks by start address; those from m_iNextBlock on are not reached yet,
    // m_oActive holds the reached ones that may still reach further lines.
    std::vector<BlockRef> m_oByStart;
    size_t m_iNextBlock = 0;
    std::vector<BlockRef> m_oActive;
    std::vector<uint8_t> m_oValues;
    std::vector<uint8_t> m_oHeld;
};
