#pragma once

#include <cstdint>
#include <string_view>

#include "CHexByteMap.h"
#include "CHexReader.h"
#include "HexDigits.h"

// Reads a text format line by line. A bad line does not stop reading: the
// last bad line decides the result and its text, and every byte that any
// line stored stays in the image. Blanks and tabs may indent a line.
class CHexTextReader : public CHexReader
{
public:
    // No record of either format comes near this; a longer line is malformed, its
    // indentation counted.
    static constexpr size_t MaxLineLength = 1023;

    int Read(CHexInput& input, CHexfile& model, std::string& errorText) override;

protected:
    // lineEnd: a line feed ended the line. Returns 0 or 144, 145, 146.
    virtual int ParseLine(std::string_view line, bool lineEnd, CHexByteMap& map, CHexfile& model,
                          std::string& errorText) = 0;
    // A sound data record at the start of text, which may be read Slack bytes beyond
    // its end, ended by a line end, is stored straight from the buffer; returns the
    // length taken with its line end. 0 leaves the text to ParseLine, which does the
    // same to the record: this is only its quick way for the records that make an image.
    virtual size_t TakeRecord(std::string_view, CHexByteMap&) { return 0; }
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
    // The length of a record of the given length at the start of text with the line
    // feed, or the carriage return and line feed, that follow it; 0 without one.
    static size_t WithLineEnd(std::string_view text, size_t length)
    {
        if (length < text.size() && text[length] == '\n')
            return length + 1;
        if (length + 1 < text.size() && text[length] == '\r' && text[length + 1] == '\n')
            return length + 2;
        return 0;
    }
    // StoreBytes for digits that are taken only when each of them is a hex digit (see
    // HexDigits::DecodeSound): false as soon as one is not, with some of the bytes perhaps
    // stored; ParseLine then stores them all again, as it stores any data record.
    static bool StoreSound(CHexByteMap& map, uint32_t address, const char* digits, uint32_t count, uint32_t& sum)
    {
        // Records in ascending order are decoded where they are kept.
        if (uint8_t* into = map.Extend(address, count))
            return HexDigits::DecodeSound(digits, count, into, sum);
        return StoreSoundAnywhere(map, address, digits, count, sum);
    }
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
    // TakeRecord for as many records as come one after another; returns the length taken
    // and counts the lines taken into lines.
    size_t TakeRecords(std::string_view text, CHexByteMap& map, uint64_t& lines);
    // Refuses a line longer than MaxLineLength, naming its number and its beginning.
    static int RejectLong(uint64_t lineNumber, std::string_view line, std::string& errorText);
    static bool StoreSoundAnywhere(CHexByteMap& map, uint32_t address, const char* digits, uint32_t count,
                                   uint32_t& sum);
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
