/*
 * Draws one status line for a job from counters that the worker thread only updates, while the
 * driving thread turns them into text. SetTotal, AddProgress and SetStep touch nothing but
 * atomics. Draw reads them and starts a new rate measurement when the phase counter has moved
 * since its last call. It then builds the text with Line and shows it only when it differs from
 * what is already on screen. End draws once more and closes the line.
 */
#include "CTerminalProgress.h"

#include "OrvStandardError.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <cstdio>

namespace
{
const char* StepName(ProgrammerStep step)
{
    switch (step)
    {
    case ProgrammerStep::Erasing:
        return gettext("Erasing");
    case ProgrammerStep::Writing:
        return gettext("Writing");
    case ProgrammerStep::Verifying:
        return gettext("Verifying");
    default:
        return gettext("Reading");
    }
}

// m:ss, or h:mm:ss from an hour on.
std::string Duration(double seconds)
{
    // Negative times count as 0, and the value rounds to the nearest second: 59.6 gives 60, shown
    // as "1:00"; 3725.4 gives 3725, shown as "1:02:05".
    const long whole = static_cast<long>(std::max(seconds, 0.0) + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string Rate(double bytesPerSecond)
{
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    else if (bytesPerSecond >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    return text;
}

// A rate is shown once the step has run this long and moved bytes.
constexpr double kFirstRateSeconds = 0.5;
} // namespace

void CTerminalProgress::SetTotal(int bytes)
{
    m_nDone = 0;
    // A negative total counts as 0. Bumping the phase tells Draw to restart the rate from this
    // point.
    m_nTotal = std::max(bytes, 0);
    ++m_nPhases;
}

void CTerminalProgress::AddProgress(int bytes)
{
    if (bytes > 0)
        m_nDone.fetch_add(bytes, std::memory_order_relaxed);
}

void CTerminalProgress::SetStep(ProgrammerStep step)
{
    // exchange returns the previous step, so only a real change starts a new phase; calling it
    // again with the same step keeps the rate running.
    if (m_iStep.exchange(static_cast<int>(step)) != static_cast<int>(step))
        ++m_nPhases;
}

std::string CTerminalProgress::Line(ProgrammerStep step, int64_t done, int64_t total, int64_t doneInStep,
                                    double seconds)
{
    std::string line = StepName(step);
    const auto add = [&line](const std::string& part)
    {
        line += "  ";
        line += part;
    };
    if (step == ProgrammerStep::Erasing)
    {
        add(Duration(seconds));
        return line;
    }
    // This keeps the percent within 0 to 100. A total of 0 forces done to 0 and the percent to 0,
    // so nothing divides by zero. Example: 1536 of 4096 bytes gives 37%.
    done = std::clamp<int64_t>(done, 0, total);
    const int64_t percent = total > 0 ? done * 100 / total : 0;
    line += ' ';
    line += std::to_string(percent);
    line += '%';
    add(SubstituteText(gettext("%s of %s bytes"), {std::to_string(done), std::to_string(total)}));
    // Both conditions make the rate greater than 0 before the time left divides by it. Example:
    // 2048 bytes in 2 s is 1024 B/s ("1.0 KiB/s"); 2048 bytes left shows "0:02 left".
    if (seconds >= kFirstRateSeconds && doneInStep > 0)
    {
        const double rate = static_cast<double>(doneInStep) / seconds;
        add(Rate(rate));
        add(SubstituteText(gettext("%s left"), {Duration(static_cast<double>(total - done) / rate)}));
    }
    return line;
}

void CTerminalProgress::Draw(Clock::time_point now)
{
    const int step = m_iStep.load();
    // Stays at -1 until the first SetStep, so nothing is drawn before a step is known.
    if (step < 0)
        return;
    const int phase = m_nPhases.load();
    const int64_t done = m_nDone.load(std::memory_order_relaxed);
    // The phase start is the first draw that sees the new phase, up to one period after the worker
    // began it.
    if (phase != m_nShownPhase)
    {
        m_nShownPhase = phase;
        m_oPhaseStart = now;
        m_nPhaseStartDone = done;
    }
    const double seconds = std::chrono::duration<double>(now - m_oPhaseStart).count();
    const std::string line =
        Line(static_cast<ProgrammerStep>(step), done, m_nTotal.load(), done - m_nPhaseStartDone, seconds);
    // An unchanged line is not redrawn, so ten calls a second cost nothing on the terminal.
    if (line == m_sShown)
        return;
    m_sShown = line;
    ShowStatusLine(line);
}

void CTerminalProgress::End()
{
    Draw();
    EndStatusLine();
}
