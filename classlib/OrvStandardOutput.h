#pragma once
// The program's standard output as data may take it: once a save writes into it (a
// read job whose file is /dev/stdout), the console trace goes to standard error, so
// that no trace line ends up inside the data.

struct SaveTarget;

// Takes standard output for the save when target writes into the same file, pipe or
// device as standard output; it stays taken.
void TakeStandardOutputFor(const SaveTarget& target);
bool IsStandardOutputTaken();
