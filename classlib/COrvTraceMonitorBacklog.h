#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "COrvMutex.h"
#include "COrvTraceLeftOut.h"
#include "COrvTraceMessage.h"
#include "COrvTraceSink.h"

// The trace lines that wait for the monitor service to hand them on to its
// monitors: at most MaxLines lines or about MaxBytes. The trace server's
// worker adds each batch and never waits for the service; when the service
// falls behind, the oldest lines make room. They are counted by sender and
// level, with the lines the server itself could not queue, so that each
// monitor can be told how many of the lines it asks for it was not sent.
class COrvTraceMonitorBacklog
{
public:
    static constexpr std::size_t MaxLines = 8192;
    static constexpr std::size_t MaxBytes = 1024 * 1024;

    struct Line
    {
        COrvTraceMessage message;
        // The sender's class name, by which monitors filter.
        std::string className;
        // When the service took the line: its age counts from here.
        std::chrono::steady_clock::time_point taken;
    };

    // Takes a copy of the batch's lines at now.
    void Add(const std::vector<COrvTraceSink::Line>& batch, std::chrono::steady_clock::time_point now);
    // Counts lines that were left out before they came; their names are client names.
    void LeaveOut(const std::vector<COrvTraceLeftOut::Count>& leftOut);
    // Every waiting line, oldest first, and the lines left out since the last
    // call, named by their class names.
    void Take(std::deque<Line>& lines, std::vector<COrvTraceLeftOut::Count>& leftOut);

    // The part of a client name after its last "/".
    static std::string ClassNameOf(const std::string& clientName);

private:
    // What a waiting line counts against MaxBytes.
    static std::size_t SizeOf(const Line& line);

    COrvMutex m_oMutex;
    std::deque<Line> m_oLines;
    std::size_t m_uBytes = 0;
    COrvTraceLeftOut m_oLeftOut;
};
