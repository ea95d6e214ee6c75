#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "COrvMutex.h"
#include "COrvTraceMessage.h"
#include "COrvTraceSink.h"

// The trace lines that wait for the monitor service to hand them on to its
// monitors: at most MaxLines lines or about MaxBytes. The trace server's
// worker adds each batch and never waits for the service; when the service
// falls behind, the oldest lines make room. They are counted by sender and
// level, so that each monitor can be told how many of the lines it asks for
// it was not sent.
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

    // The lines of one sender and level that were left out.
    struct LeftOut
    {
        int senderId;
        int level;
        std::string className;
        std::size_t count;
    };

    // Takes a copy of the batch's lines at now.
    void Add(const std::vector<COrvTraceSink::Line>& batch, std::chrono::steady_clock::time_point now);
    // Every waiting line, oldest first, and the lines left out since the last call.
    void Take(std::deque<Line>& lines, std::vector<LeftOut>& leftOut);
    // Forgets the waiting lines and what was left out.
    void Clear();

    // The part of a client name after its last "/".
    static std::string ClassNameOf(const std::string& clientName);

private:
    // Caller holds the mutex.
    void LeaveOut(int senderId, int level, const std::string& className);
    // What a waiting line counts against MaxBytes.
    static std::size_t SizeOf(const Line& line);

    COrvMutex m_oMutex;
    std::deque<Line> m_oLines;
    std::size_t m_uBytes = 0;
    std::map<std::pair<int, int>, LeftOut> m_oLeftOut;
};
