#pragma once

#include <cstdio>
#include <memory>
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

    // Makes sure the file of the day of time is open. The file is never
    // reached through a symbolic link, and only a regular file is appended
    // to: anything else planted under its name is refused with a warning on
    // stderr, and the lines are not written.
    void OpenDailyFile(const COrvLocalTime& time);
    // The name of the file of the current date.
    std::string GetFileName() const;

private:
    COrvLocalTime m_oCurrentDate;
    std::string m_sDirectory;
    std::string m_sExtension;
    struct CFileCloser
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, CFileCloser> m_poFile;
    // The last name refused, so that its warning is given once.
    std::string m_sRefusedName;
};
