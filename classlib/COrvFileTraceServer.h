#pragma once

#include <fstream>
#include <string>

#include "COrvLocalTime.h"
#include "COrvTraceServer.h"

// The trace server of every process: writes each message as one line to the
// daily log file <directory>Trace<YYYYMMDD><extension> while "SaveMsg" is on.
// The day is that of the message's time stamp, not of the moment of writing.
class COrvFileTraceServer : public COrvTraceServer
{
public:
    // directory is used as given (normally the program directory with its
    // trailing '/'); extension nullptr gives ".log".
    COrvFileTraceServer(const char* directory, const char* extension = nullptr);
    ~COrvFileTraceServer() override;

    bool WriteMessage(const COrvTraceMessage& message, const char* name) override;

    // Makes sure the file of the day of time is open.
    void OpenDailyFile(const COrvLocalTime& time);
    // The name of the file of the current date.
    std::string GetFileName() const;

private:
    COrvLocalTime m_oCurrentDate;
    std::string m_sDirectory;
    std::string m_sExtension;
    std::ofstream m_oFile;
};
