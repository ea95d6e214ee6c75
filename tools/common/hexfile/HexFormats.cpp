#include "HexFormats.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CHexfile.h"
#include "CIntelHexReader.h"
#include "CIntelHexWriter.h"
#include "CSRecordReader.h"
#include "CSRecordWriter.h"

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
    {CHexfile::formatIntel, ':', "Intel hex ASCII format", MakeReader<CIntelHexReader>, MakeWriter<CIntelHexWriter>},
    {CHexfile::formatSRecord, 'S', "Motorola S-record format", MakeReader<CSRecordReader>, MakeWriter<CSRecordWriter>},
    {CHexfile::formatBinary, 0, nullptr, MakeReader<CBinaryReader>, MakeWriter<CBinaryWriter>},
};
} // namespace

const HexFormat* FindHexFormat(int code)
{
    for (const HexFormat& format : Formats)
    {
        if (format.code == code)
            return &format;
    }
    return nullptr;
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
