#pragma once

#include <gtest/gtest.h>

#include "CSpiApp.h"
#include "SimGateway.h"

// Starts the gateway with this part on a loopback address of its own and points
// the application's settings at it.
inline SimMemoryPart& StartGatewayFor(CSpiApp& app, SimGateway& gateway, const char* part,
                                      SimPageMode pageMode = SimPageMode::Standard)
{
    SimMemoryPart& memory = gateway.SetMemoryPart(part, pageMode);
    EXPECT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    app.SetIpAddress(gateway.Address().c_str());
    app.SetPort(gateway.Port());
    app.SetDeviceName(part);
    return memory;
}
