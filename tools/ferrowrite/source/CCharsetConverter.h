#pragma once

#include <iconv.h>

#include <string>

// Converts file names between the toolkit's UTF-8 and ISO-8859-1. Used on the
// GUI thread only.
class CCharsetConverter
{
public:
    static CCharsetConverter& Instance();

    // out holds the text converted up to the first character that cannot be
    // converted; the result is false when there was one.
    bool ToLatin1(const char* utf8, std::string& out);
    bool ToUtf8(const char* latin1, std::string& out);
    // A file name as the windows show it: valid UTF-8 (the platform's own file
    // names) as it is, anything else read as ISO-8859-1.
    std::string ShownName(const char* name);
    static bool IsUtf8(const std::string& text);

    CCharsetConverter(const CCharsetConverter&) = delete;
    CCharsetConverter& operator=(const CCharsetConverter&) = delete;

private:
    enum Direction
    {
        UTF8_TO_LATIN1 = 0,
        LATIN1_TO_UTF8 = 1
    };

    CCharsetConverter() = default;
    ~CCharsetConverter();
    bool Convert(Direction direction, const char* in, std::string& out);

    static inline const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
    iconv_t m_aDescriptors[2] = {kClosed, kClosed};
};
