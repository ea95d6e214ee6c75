#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "CHexReader.h"
#include "CHexWriter.h"

// One row of the table of file formats.
struct HexFormat
{
    int code;
    // The characters of which one begins a record of this format, after the
    // line's indentation; empty for binary, which takes every file that no
    // other row claims.
    std::string_view leadIns;
    // A decimal digit, the record's type, follows the lead-in.
    bool typeDigit;
    // Shown in the info text; null shows as "undefined".
    const char* name;
    // What the open and save dialogs call it (untranslated).
    const char* dialogName;
    // The file name extensions of the format, without the '.' and in lower case; the
    // first is the one the save dialog offers.
    std::span<const std::string_view> extensions;
    std::unique_ptr<CHexReader> (*createReader)();
    std::unique_ptr<CHexWriter> (*createWriter)();
};

// Every format, in the order the dialogs list them.
std::span<const HexFormat> HexFormatTable();
// Null for a code that is no format.
const HexFormat* FindHexFormat(int code);
// The format whose extension the file name ends in (in any case); null when it ends in
// none of the table's.
const HexFormat* FindHexFormatOfName(std::string_view fileName);
// The format a load reads a file of code with once formatUndefined has been detected,
// and the one a save writes for code: a code that is no format reads as S-records and
// is written as binary (the "-filetype" rule of the batch mode).
const HexFormat& FormatToRead(int code);
const HexFormat& FormatToWrite(int code);
// The UTF-8 byte order mark that some editors put before the first line of a text file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// How much of a file's start detection looks at.
inline constexpr size_t DetectionSpan = 64 << 10;
// line without the blanks and tabs that indent it.
std::string_view Unindented(std::string_view line);
// The format of a file whose first bytes (at most DetectionSpan, at least one) are head,
// or null for text that holds no record. The first line that begins a record, after its
// indentation, decides: ':' Intel HEX, 'S' or 's' and a digit S-records; blank and
// comment lines (';' or '#') and lines of other text (UTF-8) before it do not count, and
// the reader refuses the text. A line that is not text before the first record makes the
// file binary. A head of text (UTF-8 or UTF-16) in which no line begins a record is null:
// its characters are no image unless the user names binary. A byte order mark before the
// first line is no part of the text. A head of nothing but blank and comment lines holds
// no record: it is read as the format that knows comments, Intel HEX.
const HexFormat* DetectHexFormat(std::string_view head);
