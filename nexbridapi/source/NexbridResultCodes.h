#pragma once

#include <span>
#include <string>

// Result codes of the device client library: 0 is success; the device's
// return code sits in the low byte with the device type in bits 8-15;
// connection and protocol failures in bits 16-23.
using NexbridResultCode = int;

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

// Every result code with a name of its own; a new code gets its name here and its row
// in the text table (NexbridResultCodes.cpp) and the batch mode's exit-status table.
namespace NexbridResult
{
inline constexpr int Ok = 0;
// The connection's results 2 to 6 (TCPIPResult), shifted by 16.
inline constexpr int SocketError = 0x20000;
inline constexpr int NotConnected = 0x30000;
inline constexpr int Timeout = 0x40000;
inline constexpr int NotAllowed = 0x50000;
inline constexpr int NotInitialized = 0x60000;
// Telegram failures; the client adds the device type in bits 8-15.
inline constexpr int InvalidCheck = 0xA0000;
inline constexpr int NotConfirmed = 0xB0000;
inline constexpr int InvalidConfirmation = 0xC0000;
inline constexpr int InvalidHandle = 0x900000;
inline constexpr int InvalidDeviceType = 0x910000;
inline constexpr int InvalidParameter = 0x920000;
// Return codes of every device type.
inline constexpr int OpenFailed = 0x01;
inline constexpr int EepromFailed = 0x02;
inline constexpr int CommandFailed = 0xFF;

// A return code of one device type: the code in the low byte, the type above it.
constexpr int OfDevice(NexbridDeviceType type, int returnCode)
{
    return type << 8 | returnCode;
}
inline constexpr int I2CNack = OfDevice(NexbridI2C, 0x20);
inline constexpr int I2CTimeout = OfDevice(NexbridI2C, 0x21);
inline constexpr int CANNack = OfDevice(NexbridCAN, 0x20);
inline constexpr int CANTransmitError = OfDevice(NexbridCAN, 0x21);
inline constexpr int CANOverflow = OfDevice(NexbridCAN, 0x22);
inline constexpr int CANLostArbitration = OfDevice(NexbridCAN, 0x23);
inline constexpr int CANNoBaudrate = OfDevice(NexbridCAN, 0x24);
inline constexpr int CANOpenBlockTimeout = OfDevice(NexbridCAN, 0xFC);
inline constexpr int CANOpenNack = OfDevice(NexbridCAN, 0xFD);
inline constexpr int CANOpenOff = OfDevice(NexbridCAN, 0xFE);
inline constexpr int RenesasTimeout = OfDevice(NexbridRenesas, 0x20);
inline constexpr int RenesasInvalidId = OfDevice(NexbridRenesas, 0x21);
inline constexpr int RenesasEraseFailed = OfDevice(NexbridRenesas, 0x22);
inline constexpr int RenesasProgramFailed = OfDevice(NexbridRenesas, 0x23);
// The display codes carry type 10, which no gateway kind above names.
inline constexpr int DisplayBitmapSizeX = 0xA20;
inline constexpr int DisplayBitmapSizeY = 0xA21;
inline constexpr int DisplayBitmapData = 0xA22;
} // namespace NexbridResult

// One row of the text table.
struct NexbridResultText
{
    int code;
    const char* text;
};

// The text table, in the order it is searched.
std::span<const NexbridResultText> NexbridResultTexts();

// Text of a result code; a code that is not in the table is looked up again
// with its device type (bits 8-15) cleared.
std::string ErrorCodeToText(int code);
// Name of a device type, "Nexbrid ???" for an unknown type.
std::string DeviceTypeToText(int type);
