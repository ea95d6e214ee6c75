#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "CBatchOptions.h"

class COrvComponentVersion;

// What the command line asks of the program, told by its first argument before the
// toolkit starts: the main window (with the files to open in it), a job, the usage text,
// the version, or nothing it knows, which is refused without a window.
class CStartRequest
{
public:
    enum class Kind
    {
        Window,
        Job,
        Help,
        Version,
        Refused,
    };

    // The main window without files.
    CStartRequest() = default;
    // argv is left as it is: a file name keeps its case.
    static CStartRequest Of(int argc, const char* const* argv);

    Kind GetKind() const { return m_eKind; }
    // Only the window and the jobs that may show one; "types" only prints.
    bool NeedsDisplay() const { return m_eKind == Kind::Window || (m_eKind == Kind::Job && m_iCommand != BATCH_TYPES); }
    // The files the main window opens, in the order given, each as a full path.
    const std::vector<std::string>& GetFiles() const { return m_oFiles; }

    // Answers a request that needs no window, in the language chosen by now: the usage
    // text or the version on out, a refusal on standard error. Its exit status, or
    // nullopt for the window and the jobs. settingsFile: where the settings are kept.
    std::optional<int> Answer(std::ostream& out, const COrvComponentVersion& version,
                              const std::string& settingsFile) const;

private:
    Kind m_eKind = Kind::Window;
    // The job's command.
    int m_iCommand = 0;
    std::vector<std::string> m_oFiles;
    // The argument that is neither job word, option nor file.
    std::string m_sRefused;
};
