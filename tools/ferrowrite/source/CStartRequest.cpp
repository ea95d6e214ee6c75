#include "CStartRequest.h"

#include <libintl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "BatchExitStatus.h"
#include "CBatchOptions.h"
#include "CUsageText.h"
#include "OrvStrings.h"

namespace
{

// A name the file system holds, whatever it is: the window's load says what it cannot
// open (a folder, a pipe, a file it may not read), as File, Open says it.
bool Exists(const char* name)
{
    struct stat status;
    return ::lstat(name, &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The name as the open dialog gives it, so that the recent files list reopens it from
// any folder: a full path, without the "." steps of a relative one.
std::string FullPath(const char* name)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error)
        return name;
    std::filesystem::path full;
    for (const std::filesystem::path& step : absolute)
        if (step != ".")
            full /= step;
    return full.string();
}

} // namespace

CStartRequest CStartRequest::Of(int argc, const char* const* argv)
{
    CStartRequest request;
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return request;
    const std::string_view first = argv[1];
    request.m_iCommand = CBatchOptions::CommandOf(first);
    if (request.m_iCommand != 0)
        request.m_eKind = Kind::Job;
    else if (first == "--help" || first == "-h")
        request.m_eKind = Kind::Help;
    else if (first == "--version")
        request.m_eKind = Kind::Version;
    // An option first (the toolkit's own, such as -display) keeps the window as it is.
    else if (!first.starts_with('-'))
        for (int i = 1; i < argc && argv[i] != nullptr; ++i)
        {
            if (!Exists(argv[i]))
            {
                request.m_eKind = Kind::Refused;
                request.m_sRefused = argv[i];
                request.m_oFiles.clear();
                break;
            }
            request.m_oFiles.push_back(FullPath(argv[i]));
        }
    return request;
}

std::optional<int> CStartRequest::Answer(std::ostream& out, const COrvComponentVersion& version,
                                         const std::string& settingsFile) const
{
    switch (m_eKind)
    {
    case Kind::Help:
        CUsageText::WriteUsage(out, settingsFile);
        break;
    case Kind::Version:
        CUsageText::WriteVersion(out, version);
        break;
    case Kind::Refused:
        // A misspelt job word must not open a window that a script waits on for ever.
        return ReportBatchResult(
            CBatchOptions::kRefusedOption,
            SubstituteText(
                gettext("\"%s\" is neither a job word nor a file; the job words are %s (--help tells more)."),
                {m_sRefused, CBatchOptions::CommandWordList()}));
    default:
        return std::nullopt;
    }
    return CUsageText::Finish(out);
}
