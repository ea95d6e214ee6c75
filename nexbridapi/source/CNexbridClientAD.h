#pragma once

#include <cstdint>
#include <vector>

#include "CNexbridClient.h"

// Client of the analog gateway (device type 7, default port 5006): the
// generic commands and the read of all analog inputs.
class CNexbridClientAD : public CNexbridClient
{
public:
    static constexpr uint16_t CommandRead = 0x0730;
    // The analog gateway's inputs: an accepted READ answer short of them is
    // invalid.
    static constexpr size_t AnalogInputs = 4;

    explicit CNexbridClientAD(int timeoutMs);
    void SetName(const char* name) override;
    ~CNexbridClientAD() override;

    // One unsigned 32-bit value per analog input, in input order. The values
    // of an answered request are taken whatever its return code, but none of
    // an accepted answer short of the inputs; bytes that do not make a whole
    // value are ignored.
    int Read(std::vector<uint32_t>& values);

private:
    COrvTrace m_oTrace{"CNexbridClientAD"};
};
