#pragma once
// Text as a file saved as UTF-16 holds it.

#include <string>

// The byte order mark, then each character of ASCII text followed by a zero byte.
inline std::string Utf16(const std::string& text)
{
    std::string wide = "\xff\xfe";
    for (const char c : text)
        wide += {c, '\0'};
    return wide;
}
