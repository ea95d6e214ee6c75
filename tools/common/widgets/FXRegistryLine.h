#pragma once

// Whether the toolkit's registry file can keep value under key so that it reads
// back as written. FOX 1.6 quotes and escapes a text (a newline, '=', '[' or
// blanks at either end do no harm) but for the byte 0x7F, which it writes as it
// is and which then ends the value read back. It writes at most 1994 characters
// of a value and reads a line into 2000 bytes: a longer line is cut, its rest
// read as a broken key, and the file reports an error at every later start. The
// count here is an upper bound of the written line: quotes, and four characters
// for every byte that may be escaped.
bool FitsRegistryLine(const char* key, const char* value);
