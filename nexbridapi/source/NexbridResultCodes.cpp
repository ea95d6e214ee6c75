/*
 * Turns result codes and device types into text through two fixed tables that Find searches
 * linearly. ErrorCodeToText falls back once to the code with its device type cleared, and only
 * then reports the code as unknown.
 */
#include "NexbridResultCodes.h"

#include <cstdint>

namespace
{
using namespace NexbridResult;

// Searched in this order; the first equal code wins.
constexpr NexbridResultText ErrorTexts[] = {
    {Ok, "no error"},
    {SocketError, "TCP/IP socket error"},
    {NotConnected, "Not connected to TCP/IP partner"},
    {Timeout, "TCP/IP timeout occured"},
    {NotAllowed, "TCP/IP request not allowed now, stack is intializing"},
    {NotInitialized, "TCP/IP stack is not initialized"},
    {InvalidCheck, "Nexbrid TCP/IP telegram has invalid CRC"},
    {NotConfirmed, "Nexbrid TCP/IP telegram is not confirmed by partner"},
    {InvalidConfirmation, "Nexbrid TCP/IP telegram confirmation is invalid"},
    {InvalidHandle, "Device handle is invalid"},
    {InvalidDeviceType, "Device type invalid (handle is connected device type, which does not support called function"},
    {InvalidParameter, "Invalid function parameter"},
    {OpenFailed, "Open failed, maximum number of connections reached"},
    {EepromFailed, "Read/write request to internal eeprom failed"},
    {CommandFailed, "Nexbrid command failed"},
    {I2CNack, "I2C NACK (No Acknowledge)"},
    {I2CTimeout, "I2C timeout occured (no response)"},
    {CANNack, "CAN NACK (No Acknowledge)"},
    {CANTransmitError, "CAN transmit error"},
    {CANOverflow, "CAN buffer overflow"},
    {CANLostArbitration, "CAN lost arbitration"},
    {CANNoBaudrate, "CAN no valid baudrate"},
    {CANOpenBlockTimeout, "CANOpen block timeout"},
    {CANOpenNack, "CANOpen NACK (No Acknowledge)"},
    {CANOpenOff, "CANOpen mode not switched on"},
    {RenesasTimeout, "Renesas timeout"},
    {RenesasInvalidId, "Renesas invalid ID"},
    {RenesasEraseFailed, "Renesas failed erase the flash"},
    {RenesasProgramFailed, "Renesas program the page failed"},
    {DisplayBitmapSizeX, "Display wrong bitmap size x"},
    {DisplayBitmapSizeY, "Display wrong bitmap size y"},
    {DisplayBitmapData, "Display wrong bitmap size data"},
};

constexpr NexbridResultText DeviceTypeNames[] = {
    {NexbridI2C, "Nexbrid I2C"},         {NexbridCAN, "Nexbrid CAN"},
    {NexbridSPI, "Nexbrid SPI"},         {NexbridRS232, "Nexbrid RS232"},
    {NexbridDIO, "Nexbrid DIO"},         {NexbridAudio, "Nexbrid Audio"},
    {NexbridAD, "Nexbrid AD"},           {NexbridUniversalProgrammer, "Nexbrid Universal Programmer"},
    {NexbridRenesas, "Nexbrid Renesas"},
};

// Returns nullptr when no row matches, which both callers use as their cue to fall back.
template <size_t N>
const char* Find(const NexbridResultText (&table)[N], int code)
{
    for (const NexbridResultText& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}
} // namespace

std::span<const NexbridResultText> NexbridResultTexts()
{
    // The span views a namespace-scope array, so it stays valid for the whole run.
    return ErrorTexts;
}

std::string ErrorCodeToText(int code)
{
    if (const char* text = Find(ErrorTexts, code))
        return text;
    constexpr uint32_t DeviceTypeBits = 0x0000FF00;
    const uint32_t bits = static_cast<uint32_t>(code);
    // An SPI device code 0x3FF is not in the table, so it is looked up again as 0xFF, "Nexbrid
    // command failed". 0xC0300 becomes 0xC0000. The cleared code has no bits 8-15, so the
    // recursion is one level deep at most.
    if ((bits & DeviceTypeBits) != 0)
        return ErrorCodeToText(static_cast<int>(bits & ~DeviceTypeBits));
    // The number shown is this call's code, so after the fallback it has no device type: 0x377
    // gives "Unknown error code: 119".
    return "Unknown error code: " + std::to_string(code);
}

std::string DeviceTypeToText(int type)
{
    const char* name = Find(DeviceTypeNames, type);
    return name != nullptr ? name : "Nexbrid ???";
}
