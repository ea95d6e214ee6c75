#pragma once

#include <string>
#include <vector>

// Text helpers on byte strings. White space and printable bytes are those of
// isspace and isprint in the "C" locale, tested on the byte as unsigned.

// The sixteen hexadecimal digits, in the case each text form asks for.
inline constexpr char HexDigitsUpper[] = "0123456789ABCDEF";
inline constexpr char HexDigitsLower[] = "0123456789abcdef";

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool IsWhiteSpace(char c);

// Unquotes s, then encloses it in double quotes unless onlyIfBlank is set and
// s holds no white space.
void Quote(std::string& s, bool onlyIfBlank);
// Removes one enclosing pair of double quotes.
void Unquote(std::string& s);

// pattern with each "%s" replaced by the next of arguments and "%%" by "%".
// For texts that come from a translation: unlike a printf format, a pattern
// with more or other conversions than arguments gives a wrong text, never a
// crash. A "%s" beyond the arguments and every other '%' stay as they are; a
// null pattern gives "".
std::string SubstituteText(const char* pattern, const std::vector<std::string>& arguments);

// Whether the two printf formats hold the same conversions in the same order
// ("%%" aside), so that a translation may stand for its original as a format.
// A null format counts as one without conversions.
bool SameFormatConversions(const char* original, const char* translation);

// "512 byte", "1 kbyte", "1024 kbyte": a size in kbyte where it is a whole number of
// them, else in byte. Wide enough for every int and unsigned, so a size never shows as
// negative.
std::string SizeText(long long size);

// text with every line longer than width bytes broken at its last blank within width (the
// blank becomes the line break); a word longer than width stays whole. For boxes, whose
// labels do not wrap and would otherwise grow wider than the screen.
std::string WrapLines(const std::string& text, std::size_t width);

// The parts with separator between each two.
std::string Join(const std::vector<std::string>& parts, const std::string& separator);

// A null text gives "".
std::string TrimLeft(const char* text);
std::string TrimRight(const char* text);
std::string Trim(const char* text);

// Header line with address and length, then one HexDumpLine per 16 bytes.
// headLines and tailLines both -1 dump every line; otherwise only the first
// headLines and last tailLines lines, separated by "...". Counts are clamped
// to the lines that exist. A null data gives "".
std::string HexDump(const unsigned char* data, int length, int headLines, int tailLines);
// One 72-character line (no line end) of the up to 16 bytes from offset on:
// offset, hex bytes in two groups of eight, printable characters.
std::string HexDumpLine(const unsigned char* data, int length, int offset);
