#pragma once

#include <string>

// Result codes of the device client library: 0 is success; the device's
// return code sits in the low byte with the device type in bits 8-15;
// connection and protocol failures in bits 16-23.
using NexbridResultCode = int;

namespace NexbridResult
{
inline constexpr int Ok = 0;
inline constexpr int SocketError = 0x20000;
inline constexpr int NotConnected = 0x30000;
inline constexpr int Timeout = 0x40000;
inline constexpr int NotAllowed = 0x50000;
inline constexpr int NotInitialized = 0x60000;
inline constexpr int InvalidCheck = 0xA0000;
inline constexpr int NotConfirmed = 0xB0000;
inline constexpr int InvalidConfirmation = 0xC0000;
inline constexpr int InvalidParameter = 0x920000;
inline constexpr int CommandFailed = 0xFF;
} // namespace NexbridResult

// The gateway kinds; the low 7 bits form the high byte of the generic
// command codes, and 4999 plus the type is the default port.
enum NexbridDeviceType : int
{
    NexbridI2C = 1,
    NexbridCAN = 2,
    NexbridSPI = 3,
    NexbridRS232 = 4,
    NexbridDIO = 5,
    NexbridAudio = 6,
    NexbridAD = 7,
    NexbridUniversalProgrammer = 8,
    NexbridRenesas = 9,
};

// Text of a result code; a code that is not in the table is looked up again
// with its device type (bits 8-15) cleared.
std::string ErrorCodeToText(int code);
// Name of a device type, "Nexbrid ???" for an unknown type.
std::string DeviceTypeToText(int type);
