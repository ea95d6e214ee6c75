/*
 * Implements the reading loop shared by the text formats. Read pulls lines through CHexLineReader;
 * before each line, TakeRecords lets the format take a run of sound records straight from the
 * buffer. Each remaining line loses a first-line byte order mark and its indentation, then goes to
 * the format's ParseLine. A bad line sets the result but reading goes on, while the byte map is
 * checked against the load limit and page budget after every pass. At the end the map's blocks
 * replace the model's before Complete sets its address range.
 */
#include "CHexTextReader.h"

#include <libintl.h>

#include <algorithm>

#include "CHexByteMap.h"
#include "CHexLineReader.h"
#include "CHexfile.h"
#include "HexFormats.h"
#include "OrvStrings.h"

int CHexTextReader::Reject(int code, std::string_view line, bool lineEnd, std::string& errorText, const char* prefix)
{
    if (prefix)
        errorText = prefix;
    else if (code == CHexfile::resultRecordType)
        errorText = gettext("Invalid record type in data line: ");
    else if (code == CHexfile::resultChecksum)
        errorText = gettext("Invalid checksum in data line: ");
    else
        errorText = gettext("Invalid format in data line: ");
    // Only the appended line is scanned for NULs, so a prefix is kept as given.
    const size_t start = errorText.size();
    errorText.append(line);
    for (size_t i = start; i < errorText.size(); ++i)
    {
        if (errorText[i] == '\0')
            errorText[i] = '.';
    }
    // This '.' stands for the line feed that ended the line.
    if (lineEnd)
        errorText += '.';
    return code;
}

// Extend hands out room only for bytes that can be decoded in place; otherwise they go through a
// 255-byte stack buffer, so count must not exceed 255.
uint32_t CHexTextReader::StoreBytes(CHexByteMap& map, uint32_t address, const char* digits, uint32_t count)
{
    // Records in ascending order are decoded where they are kept.
    if (uint8_t* into = map.Extend(address, count))
        return HexDigits::Decode(digits, count, into);
    uint8_t bytes[255];
    const uint32_t sum = HexDigits::Decode(digits, count, bytes);
    map.SetBytes(address, bytes, count);
    return sum;
}

// Text after the first NUL is ignored, and an empty line counts as blank.
bool CHexTextReader::IsBlankUpToNul(std::string_view line)
{
    for (const char c : line)
    {
        if (c == '\0')
            return true;
        if (!IsWhiteSpace(c))
            return false;
    }
    return true;
}

bool CHexTextReader::IsWhiteSpaceOnly(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), IsWhiteSpace);
}

namespace
{
constexpr size_t PrefetchDistance = 1024;
static_assert(CHexLineReader::LineEndBound == 1 << 20, "the text of a line past the bound names it");
} // namespace

// Stops at the first piece TakeRecord declines. For example, two 44-character records each ended
// by "\n" give taken 45, then 90, and lines grows by 2.
size_t CHexTextReader::TakeRecords(std::string_view text, CHexByteMap& map, uint64_t& lines)
{
    size_t taken = 0;
    while (const size_t length = TakeRecord(text.substr(taken), map))
    {
        // The piece was read on another processor: its text is fetched well ahead.
        __builtin_prefetch(text.data() + taken + PrefetchDistance);
        taken += length;
        ++lines;
    }
    return taken;
}

int CHexTextReader::RejectLong(uint64_t lineNumber, std::string_view line, std::string& errorText)
{
    // The beginning after the white space that indents it; a cut line keeps enough of it.
    const auto beginning = std::find_if_not(line.begin(), line.end(), IsWhiteSpace);
    // A cut line shows at most BeginningLength characters, so "..." is appended after Reject,
    // whose lineEnd false adds no '.'.
    const std::string_view shown =
        line.substr(static_cast<size_t>(beginning - line.begin()), CHexLineReader::BeginningLength);
    Reject(CHexfile::resultFormat, shown, false, errorText,
           SubstituteText(gettext("Invalid format in data line %s (longer than %s characters): "),
                          {std::to_string(lineNumber), std::to_string(MaxLineLength)})
               .c_str());
    errorText += "...";
    return CHexfile::resultFormat;
}

bool CHexTextReader::StoreSoundAnywhere(CHexByteMap& map, uint32_t address, const char* digits, uint32_t count,
                                        uint32_t& sum)
{
    // Unlike the in-place path, every digit is checked before SetBytes, so a bad digit stores
    // nothing here.
    uint8_t bytes[255];
    if (!HexDigits::DecodeSound(digits, count, bytes, sum))
        return false;
    map.SetBytes(address, bytes, count);
    return true;
}

int CHexTextReader::Read(CHexInput& input, CHexfile& model, std::string& errorText)
{
    model.Trace(TRACE_INFO, [&](std::ostream& text) { text << "Datei " << model.GetFileName() << " wird geladen. "; });
    CHexByteMap map(CHexByteMap::PageBudget, m_uLimit);
    // Every byte of a text image takes two digits.
    map.SetSizeHint(input.GetSizeHint() / 2);
    model.Trace(TRACE_DEBUG3, [](std::ostream& text) { text << "start reading input lines." << ORV_TRACE_LOCATION; });

    // m_sHead is handed over so that bytes already read from a pipe are read again first.
    CHexLineReader lines(input, MaxLineLength, m_sHead);
    int lastCode = CHexfile::resultOk;
    std::string_view line;
    bool lineEnd = false;
    // Lines read so far, the one being looked at included.
    uint64_t lineNumber = 0;
    for (;;)
    {
        // Sound records are taken straight from the buffer, anything else line by line.
        if (const size_t taken = TakeRecords(lines.Buffered(), map, lineNumber))
            lines.Skip(taken);
        // Checked after every pass, before any further line: being beyond the limit outranks being
        // over budget. The error text is cleared because neither refusal belongs to one line, and
        // the model keeps its blocks.
        const int refusal = map.IsBeyondLimit()  ? CHexfile::resultBeyondLimit
                            : map.IsOverBudget() ? CHexfile::resultTooLarge
                                                 : CHexfile::resultOk;
        if (refusal != CHexfile::resultOk)
        {
            errorText.clear();
            return refusal;
        }
        if (!lines.Next(line, lineEnd))
            break;
        // The mark is no part of the first line.
        const size_t mark = lineNumber == 0 && line.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark
                                ? Utf8ByteOrderMark.size()
                                : 0;
        line.remove_prefix(mark);
        ++lineNumber;
        // A line with no line end within the 1 MiB bound is refused, and reading goes on.
        if (lines.Unended())
        {
            lastCode = Reject(CHexfile::resultFormat, line, lineEnd, errorText,
                              gettext("Invalid format in data line (no line end within 1 MiB): "));
            continue;
        }
        // A record may be indented; the limit counts the line as it stands.
        line = Unindented(line);
        if (IsSkipped(line))
            continue;
        // The length counts indentation but not a removed mark: 4 blanks before a 1020-character
        // record make 1024, over 1023. Skipped lines are never measured.
        const int code = lines.Length() - mark > MaxLineLength ? RejectLong(lineNumber, line, errorText)
                                                               : ParseLine(line, lineEnd, map, model, errorText);
        // A later good line never clears lastCode, so the last bad line decides the result.
        if (code != CHexfile::resultOk)
            lastCode = code;
    }
    // A cancel returns before the map's blocks reach the model.
    if (lines.Cancelled())
    {
        errorText.clear();
        return CHexfile::resultCancelled;
    }
    model.Trace(TRACE_DEBUG3,
                [](std::ostream& text) { text << "reading input lines completed." << ORV_TRACE_LOCATION; });

    CHexBlockList blocks;
    map.ToBlocks(blocks);
    // The old blocks are dropped only here, once reading has ended without a refusal or cancel.
    model.Clear();
    for (auto& block : blocks)
        model.AddBlock(std::move(block));
    model.Trace(TRACE_DEBUG3, [](std::ostream& text)
                { text << "input lines converted to internal data structure." << ORV_TRACE_LOCATION; });
    Complete(model);

    map.Clear();
    model.Trace(TRACE_DEBUG3,
                [](std::ostream& text) { text << "internal byte map is destructed." << ORV_TRACE_LOCATION; });
    // A failed read outranks any line's code, though the bytes read so far stay in the model.
    return lines.Failed() ? CHexfile::resultOpenFailed : lastCode;
}
