#pragma once

#include <string>
#include <vector>

#include "COrvTraceLeftOut.h"

class COrvTraceMessage;

// One output of the trace server: the log file, the console, the monitor
// service. The server's worker hands it each batch in order; an output never
// waits for a peer, so that one slow output delays no other.
class COrvTraceSink
{
public:
    struct Line
    {
        const COrvTraceMessage* message;
        // The sender's client name: instance name, "/" and class name.
        std::string name;
    };

    virtual ~COrvTraceSink() = default;

    // On the worker thread.
    virtual void Write(const std::vector<Line>& batch) = 0;
    // On the worker thread: lines the server could not queue while its worker
    // fell behind, named by their client names.
    virtual void LeaveOut(const std::vector<COrvTraceLeftOut::Count>& /*leftOut*/) {}
    // The levels this output asks for from a client beyond those that
    // "Trace.ini" switches on. clientId is -1 for a client that registers
    // for the first time: only its class name counts then.
    virtual unsigned GetRequestedLevels(int /*clientId*/, const std::string& /*className*/) { return 0; }
};
