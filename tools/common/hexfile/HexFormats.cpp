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

const HexFormat Formats[] = {
    {CHexfile::formatIntel, ':', "Intel hex ASCII format", gettext_noop("Intel format"), "hex",
     MakeReader<CIntelHexReader>, MakeWriter<CIntelHexWriter>},
    {CHexfile::formatSRecord, 'S', "Motorola S-record format", gettext_noop("Motorola format"), "s19",
     MakeReader<CSRecordReader>, MakeWriter<CSRecordWriter>},
    {CHexfile::formatBinary, 0, nullptr, gettext_noop("Binary format"), "bin", MakeReader<CBinaryReader>,
     MakeWriter<CBinaryWriter>},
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
const HexFormat& FormatOfLeadIn(char first)
{
    for (const HexFormat& format : Formats)
    {
        if (format.leadIn == first)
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

const HexFormat& DetectHexFormat(std::string_view head)
{
    std::string_view text = head.starts_with(Utf8ByteOrderMark) ? head.substr(Utf8ByteOrderMark.size()) : head;
    while (!text.empty())
    {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = text.substr(0, end);
        if (!HoldsNoRecord(line))
            return FormatOfLeadIn(line[0]);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return *FindHexFormat(FormatWithoutRecords);
}
