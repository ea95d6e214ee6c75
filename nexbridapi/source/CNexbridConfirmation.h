#pragma once

#include <chrono>
#include <memory>

#include "CNexbridTelegram.h"

// A received confirmation waiting in the client's map for its requester,
// with the time it arrived so that unclaimed ones can be purged.
class CNexbridConfirmation
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CNexbridConfirmation(std::unique_ptr<CNexbridTelegram> telegram)
        : m_poTelegram(std::move(telegram)), m_oArrival(Clock::now())
    {
    }

    std::unique_ptr<CNexbridTelegram> TakeTelegram() { return std::move(m_poTelegram); }
    Clock::time_point GetArrival() const { return m_oArrival; }

private:
    std::unique_ptr<CNexbridTelegram> m_poTelegram;
    Clock::time_point m_oArrival;
};
