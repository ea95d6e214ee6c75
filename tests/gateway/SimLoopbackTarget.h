#pragma once
// MISO wired to MOSI: every transfer returns the bytes clocked out. What was
// clocked out is visible in the gateway's recording of DATA REQ telegrams.

#include "SimSpiTarget.h"

class SimLoopbackTarget : public SimSpiTarget
{
public:
    std::vector<uint8_t> Transfer(const std::vector<uint8_t>& tx) override { return tx; }
};
