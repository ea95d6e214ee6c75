/*
 * Converts text between UTF-8 and ISO-8859-1 through iconv, keeping one descriptor per direction
 * in a single shared instance. Each descriptor is opened on first use and stays open until the
 * instance is destroyed. A failed open is tried again on the next call. ShownName uses a
 * structural UTF-8 check to decide whether a name needs converting at all.
 */
#include "CCharsetConverter.h"

#include <cstring>
#include <vector>

namespace
{

struct ConversionNames
{
    const char* to;
    const char* from;
};

// Indexed by Direction: row 0 converts UTF-8 to ISO-8859-1, row 1 the reverse.
constexpr ConversionNames kNames[] = {{"ISO8859-1", "UTF-8"}, {"UTF-8", "ISO8859-1"}};

} // namespace

CCharsetConverter& CCharsetConverter::Instance()
{
    static CCharsetConverter converter;
    return converter;
}

CCharsetConverter::~CCharsetConverter()
{
    for (iconv_t descriptor : m_aDescriptors)
        if (descriptor != kClosed)
            iconv_close(descriptor);
}

bool CCharsetConverter::ToLatin1(const char* utf8, std::string& out)
{
    return Convert(UTF8_TO_LATIN1, utf8, out);
}

bool CCharsetConverter::ToUtf8(const char* latin1, std::string& out)
{
    return Convert(LATIN1_TO_UTF8, latin1, out);
}

bool CCharsetConverter::Convert(Direction direction, const char* in, std::string& out)
{
    if (in == nullptr)
        in = "";
    // A reference, so a descriptor opened here is stored for every later call in that direction.
    iconv_t& descriptor = m_aDescriptors[direction];
    if (descriptor == kClosed)
        descriptor = iconv_open(kNames[direction].to, kNames[direction].from);
    // When iconv cannot open the conversion, the input is passed through unconverted and the
    // result is false.
    if (descriptor == kClosed)
    {
        out = in;
        return false;
    }
    // The terminating zero is converted too; every ISO-8859-1 byte takes at
    // most two UTF-8 bytes.
    size_t inLeft = std::strlen(in) + 1;
    // Example: "é" in ISO-8859-1 is one byte plus the zero, so inLeft is 2. The buffer holds 5
    // bytes, output may use 4, and the conversion needs 3.
    std::vector<char> buffer(2 * inLeft + 1);
    char* inPos = const_cast<char*>(in);
    char* outPos = buffer.data();
    size_t outLeft = buffer.size() - 1;
    // Resets the descriptor's shift state, which an earlier call that stopped partway may have
    // left behind.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(descriptor, &inPos, &inLeft, &outPos, &outLeft) != static_cast<size_t>(-1);
    *outPos = '\0';
    out = buffer.data();
    return ok;
}

std::string CCharsetConverter::ShownName(const char* name)
{
    // A null or empty name counts as valid UTF-8 and comes back empty.
    std::string shown = name ? name : "";
    if (!IsUtf8(shown))
        ToUtf8(name, shown);
    return shown;
}

bool CCharsetConverter::IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Takes the sequence length from the lead byte's high bits. A continuation byte, or 0xF8
        // and above in lead position, gives 0 and fails the check.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
