/*
 * String helpers for trimming, quoting, hex dumps, message substitution, format checks and line
 * wrapping. HexDump assembles its lines from HexDumpLine, and SameFormatConversions compares the
 * conversion lists that FormatConversions extracts. Character classes are fixed ASCII tests,
 * independent of the locale.
 */
#include "OrvStrings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// The "C" locale's class, independent of the process's current locale.
bool IsPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7f;
}

bool HasSpace(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), IsWhiteSpace);
}

void AppendHexByte(std::string& out, unsigned char byte)
{
    // The high nibble comes first: byte 0xA5 gives "a5".
    out += HexDigitsLower[byte >> 4];
    out += HexDigitsLower[byte & 0x0f];
}
} // namespace

bool IsWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void Unquote(std::string& s)
{
    // Only one outer pair of quotes is removed; a lone '"' stays as it is.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
}

void Quote(std::string& s, bool onlyIfBlank)
{
    // Unquoting first keeps an already quoted string from being quoted twice; with onlyIfBlank
    // set, text without a blank ends up unquoted.
    Unquote(s);
    if (!onlyIfBlank || HasSpace(s))
        s = '"' + s + '"';
}

std::string TrimLeft(const char* text)
{
    if (!text)
        return "";
    while (*text && IsWhiteSpace(*text))
        ++text;
    return text;
}

std::string TrimRight(const char* text)
{
    if (!text)
        return "";
    std::string s(text);
    while (!s.empty() && IsWhiteSpace(s.back()))
        s.pop_back();
    return s;
}

std::string Trim(const char* text)
{
    return TrimLeft(TrimRight(text).c_str());
}

std::string HexDumpLine(const unsigned char* data, int length, int offset)
{
    if (!data || offset < 0)
        return "";
    // Compared before subtracting: a negative length must not overflow.
    const int shown = length > offset ? std::min(length - offset, 16) : 0;
    const unsigned char* bytes = data + offset;

    char head[16];
    std::snprintf(head, sizeof head, "0x%04x ", static_cast<unsigned>(offset));
    std::string line(head);
    for (int i = 0; i < 16; ++i)
    {
        // An extra blank splits the hex columns into two groups of eight, and missing bytes take
        // three blanks each, so the character column stays aligned.
        if (i == 8)
            line += ' ';
        if (i < shown)
        {
            AppendHexByte(line, bytes[i]);
            line += ' ';
        }
        else
        {
            line += "   ";
        }
    }
    for (int i = 0; i < 16; ++i)
        line += i >= shown ? ' ' : IsPrintable(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
    return line;
}

std::string HexDump(const unsigned char* data, int length, int headLines, int tailLines)
{
    if (!data)
        return "";
    length = std::max(length, 0);

    char header[64];
    std::snprintf(header, sizeof header, "Address: 0x%08jx  Length : 0x%08x\n",
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(data)), static_cast<unsigned>(length));
    std::string dump(header);

    // Rounds up, so 33 bytes make 3 lines.
    const int lines = length / 16 + (length % 16 != 0 ? 1 : 0);
    const auto appendLines = [&](int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            dump += HexDumpLine(data, length, 16 * i);
            dump += '\n';
        }
    };
    // Only both values at -1 means everything; any other negative value clamps to 0.
    const bool all = headLines == -1 && tailLines == -1;
    headLines = std::clamp(headLines, 0, lines);
    tailLines = std::clamp(tailLines, 0, lines);
    if (all || headLines + tailLines >= lines)
    {
        appendLines(0, lines);
    }
    else
    {
        appendLines(0, headLines);
        dump += "...\n";
        appendLines(lines - tailLines, lines);
    }
    return dump;
}

std::string SubstituteText(const char* pattern, const std::vector<std::string>& arguments)
{
    std::string text;
    if (!pattern)
        return text;
    auto next = arguments.begin();
    for (const char* p = pattern; *p != '\0'; ++p)
    {
        if (p[0] == '%' && p[1] == '%')
        {
            text += '%';
            ++p;
        }
        else if (p[0] == '%' && p[1] == 's' && next != arguments.end())
        {
            text += *next++;
            ++p;
        }
        else
        {
            text += *p;
        }
    }
    return text;
}

namespace
{
// The conversions of a printf format, each as it is written ("%-8.3ld").
std::vector<std::string> FormatConversions(const char* format)
{
    std::vector<std::string> conversions;
    for (const char* p = format ? format : ""; *p != '\0'; ++p)
    {
        if (*p != '%')
            continue;
        const char* start = p++;
        if (*p == '%')
            continue;
        // Flags, width, precision and length, then the conversion letter.
        while (*p != '\0' && std::strchr("-+ #0'123456789.*$hlLqjzt", *p) != nullptr)
            ++p;
        // A format that ends inside a conversion keeps the partial piece, and the loop stops so
        // that ++p cannot step past the terminator.
        conversions.emplace_back(start, *p != '\0' ? p + 1 : p);
        if (*p == '\0')
            break;
    }
    return conversions;
}
} // namespace

bool SameFormatConversions(const char* original, const char* translation)
{
    // Conversions are compared in order and as written, so "%d %s" and "%s %d" differ.
    return FormatConversions(original) == FormatConversions(translation);
}

std::string SizeText(long long size)
{
    // Only whole kilobytes are shown in kbyte: 2048 gives "2 kbyte", 2050 gives "2050 byte".
    if (size % 1024 != 0)
        return std::to_string(size) + " byte";
    return std::to_string(size / 1024) + " kbyte";
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : separator) + parts[i];
    return text;
}

std::string WrapLines(const std::string& text, std::size_t width)
{
    std::string wrapped = text;
    std::size_t lineStart = 0;
    while (wrapped.size() - lineStart > width)
    {
        const std::size_t lineEnd = wrapped.find('\n', lineStart);
        if (lineEnd != std::string::npos && lineEnd - lineStart <= width)
        {
            lineStart = lineEnd + 1;
            continue;
        }
        // Breaks at the last blank within width; failing that, at the first blank after it, so a
        // word longer than width overflows rather than being split.
        std::size_t blank = wrapped.rfind(' ', lineStart + width);
        if (blank == std::string::npos || blank < lineStart)
            blank = wrapped.find(' ', lineStart + width);
        // When no blank comes before this line's newline, the line stays too long and wrapping
        // goes on after the newline, or stops at the end of the text.
        if (blank == std::string::npos || (lineEnd != std::string::npos && blank > lineEnd))
        {
            if (lineEnd == std::string::npos)
                break;
            lineStart = lineEnd + 1;
            continue;
        }
        wrapped[blank] = '\n';
        lineStart = blank + 1;
    }
    return wrapped;
}
