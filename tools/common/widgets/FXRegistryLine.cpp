#include "FXRegistryLine.h"

#include <cstring>

namespace
{
// The toolkit's line buffer, its newline and terminating zero left out.
constexpr size_t kLongestLine = 1998;
constexpr size_t kLongestValue = 1994;
// Written as it is, it ends the value when read back.
constexpr unsigned char kDelete = 0x7F;
} // namespace

bool FitsRegistryLine(const char* key, const char* value)
{
    size_t written = 2;
    for (const char* c = value != nullptr ? value : ""; *c != '\0'; ++c)
    {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == kDelete)
            return false;
        const bool plain = byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\'' && byte != '\\';
        written += plain ? 1 : 4;
    }
    return written <= kLongestValue && std::strlen(key != nullptr ? key : "") + 1 + written <= kLongestLine;
}
