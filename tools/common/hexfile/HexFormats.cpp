/*
 * Keeps the table of supported file formats and finds a format by its code, by a file name's
 * extension or by the content at a file's head. Each entry pairs a code with its record lead-in
 * characters, extensions and factories for its reader and writer. FormatToRead and FormatToWrite
 * fall back to S-records and binary for codes the table lacks. DetectHexFormat refuses UTF-16
 * text, skips a UTF-8 byte order mark and lines without records, and lets the first line that
 * begins a record decide. A line that is no UTF-8 text makes the head binary; with no record it
 * yields null after text, Intel otherwise.
 */
#include "HexFormats.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CHexfile.h"
#include "CIntelHexReader.h"
#include "CIntelHexWriter.h"
#include "CSRecordReader.h"
#include "CSRecordWriter.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace
{
// Each call makes a new reader, owned by the caller.
template <typename Reader>
std::unique_ptr<CHexReader> MakeReader()
{
    return std::make_unique<Reader>();
}

template <typename Writer>
std::unique_ptr<CHexWriter> MakeWriter()
{
    return std::make_unique<Writer>();
}

// Extensions are kept in lower case; the file's extension is lowered before comparing.
constexpr std::string_view IntelExtensions[] = {"hex", "ihx", "ihex"};
constexpr std::string_view SRecordExtensions[] = {"s19", "s28", "s37", "srec", "mot"};
constexpr std::string_view BinaryExtensions[] = {"bin", "raw", "img"};

// Lookups take the first match in this order; binary has no lead-in, so no record line ever
// selects it.
const HexFormat Formats[] = {
    {.code = CHexfile::formatIntel,
     .leadIns = ":",
     .typeDigit = false,
     .name = "Intel hex ASCII format",
     .dialogName = gettext_noop("Intel format"),
     .extensions = IntelExtensions,
     .createReader = MakeReader<CIntelHexReader>,
     .createWriter = MakeWriter<CIntelHexWriter>},
    {.code = CHexfile::formatSRecord,
     .leadIns = "Ss",
     .typeDigit = true,
     .name = "Motorola S-record format",
     .dialogName = gettext_noop("Motorola format"),
     .extensions = SRecordExtensions,
     .createReader = MakeReader<CSRecordReader>,
     .createWriter = MakeWriter<CSRecordWriter>},
    {.code = CHexfile::formatBinary,
     .leadIns = "",
     .typeDigit = false,
     .name = nullptr,
     .dialogName = gettext_noop("Binary format"),
     .extensions = BinaryExtensions,
     .createReader = MakeReader<CBinaryReader>,
     .createWriter = MakeWriter<CBinaryWriter>},
};

// Used when a code is not in the table: unknown codes read as S-records and write as binary.
constexpr int ReadFallback = CHexfile::formatSRecord;
constexpr int WriteFallback = CHexfile::formatBinary;
} // namespace

std::span<const HexFormat> HexFormatTable()
{
    return Formats;
}

const HexFormat* FindHexFormat(int code)
{
    for (const HexFormat& format : Formats)
    {
        if (format.code == code)
            return &format;
    }
    return nullptr;
}

const HexFormat* FindHexFormatOfName(std::string_view fileName)
{
    // Only the part after the last '/' counts, so a dot in a directory name is not taken for an
    // extension.
    const size_t slash = fileName.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // "fw.tar.hex" gives "hex"; a name ending in '.' gives an empty extension, which matches none.
    if (dot == std::string_view::npos)
        return nullptr;
    const std::string_view extension = name.substr(dot + 1);
    const auto same = [extension](std::string_view known)
    {
        // Only ASCII upper-case letters are lowered, so "FW.HEX" matches "hex".
        return std::equal(extension.begin(), extension.end(), known.begin(), known.end(),
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
    };
    for (const HexFormat& format : Formats)
        if (std::any_of(format.extensions.begin(), format.extensions.end(), same))
            return &format;
    return nullptr;
}

const HexFormat& FormatToRead(int code)
{
    const HexFormat* format = FindHexFormat(code);
    return format ? *format : *FindHexFormat(ReadFallback);
}

const HexFormat& FormatToWrite(int code)
{
    const HexFormat* format = FindHexFormat(code);
    return format ? *format : *FindHexFormat(WriteFallback);
}

namespace
{
bool BeginsRecord(const HexFormat& format, std::string_view line)
{
    // 's' and 'S' both lead S-records, but only with a digit after them: "S1" begins a record,
    // "Sx" does not.
    if (line.empty() || format.leadIns.find(line[0]) == std::string_view::npos)
        return false;
    return !format.typeDigit || (line.size() > 1 && line[1] >= '0' && line[1] <= '9');
}

// Null for a line that begins no record.
const HexFormat* FormatOfRecord(std::string_view line)
{
    for (const HexFormat& format : Formats)
    {
        if (!format.leadIns.empty() && BeginsRecord(format, line))
            return &format;
    }
    return nullptr;
}

// Lines that hold no record: detection looks past them.
constexpr std::string_view CommentLeadIns = ";#";
// A head that is empty or holds only blank and comment lines is taken for Intel.
constexpr int FormatWithoutRecords = CHexfile::formatIntel;

bool HoldsNoRecord(std::string_view line)
{
    if (!line.empty() && CommentLeadIns.find(line[0]) != std::string_view::npos)
        return true;
    return std::all_of(line.begin(), line.end(), IsWhiteSpace);
}

// A character that text holds: a printable one or white space, no control character.
bool IsTextCharacter(uint32_t c)
{
    // Above ASCII, C1 controls (0x80 to 0x9F), surrogates, the noncharacters FFFE and FFFF and
    // values beyond 0x10FFFF are refused.
    if (c < 0x80)
        return (c >= 0x20 && c < 0x7F) || IsWhiteSpace(static_cast<char>(c));
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return c >= 0xA0 && !surrogate && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The lead bytes of UTF-8 sequences: how many bytes follow, the lead's bits of the
// character, and the least character that takes as many bytes.
struct Utf8Lead
{
    unsigned char first;
    unsigned char last;
    size_t following;
    uint32_t bits;
    uint32_t least;
};
// C0, C1 and F5 to FF are no lead bytes, since they would only encode overlong forms or values
// beyond 0x10FFFF.
constexpr Utf8Lead Utf8Leads[] = {
    {0xC2, 0xDF, 1, 0x1F, 0x80}, {0xE0, 0xEF, 2, 0x0F, 0x800}, {0xF0, 0xF4, 3, 0x07, 0x10000}};

// Whether text is UTF-8 of text characters; cut: it may end inside a character.
bool IsUtf8Text(std::string_view text, bool cut)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto kind = std::find_if(std::begin(Utf8Leads), std::end(Utf8Leads),
                                       [&](const Utf8Lead& l) { return lead >= l.first && lead <= l.last; });
        // A continuation byte or a refused lead where a character should begin makes the text no
        // UTF-8.
        if (lead >= 0x80 && kind == std::end(Utf8Leads))
            return false;
        const size_t following = lead < 0x80 ? 0 : kind->following;
        uint32_t c = lead < 0x80 ? lead : lead & kind->bits;
        for (size_t k = 1; k <= following; ++k)
        {
            // A sequence running past the end passes only when the text may be cut.
            if (i + k >= text.size())
                return cut;
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = c << 6 | (next & 0x3F);
        }
        // Overlong forms fail here: E0 80 80 decodes to 0, below 0x800.
        if ((lead >= 0x80 && c < kind->least) || !IsTextCharacter(c))
            return false;
        i += following + 1;
    }
    return true;
}

// Whether text is UTF-16 of text characters in the byte order given; cut: it may end
// inside a character. mostlyAscii: more than half of them must be ASCII, as in records.
bool IsUtf16Text(std::string_view text, bool littleEndian, bool cut, bool mostlyAscii)
{
    if (text.size() % 2 != 0)
    {
        if (!cut)
            return false;
        text.remove_suffix(1);
    }
    const auto unitAt = [&](size_t i)
    {
        const auto first = static_cast<unsigned char>(text[i]);
        const auto second = static_cast<unsigned char>(text[i + 1]);
        return littleEndian ? uint32_t{second} << 8 | first : uint32_t{first} << 8 | second;
    };
    size_t characters = 0;
    size_t ascii = 0;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        uint32_t c = unitAt(i);
        // A high surrogate needs a low one after it; a lone low surrogate fails IsTextCharacter.
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 2 >= text.size())
            {
                if (!cut)
                    return false;
                break;
            }
            const uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (!IsTextCharacter(c))
            return false;
        ++characters;
        ascii += c < 0x80 ? 1 : 0;
    }
    // Even-length ASCII read as UTF-16 forms mostly non-ASCII units, such as 0x313A from ":1", so
    // this keeps plain text from passing.
    return !mostlyAscii || 2 * ascii > characters;
}

// Text in UTF-16: after its byte order mark, or without one where it is mostly ASCII.
bool IsUtf16(std::string_view head, bool cut)
{
    // FF FE marks little endian, FE FF big endian.
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
        return IsUtf16Text(head.substr(2), head[0] == '\xFF', cut, false);
    return IsUtf16Text(head, true, cut, true) || IsUtf16Text(head, false, cut, true);
}
} // namespace

std::string_view Unindented(std::string_view line)
{
    // An all-blank line becomes empty, as npos is limited to the line's size.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return line;
}

const HexFormat* DetectHexFormat(std::string_view head)
{
    // A head that fills the span may end inside a character.
    const bool cut = head.size() >= DetectionSpan;
    if (IsUtf16(head, cut))
        return nullptr;
    std::string_view text = head.starts_with(Utf8ByteOrderMark) ? head.substr(Utf8ByteOrderMark.size()) : head;
    bool textSeen = false;
    while (!text.empty())
    {
        // "\r\n" leaves an empty line between the two, which HoldsNoRecord skips.
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Unindented(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (HoldsNoRecord(line))
            continue;
        if (const HexFormat* format = FormatOfRecord(line))
            return format;
        // Text before the first record is for the reader to refuse; anything else is data.
        if (!IsUtf8Text(line, cut && text.empty()))
            return FindHexFormat(CHexfile::formatBinary);
        textSeen = true;
    }
    // Text without any record gives no format, while a head of only blank or comment lines is
    // taken for Intel.
    return textSeen ? nullptr : FindHexFormat(FormatWithoutRecords);
}
