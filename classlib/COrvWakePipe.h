#pragma once

#include "COrvDescriptor.h"

#include <utility>

// A pipe that wakes a thread waiting in poll on its read end: any thread, even a signal
// handler, writes a byte into it, and the waiter drains it. It never blocks the writer;
// a full pipe already holds a pending wake-up.
class COrvWakePipe
{
public:
    COrvWakePipe();
    COrvWakePipe(const COrvWakePipe&) = delete;
    COrvWakePipe& operator=(const COrvWakePipe&) = delete;

    // False when no pipe could be made; Wake then does nothing and nothing is readable.
    bool IsOpen() const { return m_oReadEnd.Get() >= 0; }
    // The descriptor to poll for reading; -1 when the pipe is not open.
    int GetReadDescriptor() const { return m_oReadEnd.Get(); }
    // Async-signal-safe.
    void Wake() const;
    // Reads what is pending; true when a wake-up was.
    bool Drain() const { return Drain(m_oReadEnd.Get()); }
    // The same for the non-blocking read end of any such pipe.
    static bool Drain(int readDescriptor);

private:
    explicit COrvWakePipe(std::pair<int, int> ends) : m_oReadEnd(ends.first), m_oWriteEnd(ends.second) {}

    COrvDescriptor m_oReadEnd;
    COrvDescriptor m_oWriteEnd;
};
