/*
 * Hands the worker's latest progress to the GUI thread under one mutex. Each setter updates the
 * shared state and asks Changed whether a wake is due. Take copies the state out or, finding
 * nothing new, clears the awake flag.
 */
#include "CLatestProgress.h"

#include <algorithm>
#include <utility>

bool CLatestProgress::SetTotal(int bytes)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Amounts of the previous phase that were not shown yet belong to the old total.
    m_oState.total = bytes;
    m_oState.done = 0;
    ++m_oState.totals;
    return Changed();
}

bool CLatestProgress::AddProgress(int bytes)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_oState.done += std::max(bytes, 0);
    return Changed();
}

bool CLatestProgress::SetStatusText(const char* text)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_oState.text = text ? text : "";
    ++m_oState.texts;
    return Changed();
}

bool CLatestProgress::Changed()
{
    m_bChanged = true;
    // True only for the first change since the GUI thread last found nothing new; later changes
    // leave m_bAwake set and wake no one.
    return !std::exchange(m_bAwake, true);
}

bool CLatestProgress::Take(State& state)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (!m_bChanged)
    {
        m_bAwake = false;
        return false;
    }
    state = m_oState;
    m_bChanged = false;
    return true;
}
