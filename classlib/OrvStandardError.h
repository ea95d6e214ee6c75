#pragma once
// The lines a program writes to standard error, each of them one line that cannot drive
// a terminal, after the program's name:
//   <program>: warning: <text>
//   <program>: error: <text>
//   <program>: <text>

#include <string>
#include <string_view>

// The name the lines start with: the application's (COrvBaseApplication sets it), or
// until one is set, the name the program was started under.
void SetProgramName(const std::string& name);
std::string GetProgramName();

void ReportWarning(const std::string& text);
void ReportError(const std::string& text);
// "<program>: " and text, as one line.
void WriteProgramLine(const std::string& text);

// text as one line that cannot drive a terminal: line breaks become one blank,
// other control characters and bytes that are not UTF-8 show as \xNN.
std::string TerminalLine(std::string_view text);
