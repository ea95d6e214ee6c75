#pragma once

#include <string>

#include "OrvPaths.h"

// Opens the program's compiled HTML help file from the program directory in the
// CHM viewer "xchm", found on PATH, as a child process of the program. The
// viewers are the wrappers' together: when the last living wrapper goes, every
// viewer they started is closed.
class CHtmlHelp
{
public:
    // directory ends in '/'.
    explicit CHtmlHelp(const char* fileName, std::string directory = GetProgramDirectory());
    virtual ~CHtmlHelp();
    CHtmlHelp(const CHtmlHelp&) = delete;
    CHtmlHelp& operator=(const CHtmlHelp&) = delete;

    // null is ignored.
    void SetFileName(const char* name);
    const std::string& GetFileName() const { return m_sFileName; }
    std::string GetPath() const { return m_sDirectory + m_sFileName; }

    // The file's default page. False when the file does not exist, the viewer
    // cannot be started or it ends with a failure within its first second.
    bool Show();
    // As Show, opening page, a path within the help file such as "/batch.html";
    // null or empty opens the default page.
    bool ShowTopic(const char* page);

    // The wrappers alive in the process.
    static int GetInstanceCount();

private:
    std::string m_sDirectory;
    std::string m_sFileName;
};
