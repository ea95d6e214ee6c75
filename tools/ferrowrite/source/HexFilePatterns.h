#pragma once

#include <string>

// The open and save dialogs' pattern lists, translated, and the format each pattern
// stands for: both follow the format table, in its order.

// "Automatically", which detects the format, then every format; each takes every file,
// whatever its name ("*.*" would miss names without a dot).
std::string OpenPatterns();
// The format code a load takes for the open dialog's pattern: formatUndefined detects.
int OpenPatternFormat(int pattern);

// Every format with the extension it is saved under.
std::string SavePatterns();
// The format code a save takes for the save dialog's pattern.
int SavePatternFormat(int pattern);
