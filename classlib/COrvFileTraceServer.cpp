#include "COrvFileTraceServer.h"

#include <iomanip>
#include <sstream>

#include "COrvTraceMessage.h"

namespace
{
// Midnight of the local day of time, as a plain reading with zone 0.
COrvLocalTime DateOf(const COrvLocalTime& time)
{
    return COrvLocalTime(time.GetDay(), time.GetMonth(), time.GetYear(), 0, 0, 0, 0, 0);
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
        m_oFile.close();
    }
    if (!m_oFile.is_open())
    {
        m_oFile.open(GetFileName(), std::ios::out | std::ios::app);
    }
}

bool COrvFileTraceServer::WriteMessage(const COrvTraceMessage& message, const char* name)
{
    OpenDailyFile(message.GetTime());
    if (!m_oFile.is_open())
    {
        return true;
    }
    std::string sLine;
    m_oFile << message.Format(sLine, name ? name : "Unknown ", '\t') << '\n';
    m_oFile.flush();
    // A failed write would otherwise leave the stream dead for the rest of
    // the day: the next message opens the file again.
    if (!m_oFile)
    {
        m_oFile.close();
        m_oFile.clear();
    }
    return true;
}
