#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "COrvDescriptor.h"
#include "COrvLocalTime.h"
#include "COrvTraceServer.h"

// The trace server of every process: writes each message as one line to the
// daily log file <directory>Trace<YYYYMMDD><extension> while "SaveMsg" is on.
// The day is that of the message's time stamp, not of the moment of writing.
// Each line, with its line end, reaches the file in one write on a descriptor
// opened for appending, so that the lines of several programs sharing the file
// never run into each other, whatever their length. A file that is removed or
// renamed while the program runs is followed by a new one under the day's
// name, as log daemons do: the name is looked at about once a second.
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
    // Whether the open file still has the day's name; looked at once a
    // second at most.
    bool StillNamed();

    COrvLocalTime m_oCurrentDate;
    std::string m_sDirectory;
    std::string m_sExtension;
    std::optional<COrvDescriptor> m_oFile;
    // The file ends inside a line that a failing write cut short: the next
    // line starts on a line of its own.
    bool m_bLineCut = false;
    std::chrono::steady_clock::time_point m_oNameChecked{};
    // The last name refused, so that its warning is given once.
    std::string m_sRefusedName;
};
