#pragma once

#include <string>

// A POSIX exit status keeps only 8 bits, so the 32-bit result codes of a batch
// job are folded into distinct statuses; no failure ever exits as 0.
int BatchExitStatus(unsigned result);

// Writes one line to standard error for a failing result (its code in hex and
// text) and returns its exit status; a result of 0 writes nothing.
int ReportBatchResult(unsigned result, const std::string& text);
