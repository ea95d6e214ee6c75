#pragma once

#include <mutex>
#include <string>

// The latest progress of an operation on its way from the worker to the GUI thread.
// The worker overwrites it at any rate; the GUI thread takes it when it is woken, and
// is woken again only once it has found nothing new, so that it decides how often it
// looks. The latest value always wins and none is lost at the end.
class CLatestProgress
{
public:
    struct State
    {
        int total = 0;
        // Bytes done under the total.
        int done = 0;
        // Counts the totals set: a new one starts the bar again.
        int totals = 0;
        std::string text;
        // Counts the texts set.
        int texts = 0;
    };

    // Worker thread. Each is true when the GUI thread must be woken for the change.
    bool SetTotal(int bytes);
    bool AddProgress(int bytes);
    bool SetStatusText(const char* text);

    // GUI thread: the state, when it changed since the last take. When it did not, the
    // next change wakes the GUI thread again.
    bool Take(State& state);

private:
    // Caller holds the mutex.
    bool Changed();

    std::mutex m_oMutex;
    State m_oState;
    bool m_bChanged = false;
    // The GUI thread has been woken and has not yet found the state unchanged.
    bool m_bAwake = false;
};
