/*
 * Checks the text lookups for result codes and device types, and that each connection result maps
 * to its named result code. Each check loops over a table of inputs and expected outputs, so a
 * failure names the input behind it.
 */
#include "NexbridResultCodes.h"

#include "CNexbridClient.h"

#include <gtest/gtest.h>

// Known codes from several groups yield their fixed texts and zero yields no error. Codes that
// name nothing, negative ones included, yield the unknown-code text, whose number is not always
// the code itself, as the rows for 0x1234 and -1 show.
TEST(ErrorCodeToText, LookupRule)
{
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {0, "no error"},
        {0x30000, "Not connected to TCP/IP partner"},
        {0x40000, "TCP/IP timeout occured"},
        {0xA0000, "Nexbrid TCP/IP telegram has invalid CRC"},
        {0xB0000, "Nexbrid TCP/IP telegram is not confirmed by partner"},
        {0xC0300, "Nexbrid TCP/IP telegram confirmation is invalid"},
        {0x301, "Open failed, maximum number of connections reached"},
        {0x3FF, "Nexbrid command failed"},
        {0x120, "I2C NACK (No Acknowledge)"},
        {0x2FE, "CANOpen mode not switched on"},
        {0xA22, "Display wrong bitmap size data"},
        {0x920000, "Invalid function parameter"},
        {0x1234, "Unknown error code: 52"},
        {0x2000000, "Unknown error code: 33554432"},
        {-1, "Unknown error code: -65281"},
    };
    // The code is streamed in hex into the failure message, so a failing row is named as the table
    // writes it.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorCodeToText(c.code), c.text) << std::hex << c.code;
}

TEST(DeviceTypeToText, NamesAndUnknown)
{
    EXPECT_EQ(DeviceTypeToText(NexbridI2C), "Nexbrid I2C");
    EXPECT_EQ(DeviceTypeToText(NexbridSPI), "Nexbrid SPI");
    EXPECT_EQ(DeviceTypeToText(NexbridAD), "Nexbrid AD");
    EXPECT_EQ(DeviceTypeToText(NexbridUniversalProgrammer), "Nexbrid Universal Programmer");
    EXPECT_EQ(DeviceTypeToText(NexbridRenesas), "Nexbrid Renesas");
    // Values outside the named device types, zero as well as ten, fall back to the placeholder
    // name.
    EXPECT_EQ(DeviceTypeToText(10), "Nexbrid ???");
    EXPECT_EQ(DeviceTypeToText(0), "Nexbrid ???");
}

// A connection's failing result r is the code r << 16 that names it.
TEST(ErrorCodeToText, ConnectionResultsAreTheirNamedCodes)
{
    const struct
    {
        int connectionResult;
        int code;
    } cases[] = {
        {TCPIP_RESULT_OK, NexbridResult::Ok},
        {TCPIP_RESULT_FAILED, NexbridResult::SocketError},
        {TCPIP_RESULT_NOT_CONNECTED, NexbridResult::NotConnected},
        {TCPIP_RESULT_TIMEOUT, NexbridResult::Timeout},
        {TCPIP_RESULT_NOT_ALLOWED, NexbridResult::NotAllowed},
        {TCPIP_RESULT_NOT_INITIALIZED, NexbridResult::NotInitialized},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CNexbridClient::MapConnectionResult(c.connectionResult), c.code) << c.connectionResult;
}
