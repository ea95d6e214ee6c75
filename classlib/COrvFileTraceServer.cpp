#include "COrvFileTraceServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "COrvTraceMessage.h"

namespace
{
// Midnight of the local day of time, as a plain reading with zone 0.
COrvLocalTime DateOf(const COrvLocalTime& time)
{
    return COrvLocalTime(time.GetDay(), time.GetMonth(), time.GetYear(), 0, 0, 0, 0, 0);
}

// The log file for appending, or nullptr with the reason (empty when the
// directory is missing, which is retried in silence). A link planted
// under the log's name would make the program append to whatever it names,
// and a pipe or device would block or swallow the log.
std::FILE* OpenForAppending(const std::string& name, std::string& reason)
{
    const int hFile = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (hFile < 0)
    {
        // A pipe without a reader refuses a non-blocking writer with ENXIO.
        reason = errno == ENOENT  ? ""
                 : errno == ELOOP ? "it is a symbolic link"
                 : errno == ENXIO ? "it is not a regular file"
                                  : std::strerror(errno);
        return nullptr;
    }
    struct stat oStatus
    {
    };
    if (::fstat(hFile, &oStatus) != 0 || !S_ISREG(oStatus.st_mode))
    {
        ::close(hFile);
        reason = "it is not a regular file";
        return nullptr;
    }
    // A hard link planted under the log's name leads elsewhere as a symbolic
    // one does.
    if (oStatus.st_nlink > 1)
    {
        ::close(hFile);
        reason = "it has more than one name";
        return nullptr;
    }
    // Writes to a regular file do not block; the flag only kept the open
    // from waiting for a reader of a pipe.
    ::fcntl(hFile, F_SETFL, ::fcntl(hFile, F_GETFL) & ~O_NONBLOCK);
    std::FILE* poFile = ::fdopen(hFile, "a");
    if (poFile == nullptr)
    {
        reason = std::strerror(errno);
        ::close(hFile);
    }
    return poFile;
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
        m_poFile.reset();
    }
    if (m_poFile)
    {
        return;
    }
    const std::string sName = GetFileName();
    std::string sReason;
    m_poFile.reset(OpenForAppending(sName, sReason));
    if (m_poFile)
    {
        m_sRefusedName.clear();
    }
    else if (!sReason.empty() && sName != m_sRefusedName)
    {
        m_sRefusedName = sName;
        std::cerr << "Warning: the trace log " << sName << " is not written: " << sReason << std::endl;
    }
}

bool COrvFileTraceServer::WriteMessage(const COrvTraceMessage& message, const char* name)
{
    OpenDailyFile(message.GetTime());
    if (!m_poFile)
    {
        return true;
    }
    std::string sLine;
    message.Format(sLine, name ? name : "Unknown ", '\t').push_back('\n');
    const bool bWritten =
        std::fwrite(sLine.data(), 1, sLine.size(), m_poFile.get()) == sLine.size() && std::fflush(m_poFile.get()) == 0;
    // A failed write would otherwise leave the file dead for the rest of
    // the day: the next message opens the file again.
    if (!bWritten)
    {
        m_poFile.reset();
    }
    return true;
}
