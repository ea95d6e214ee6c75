#include "COrvFileTraceServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "COrvTraceMessage.h"
#include "OrvPaths.h"
#include "OrvStandardError.h"

namespace
{
// How often the file's name is looked at: a file removed or renamed meanwhile
// is followed by a new one.
constexpr std::chrono::seconds kNameCheckPeriod{1};

// Midnight of the local day of time, as a plain reading with zone 0.
COrvLocalTime DateOf(const COrvLocalTime& time)
{
    return COrvLocalTime(time.GetDay(), time.GetMonth(), time.GetYear(), 0, 0, 0, 0, 0);
}

// The log file's descriptor for appending, or -1 with the reason (empty when
// the directory is missing, which is retried in silence). A link planted
// under the log's name would make the program append to whatever it names,
// and a pipe or device would block or swallow the log.
int OpenForAppending(const std::string& name, std::string& reason)
{
    const int hFile = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (hFile < 0)
    {
        // A pipe without a reader refuses a non-blocking writer with ENXIO.
        reason = errno == ENOENT  ? ""
                 : errno == ELOOP ? "it is a symbolic link"
                 : errno == ENXIO ? "it is not a regular file"
                                  : std::strerror(errno);
        return -1;
    }
    COrvDescriptor oFile(hFile);
    struct stat oStatus
    {
    };
    if (::fstat(hFile, &oStatus) != 0 || !S_ISREG(oStatus.st_mode))
    {
        reason = "it is not a regular file";
        return -1;
    }
    // A hard link planted under the log's name leads elsewhere as a symbolic
    // one does.
    if (oStatus.st_nlink > 1)
    {
        reason = "it has more than one name";
        return -1;
    }
    // Writes to a regular file do not block; the flag only kept the open
    // from waiting for a reader of a pipe.
    ::fcntl(hFile, F_SETFL, ::fcntl(hFile, F_GETFL) & ~O_NONBLOCK);
    return oFile.Release();
}
} // namespace

COrvFileTraceServer::COrvFileTraceServer(const char* directory, const char* extension)
    : m_oCurrentDate(DateOf(COrvLocalTime::GetLocalNow())), m_sDirectory(directory ? directory : ""),
      m_sExtension(extension ? extension : ".log")
{
}

COrvFileTraceServer::~COrvFileTraceServer()
{
    // The worker writes through this object until it has stopped.
    Shutdown();
}

std::string COrvFileTraceServer::GetFileName() const
{
    std::ostringstream oName;
    oName << m_sDirectory << "Trace" << std::setfill('0') << std::setw(4) << m_oCurrentDate.GetYear() << std::setw(2)
          << m_oCurrentDate.GetMonth() << std::setw(2) << m_oCurrentDate.GetDay() << m_sExtension;
    return oName.str();
}

void COrvFileTraceServer::OpenDailyFile(const COrvLocalTime& time)
{
    const COrvLocalTime oDate = DateOf(time);
    if (oDate.GetMs() != m_oCurrentDate.GetMs())
    {
        m_oCurrentDate = oDate;
        m_oFile.reset();
        m_bLineCut = false;
    }
    if (m_oFile && !StillNamed())
    {
        // The lines go on in the file that now has the name, or a new one.
        m_oFile.reset();
        m_bLineCut = false;
    }
    if (m_oFile)
    {
        return;
    }
    const std::string sName = GetFileName();
    std::string sReason;
    const int hFile = OpenForAppending(sName, sReason);
    if (hFile >= 0)
    {
        m_oFile.emplace(hFile);
        m_sRefusedName.clear();
    }
    else if (!sReason.empty() && sName != m_sRefusedName)
    {
        m_sRefusedName = sName;
        ReportWarning("The trace log " + sName + " is not written: " + sReason);
    }
}

bool COrvFileTraceServer::StillNamed()
{
    const auto oNow = std::chrono::steady_clock::now();
    if (oNow - m_oNameChecked < kNameCheckPeriod)
    {
        return true;
    }
    m_oNameChecked = oNow;
    struct stat oNamed
    {
    };
    struct stat oOpen
    {
    };
    return ::lstat(GetFileName().c_str(), &oNamed) == 0 && ::fstat(m_oFile->Get(), &oOpen) == 0 &&
           oNamed.st_dev == oOpen.st_dev && oNamed.st_ino == oOpen.st_ino;
}

bool COrvFileTraceServer::WriteMessage(const COrvTraceMessage& message, const char* name)
{
    OpenDailyFile(message.GetTime());
    if (!m_oFile)
    {
        return true;
    }
    std::string sLine;
    message.Format(sLine, name ? name : "Unknown ", '\t').push_back('\n');
    if (m_bLineCut)
    {
        sLine.insert(sLine.begin(), '\n');
    }
    // One write takes the whole line; only a full disk takes less, and the rest
    // then follows at once or leaves the line cut.
    size_t uWritten = 0;
    const bool bFailed = WriteAll(m_oFile->Get(), sLine, &uWritten) != 0;
    // A write that took nothing leaves the file as it was, cut or not.
    if (uWritten > 0)
    {
        m_bLineCut = sLine[uWritten - 1] != '\n';
    }
    if (bFailed)
    {
        // A failed write would otherwise leave the file dead for the rest of
        // the day: the next message opens the file again.
        m_oFile.reset();
    }
    return true;
}
