#include "OrvStandardError.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace
{
std::mutex& NameMutex()
{
    static std::mutex oMutex;
    return oMutex;
}

// Guards what standard error shows: lines of several threads, and whether a status line
// waits for its end.
std::mutex& OutputMutex()
{
    static std::mutex oMutex;
    return oMutex;
}
bool s_bStatusLineShown = false;

// Caller holds the output mutex.
void EndStatusLineLocked()
{
    if (!s_bStatusLineShown)
        return;
    std::fputc('\n', stderr);
    s_bStatusLineShown = false;
}

// text cut to the characters (UTF-8 sequences) a terminal line of columns shows without
// wrapping; all of it when the width is unknown.
std::string FitToTerminal(std::string text)
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2)
        return text;
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u && ++characters == size.ws_col)
        {
            text.resize(i);
            break;
        }
    return text;
}

// Set while the program starts; any thread may write a line.
std::string& Name()
{
    static std::string sName = program_invocation_short_name;
    return sName;
}

// Length of the well-formed UTF-8 sequence at text[i] that is no control character
// (C1 controls, U+0080 to U+009F, drive terminals as well); 0 when there is none.
size_t PrintableSequence(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, minimum = 0xA0, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, minimum = 0x800, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, minimum = 0x10000, code = lead & 0x07u;
    else
        return 0;
    if (text.size() - i < length)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < minimum || surrogate || code > 0x10FFFF ? 0 : length;
}
} // namespace

void SetProgramName(const std::string& name)
{
    std::lock_guard<std::mutex> oLock(NameMutex());
    Name() = name;
}

std::string GetProgramName()
{
    std::lock_guard<std::mutex> oLock(NameMutex());
    return Name();
}

void WriteProgramLine(const std::string& text)
{
    const std::string sLine = GetProgramName() + ": " + TerminalLine(text) + "\n";
    std::lock_guard<std::mutex> oLock(OutputMutex());
    EndStatusLineLocked();
    std::fwrite(sLine.data(), 1, sLine.size(), stderr);
    std::fflush(stderr);
}

void ShowStatusLine(const std::string& text)
{
    // Back to the line's start, the new text, and the rest of the old one erased.
    std::string sLine(1, '\r');
    sLine += FitToTerminal(TerminalLine(text));
    sLine += "\x1b[K";
    std::lock_guard<std::mutex> oLock(OutputMutex());
    std::fwrite(sLine.data(), 1, sLine.size(), stderr);
    std::fflush(stderr);
    s_bStatusLineShown = true;
}

void EndStatusLine()
{
    std::lock_guard<std::mutex> oLock(OutputMutex());
    EndStatusLineLocked();
    std::fflush(stderr);
}

void ReportWarning(const std::string& text)
{
    WriteProgramLine("warning: " + text);
}

void ReportError(const std::string& text)
{
    WriteProgramLine("error: " + text);
}

std::string TerminalLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == '\n' || c == '\r')
        {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
            ++i;
            continue;
        }
        if (const size_t length = PrintableSequence(text, i))
        {
            line.append(text, i, length);
            i += length;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
        line += escape;
        ++i;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}
