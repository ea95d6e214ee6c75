#pragma once

#include <span>
#include <string>

#include "OrvStandardError.h"

// A POSIX exit status keeps only 8 bits, so the 32-bit result codes of a batch
// job are folded into distinct statuses; no failure ever exits as 0.
// Results up to 255 exit as themselves, the engine's n << 24 as 160 + n, a device's
// return code with its type as 190, the gateway client's failures by the table below,
// and anything else as 199.
int BatchExitStatus(unsigned result);

// One row of the table of the gateway client's failures: a result whose bits under mask
// equal value exits with status.
struct BatchStatusRow
{
    unsigned mask;
    unsigned value;
    int status;
};
std::span<const BatchStatusRow> BatchExitStatusTable();

// Writes the result line of the batch mode for a failing result to standard error,
// beside its warnings and errors (OrvStandardError), and returns its exit status:
//   Ferrowrite: result 0x<hex>: <text>
// A result of 0 writes nothing.
int ReportBatchResult(unsigned result, const std::string& text);
