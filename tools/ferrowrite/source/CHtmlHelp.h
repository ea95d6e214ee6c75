#pragma once

#include <string>

#include "OrvPaths.h"

// Opens the program's help file from the program directory in the desktop's
// viewer for its type.
class CHtmlHelp
{
public:
    // directory ends in '/'.
    explicit CHtmlHelp(const char* fileName, std::string directory = GetProgramDirectory());
    virtual ~CHtmlHelp() = default;

    // null is ignored.
    void SetFileName(const char* name);
    const std::string& GetFileName() const { return m_sFileName; }
    std::string GetPath() const { return m_sDirectory + m_sFileName; }

    // False when the file does not exist or no viewer could be started.
    bool Show();

private:
    std::string m_sDirectory;
    std::string m_sFileName;
};
