/*
 * Turns a memory image into hex dump text, either in one go through the static Dump functions or a
 * few lines per Append call. The constructor plans items over the lines from the lowest to the
 * highest address: dump items near data, and named items that stand for a long gap in one text
 * line. Append follows that plan and ends with one "not shown" line once the text would grow past
 * its maximum. It records where each dump line landed, so FindLine can map an address to a text
 * position. Both ways share DumpLines and let later blocks win where blocks overlap.
 */
#include "CHexDumpText.h"

#include <libintl.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "CHexfile.h"
#include "OrvStrings.h"

namespace
{
// One line for a range of lines without dump lines: first and last address, and why.
constexpr char kNamedRange[] = "%08X - %08X  -- %s --\n";
} // namespace

// A bytesPerLine below 1 is taken as 1, so the line arithmetic never divides by zero.
CHexDumpText::CHexDumpText(const CHexfile& model, int bytesPerLine, int64_t maxTextLength)
    : m_oModel(model), m_iBytesPerLine(std::max(bytesPerLine, 1)), m_iLineLength(GetDumpLineLength(m_iBytesPerLine)),
      m_iMaxTextLength(maxTextLength)
{
    PlanItems();
}

void CHexDumpText::PlanItems()
{
    m_iMaxAddress = m_oModel.GetMaxAddress();
    m_iFirstAddress = std::min(m_oModel.GetMinAddress(), m_iMaxAddress);
    m_iLastAddress = m_iFirstAddress - 1;
    // Lines are counted from the first address: first 0x100, max 0x12F and 16 bytes per line give
    // 0x2F / 16 + 1 = 3 lines.
    const int64_t lineCount = (m_iMaxAddress - m_iFirstAddress) / m_iBytesPerLine + 1;

    // The lines each block reaches within the dumped range.
    std::vector<Item> runs;
    const CHexBlockList& blocks = m_oModel.GetBlocks();
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const CHexBlock& block = *blocks[i];
        // An empty block reaches no line and ends before it starts, so it is left out of the plan
        // and out of AppendLines.
        if (block.GetLength() == 0)
            continue;
        m_oByStart.push_back({block.GetStart(), block.GetEnd(), i});
        const int64_t first = std::max(block.GetStart(), m_iFirstAddress);
        const int64_t last = std::min(block.GetEnd(), m_iMaxAddress);
        if (first <= last)
            runs.push_back(
                {(first - m_iFirstAddress) / m_iBytesPerLine, (last - m_iFirstAddress) / m_iBytesPerLine, false});
    }
    std::sort(m_oByStart.begin(), m_oByStart.end(),
              [](const BlockRef& a, const BlockRef& b) { return a.start < b.start; });
    std::sort(runs.begin(), runs.end(), [](const Item& a, const Item& b) { return a.firstLine < b.firstLine; });

    // Lines up to next are planned; a short gap joins the dump lines around it.
    int64_t next = 0;
    const auto dumpUpTo = [&](int64_t lastLine)
    {
        // A dump item just before is stretched rather than a new one pushed, so runs that touch or
        // overlap become one item; after a named item a new one starts at next.
        if (!m_oItems.empty() && !m_oItems.back().named)
            m_oItems.back().lastLine = lastLine;
        else
            m_oItems.push_back({next, lastLine, false});
        next = lastLine + 1;
    };
    for (const Item& run : runs)
    {
        if (run.lastLine < next)
            continue;
        // A gap of more than kMaxGapLines lines becomes one named item; a shorter gap is dumped as
        // lines of "--" together with the run after it.
        if (run.firstLine - next > kMaxGapLines)
        {
            m_oItems.push_back({next, run.firstLine - 1, true});
            next = run.firstLine;
        }
        dumpUpTo(run.lastLine);
    }
    // Lines after the last run count as a gap too, so the plan always reaches lineCount - 1.
    if (lineCount - next > kMaxGapLines)
        m_oItems.push_back({next, lineCount - 1, true});
    else if (next < lineCount)
        dumpUpTo(lineCount - 1);
}

// Returns the lines it advanced, where a named range counts as one. It carries on from where the
// previous call stopped, through m_iItem and m_iLine.
int64_t CHexDumpText::Append(std::string& text, int64_t lines)
{
    int64_t appended = 0;
    while (appended < lines && !IsComplete())
    {
        const Item& item = m_oItems[m_iItem];
        int64_t count = 1;
        if (item.named)
        {
            AppendNamedRange(text, item.firstLine,
                             std::min(LineAddress(item.lastLine) + m_iBytesPerLine - 1, m_iMaxAddress),
                             gettext("no data"));
            m_iLine = item.lastLine + 1;
        }
        else if (m_iTextLength + m_iLineLength > m_iMaxTextLength)
        {
            // Once one more dump line would pass the maximum text length, the rest is summed up in
            // one line and all remaining items are dropped. Named items above are not held to that
            // maximum.
            AppendNamedRange(text, m_iLine, m_iMaxAddress, gettext("not shown, the dump would be too long"));
            m_iItem = m_oItems.size();
            break;
        }
        else
        {
            // At least one line fits, as the check above ensured: a maximum of 1000, 900
            // characters written and 76-character lines leave (1000 - 900) / 76 = 1.
            count = std::min(
                {item.lastLine - m_iLine + 1, lines - appended, (m_iMaxTextLength - m_iTextLength) / m_iLineLength});
            AppendLines(text, m_iLine, count);
            m_iLine += count;
        }
        appended += count;
        if (m_iLine > item.lastLine)
            ++m_iItem;
    }
    if (IsComplete())
    {
        // Only the positions of the lines written are still needed.
        m_oValues = {};
        m_oHeld = {};
        m_oByStart = {};
        m_oActive = {};
    }
    return appended;
}

void CHexDumpText::AppendNamedRange(std::string& text, int64_t firstLine, int64_t lastAddress, const char* what)
{
    const auto first = static_cast<unsigned>(static_cast<uint32_t>(LineAddress(firstLine)));
    const auto last = static_cast<unsigned>(static_cast<uint32_t>(lastAddress));
    // The first snprintf measures the line. The string grows by one more for the terminating zero
    // that snprintf writes, and pop_back drops it.
    const int length = std::snprintf(nullptr, 0, kNamedRange, first, last, what);
    if (length > 0)
    {
        const size_t old = text.size();
        text.resize(old + static_cast<size_t>(length) + 1);
        std::snprintf(text.data() + old, static_cast<size_t>(length) + 1, kNamedRange, first, last, what);
        text.pop_back();
        m_iTextLength += length;
    }
    m_iLastAddress = lastAddress;
}

void CHexDumpText::AppendLines(std::string& text, int64_t firstLine, int64_t count)
{
    const int64_t from = LineAddress(firstLine);
    const int64_t to = std::min(LineAddress(firstLine + count - 1) + m_iBytesPerLine - 1, m_iMaxAddress);
    const auto size = static_cast<size_t>(to - from + 1);
    m_oValues.assign(size, 0);
    m_oHeld.assign(size, 0);

    // The lines go up in address, so a block once passed is never needed again.
    while (m_iNextBlock < m_oByStart.size() && m_oByStart[m_iNextBlock].start <= to)
        m_oActive.push_back(m_oByStart[m_iNextBlock++]);
    std::erase_if(m_oActive, [from](const BlockRef& ref) { return ref.end < from; });
    // Where blocks overlap, the later one in the list wins, as in Dump.
    std::sort(m_oActive.begin(), m_oActive.end(),
              [](const BlockRef& a, const BlockRef& b) { return a.index < b.index; });
    const CHexBlockList& blocks = m_oModel.GetBlocks();
    for (const BlockRef& ref : m_oActive)
    {
        const int64_t first = std::max(ref.start, from);
        const int64_t last = std::min(ref.end, to);
        if (first > last)
            continue;
        std::memcpy(m_oValues.data() + (first - from), blocks[ref.index]->GetData() + (first - ref.start),
                    static_cast<size_t>(last - first + 1));
        std::memset(m_oHeld.data() + (first - from), 1, static_cast<size_t>(last - first + 1));
    }

    const size_t old = text.size();
    // DumpLines fills exactly count lines of m_iLineLength characters, because a short last line
    // is padded with spaces.
    text.resize(old + static_cast<size_t>(count * m_iLineLength));
    DumpLines(text.data() + old, m_iBytesPerLine, from, m_oValues.data(), m_oHeld.data(), static_cast<int64_t>(size));

    // New lines join the previous written range only when they follow it in both line number and
    // text position. After a named range the positions jump, so a new entry starts.
    if (!m_oWritten.empty() && m_oWritten.back().lastLine + 1 == firstLine &&
        m_oWritten.back().position + (firstLine - m_oWritten.back().firstLine) * m_iLineLength == m_iTextLength)
        m_oWritten.back().lastLine = firstLine + count - 1;
    else
        m_oWritten.push_back({firstLine, firstLine + count - 1, m_iTextLength});
    m_iTextLength += count * m_iLineLength;
    m_iLastAddress = to;
}

// True only for lines already written as dump lines; addresses in named ranges or not yet reached
// give false. position counts the characters appended before the line.
bool CHexDumpText::FindLine(int64_t address, int64_t& position, int64_t& lineAddress) const
{
    if (address < m_iFirstAddress || address > m_iMaxAddress)
        return false;
    const int64_t line = (address - m_iFirstAddress) / m_iBytesPerLine;
    auto after = std::upper_bound(m_oWritten.begin(), m_oWritten.end(), line,
                                  [](int64_t value, const Written& written) { return value < written.firstLine; });
    if (after == m_oWritten.begin() || std::prev(after)->lastLine < line)
        return false;
    const Written& written = *std::prev(after);
    position = written.position + (line - written.firstLine) * m_iLineLength;
    lineAddress = LineAddress(line);
    return true;
}

int CHexDumpText::GetDumpLineLength(int bytesPerLine)
{
    // Eight address digits and a space, a space per group of 8 columns, three characters and one
    // text character per byte, and the newline: 16 bytes give 10 + 64 + 2 = 76.
    return 10 + 4 * bytesPerLine + (bytesPerLine + 7) / 8;
}

bool CHexDumpText::DumpRange(const CHexfile& model, int bytesPerLine, int64_t& from, int64_t& to)
{
    // Both ends are clamped to the max address. from is not raised to the min address, so bytes
    // before the data show as "--".
    to = std::min(to, model.GetMaxAddress());
    from = std::min(from, model.GetMaxAddress());
    return bytesPerLine > 0 && to >= from;
}

void CHexDumpText::Dump(char* output, const CHexfile& model, int bytesPerLine, int64_t from, int64_t to)
{
    char* out = output;
    if (DumpRange(model, bytesPerLine, from, to))
    {
        const int64_t count = to - from + 1;
        std::vector<uint8_t> values(static_cast<size_t>(count));
        std::vector<uint8_t> held(static_cast<size_t>(count));
        for (const auto& block : model.GetBlocks())
        {
            const int64_t first = std::max(block->GetStart(), from);
            const int64_t last = std::min(block->GetEnd(), to);
            if (first > last)
                continue;
            std::memcpy(values.data() + (first - from), block->GetData() + (first - block->GetStart()),
                        static_cast<size_t>(last - first + 1));
            std::memset(held.data() + (first - from), 1, static_cast<size_t>(last - first + 1));
        }
        out = DumpLines(out, bytesPerLine, from, values.data(), held.data(), count);
    }
    *out = '\0';
}

// Returns the end of what it wrote, with no terminator. Columns past count are padded with spaces,
// so every line has GetDumpLineLength characters.
char* CHexDumpText::DumpLines(char* out, int bytesPerLine, int64_t from, const uint8_t* values, const uint8_t* held,
                              int64_t count)
{
    for (int64_t line = 0; line < count; line += bytesPerLine)
    {
        const uint32_t address = static_cast<uint32_t>(from + line);
        for (int shift = 28; shift >= 0; shift -= 4)
            *out++ = HexDigitsUpper[(address >> shift) & 0xF];
        *out++ = ' ';
        for (int column = 0; column < bytesPerLine; ++column)
        {
            if (column % 8 == 0)
                *out++ = ' ';
            const int64_t index = line + column;
            if (index >= count)
            {
                *out++ = ' ';
                *out++ = ' ';
            }
            else if (held[index])
            {
                *out++ = HexDigitsUpper[values[index] >> 4];
                *out++ = HexDigitsUpper[values[index] & 0xF];
            }
            else
            {
                *out++ = '-';
                *out++ = '-';
            }
            *out++ = ' ';
        }
        for (int column = 0; column < bytesPerLine; ++column)
        {
            const int64_t index = line + column;
            // Missing bytes and columns past the end show a space in the text column; bytes of
            // 0x80 and above and control characters show as ".".
            if (index >= count || !held[index])
            {
                *out++ = ' ';
                continue;
            }
            const uint8_t value = values[index];
            *out++ = value < 0x80 && !std::iscntrl(value) ? static_cast<char>(value) : '.';
        }
        *out++ = '\n';
    }
    return out;
}

std::string CHexDumpText::Dump(const CHexfile& model, int bytesPerLine, int64_t from, int64_t to)
{
    int64_t first = from;
    int64_t last = to;
    if (!DumpRange(model, bytesPerLine, first, last))
        return std::string();
    // Rounds up: 20 bytes at 16 per line give (19 + 16) / 16 = 2 lines.
    const int64_t lines = (last - first + bytesPerLine) / bytesPerLine;
    std::string text(static_cast<size_t>(lines * GetDumpLineLength(bytesPerLine)) + 1, '\0');
    Dump(text.data(), model, bytesPerLine, from, to);
    text.pop_back();
    return text;
}
