#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "CNexbridTelegram.h"

// A received confirmation waiting in the client's map for its requester,
// with the time it arrived so that unclaimed ones can be purged, and the
// connection's count of received blocks with the block that completed it.
class CNexbridConfirmation
{
public:
    using Clock = std::chrono::steady_clock;

    CNexbridConfirmation(std::unique_ptr<CNexbridTelegram> telegram, uint64_t block)
        : m_poTelegram(std::move(telegram)), m_oArrival(Clock::now()), m_uBlock(block)
    {
    }

    std::unique_ptr<CNexbridTelegram> TakeTelegram() { return std::move(m_poTelegram); }
    Clock::time_point GetArrival() const { return m_oArrival; }
    uint64_t GetBlock() const { return m_uBlock; }

private:
    std::unique_ptr<CNexbridTelegram> m_poTelegram;
    Clock::time_point m_oArrival;
    uint64_t m_uBlock;
};
