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

namespace
{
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

constexpr std::string_view IntelExtensions[] = {"hex", "ihx", "ihex"};
constexpr std::string_view SRecordExtensions[] = {"s19", "s28", "s37", "srec", "mot"};
constexpr std::string_view BinaryExtensions[] = {"bin", "raw", "img"};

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
    const size_t slash = fileName.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return nullptr;
    const std::string_view extension = name.substr(dot + 1);
    const auto same = [extension](std::string_view known)
    {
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
    if (line.empty() || format.leadIns.find(line[0]) == std::string_view::npos)
        return false;
    return !format.typeDigit || (line.size() > 1 && line[1] >= '0' && line[1] <= '9');
}

const HexFormat& FormatOfRecord(std::string_view line)
{
    for (const HexFormat& format : Formats)
    {
        if (BeginsRecord(format, line))
            return format;
    }
    return *FindHexFormat(CHexfile::formatBinary);
}

// Lines that hold no record: detection looks past them.
constexpr std::string_view CommentLeadIns = ";#";
constexpr int FormatWithoutRecords = CHexfile::formatIntel;

bool HoldsNoRecord(std::string_view line)
{
    if (!line.empty() && CommentLeadIns.find(line[0]) != std::string_view::npos)
        return true;
    return std::all_of(line.begin(), line.end(), IsWhiteSpace);
}
} // namespace

std::string_view Unindented(std::string_view line)
{
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return line;
}

const HexFormat& DetectHexFormat(std::string_view head)
{
    std::string_view text = head.starts_with(Utf8ByteOrderMark) ? head.substr(Utf8ByteOrderMark.size()) : head;
    while (!text.empty())
    {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = Unindented(text.substr(0, end));
        if (!HoldsNoRecord(line))
            return FormatOfRecord(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return *FindHexFormat(FormatWithoutRecords);
}
