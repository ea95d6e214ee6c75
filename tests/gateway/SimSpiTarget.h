#pragma once
// What sits behind the simulated SPI gateway. One call is one SPI transfer:
// chip select is asserted for all of tx and released after it; the result holds
// the bytes clocked in, one per byte clocked out, in order.

#include <cstdint>
#include <vector>

class SimSpiTarget
{
public:
    virtual ~SimSpiTarget() = default;

    // Must be safe to call from any thread.
    virtual std::vector<uint8_t> Transfer(const std::vector<uint8_t>& tx) = 0;
};
