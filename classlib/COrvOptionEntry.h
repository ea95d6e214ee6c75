#pragma once

#include <string>

// One line of an option file: a section header, a key line or a comment line
// (key empty; also lines of other text and refused lines).
class COrvOptionEntry
{
public:
    bool IsHeader() const { return m_bHeader; }
    bool IsKeyLine() const { return !m_bHeader && !m_sKey.empty(); }

    // "" for lines before the first header.
    std::string m_sSection;
    std::string m_sKey;
    std::string m_sValue;
    // From '#' to the end of the line, or the whole text of a comment line.
    std::string m_sComment;
    bool m_bHeader = false;
};
