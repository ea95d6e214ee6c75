#pragma once

#include "IProgressSink.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// The progress line of a job that runs on a terminal: the step, percent, bytes done of all,
// rate and time left. The worker's reports only update counters, whatever their rate; the
// thread that drives the job draws the line from them about ten times a second, redrawn in
// place on standard error (ShowStatusLine).
class CTerminalProgress : public IProgressSink
{
public:
    using Clock = std::chrono::steady_clock;
    // How often the driving thread draws.
    static constexpr std::chrono::milliseconds kPeriod{100};

    // Worker thread.
    void SetTotal(int bytes) override;
    void AddProgress(int bytes) override;
    void SetStep(ProgrammerStep step) override;

    // Driving thread: draws the line when what it shows has changed.
    void Draw(Clock::time_point now = Clock::now());
    // Driving thread: draws the last state and ends the line, so that the report that
    // follows starts a line of its own.
    void End();

    // The line of a step: done of total bytes, doneInStep of them in the seconds since the
    // step began (the rate and the time left follow from them). Erasing shows the seconds.
    static std::string Line(ProgrammerStep step, int64_t done, int64_t total, int64_t doneInStep, double seconds);

private:
    // Worker: a new total or step begins a new phase, whose rate starts again.
    std::atomic<int64_t> m_nTotal{0};
    std::atomic<int64_t> m_nDone{0};
    std::atomic<int> m_iStep{-1};
    std::atomic<int> m_nPhases{0};
    // Driving thread.
    int m_nShownPhase = -1;
    Clock::time_point m_oPhaseStart;
    int64_t m_nPhaseStartDone = 0;
    std::string m_sShown;
};
