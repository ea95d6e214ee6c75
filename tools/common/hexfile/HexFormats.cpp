#include "HexFormats.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CHexfile.h"
#include "CIntelHexReader.h"
#include "CIntelHexWriter.h"
#include "CSRecordReader.h"
#include "CSRecordWriter.h"
#include "OrvGettext.h"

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
} // namespace

const HexFormat& DetectHexFormat(std::string_view head)
{
    if (head.size() > Utf8ByteOrderMark.size() && head.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark)
    {
        const HexFormat& text = FormatOfLeadIn(head[Utf8ByteOrderMark.size()]);
        if (text.code != CHexfile::formatBinary)
            return text;
    }
    return FormatOfLeadIn(head.empty() ? '\0' : head[0]);
}
