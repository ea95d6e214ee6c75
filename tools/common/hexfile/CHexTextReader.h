#pragma once

#include <cstdint>
#include <string_view>

#include "CHexReader.h"
#include "HexDigits.h"

class CHexByteMap;

// Reads a text format line by line. A bad line does not stop reading: the
// last bad line decides the result and its text, and every byte that any
// line stored stays in the image.
class CHexTextReader : public CHexReader
{
public:
    // No record of either format comes near this; a longer line is malformed.
    static constexpr size_t MaxLineLength = 1023;

    int Read(CHexInput& input, CHexfile& model, std::string& errorText) override;

protected:
    // lineEnd: a line feed ended the line. Returns 0 or 144, 145, 146.
    virtual int ParseLine(std::string_view line, bool lineEnd, CHexByteMap& map, CHexfile& model,
                          std::string& errorText) = 0;
    // Sets the address range of model once its blocks are in place.
    virtual void Complete(CHexfile& model) = 0;
    // A line that holds no record (blank, or a comment where the format has
    // them) is skipped whatever its length.
    virtual bool IsSkipped(std::string_view line) const { return IsBlank(line); }

    // Value of count hex digits from position; a character that is no hex
    // digit counts as 0. The caller keeps the digits inside the line.
    static uint32_t HexValue(std::string_view line, size_t position, int count);
    // Stores the count bytes whose digit pairs start at digits, as HexValue reads them,
    // from address on; returns their sum. The caller keeps the digits inside the line.
    static uint32_t StoreBytes(CHexByteMap& map, uint32_t address, const char* digits, uint32_t count);
    // errorText := the text of code (or prefix, translated) + the line, whose
    // line end and NULs show as "."; returns code.
    static int Reject(int code, std::string_view line, bool lineEnd, std::string& errorText,
                      const char* prefix = nullptr);
    // A line that is white space up to its first NUL counts as blank.
    static bool IsBlank(std::string_view line)
    {
        // A record starts with a character above white space.
        return line.empty() || static_cast<unsigned char>(line[0]) <= ' ' ? IsBlankUpToNul(line) : false;
    }
    // Nothing but white space follows position (the end of a record): text after a
    // record, such as a second record joined to it, would otherwise be lost without a word.
    static bool IsBlankFrom(std::string_view line, size_t position)
    {
        return position >= line.size() || IsWhiteSpaceOnly(line.substr(position));
    }

private:
    static bool IsBlankUpToNul(std::string_view line);
    static bool IsWhiteSpaceOnly(std::string_view text);
};

inline uint32_t CHexTextReader::HexValue(std::string_view line, size_t position, int count)
{
    uint32_t value = 0;
    for (int i = 0; i + 1 < count; i += 2)
        value = value << 8 | HexDigits::PairValue(line.data() + position + i);
    if (count % 2 != 0)
        value = value << 4 | HexDigits::Digits.value[static_cast<unsigned char>(line[position + count - 1])];
    return value;
}
