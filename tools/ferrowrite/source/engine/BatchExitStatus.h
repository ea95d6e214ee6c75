#pragma once

#include <string>
#include <string_view>

// A POSIX exit status keeps only 8 bits, so the 32-bit result codes of a batch
// job are folded into distinct statuses; no failure ever exits as 0.
int BatchExitStatus(unsigned result);

// The lines the batch mode writes to standard error, each one line:
//   Ferrowrite: result 0x<hex>: <text>
//   Ferrowrite: warning: <text>
//   Ferrowrite: error: <text>
// Writes the result line for a failing result and returns its exit status; a
// result of 0 writes nothing.
int ReportBatchResult(unsigned result, const std::string& text);
void ReportWarning(const std::string& text);
void ReportError(const std::string& text);

// text as one line that cannot drive a terminal: line breaks become one blank,
// other control characters and bytes that are not UTF-8 show as \xNN.
std::string TerminalLine(std::string_view text);
