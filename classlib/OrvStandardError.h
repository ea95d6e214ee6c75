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
// "<program>: " and text, as one line. A status line shown is ended first.
void WriteProgramLine(const std::string& text);

// A line that a terminal shows in place of the one shown before (a progress line): text as
// one line, cut to the terminal's width, drawn over the last status line. Only for a
// standard error that is a terminal.
void ShowStatusLine(const std::string& text);
// Ends the status line shown, if any: what follows starts a line of its own.
void EndStatusLine();

// text as one line that cannot drive a terminal: line breaks become one blank,
// other control characters and bytes that are not UTF-8 show as \xNN.
std::string TerminalLine(std::string_view text);
