#include "NexbridResultCodes.h"

#include <cstdint>

namespace
{
struct CodeText
{
    int code;
    const char* text;
};

// Searched in this order; the first equal code wins.
constexpr CodeText ErrorTexts[] = {
    {0, "no error"},
    {0x20000, "TCP/IP socket error"},
    {0x30000, "Not connected to TCP/IP partner"},
    {0x40000, "TCP/IP timeout occured"},
    {0x50000, "TCP/IP request not allowed now, stack is intializing"},
    {0x60000, "TCP/IP stack is not initialized"},
    {0xA0000, "Nexbrid TCP/IP telegram has invalid CRC"},
    {0xB0000, "Nexbrid TCP/IP telegram is not confirmed by partner"},
    {0xC0000, "Nexbrid TCP/IP telegram confirmation is invalid"},
    {0x900000, "Device handle is invalid"},
    {0x910000, "Device type invalid (handle is connected device type, which does not support called function"},
    {0x920000, "Invalid function parameter"},
    {0x1, "Open failed, maximum number of connections reached"},
    {0x2, "Read/write request to internal eeprom failed"},
    {0xFF, "Nexbrid command failed"},
    {0x120, "I2C NACK (No Acknowledge)"},
    {0x121, "I2C timeout occured (no response)"},
    {0x220, "CAN NACK (No Acknowledge)"},
    {0x221, "CAN transmit error"},
    {0x222, "CAN buffer overflow"},
    {0x223, "CAN lost arbitration"},
    {0x224, "CAN no valid baudrate"},
    {0x2FC, "CANOpen block timeout"},
    {0x2FD, "CANOpen NACK (No Acknowledge)"},
    {0x2FE, "CANOpen mode not switched on"},
    {0x920, "Renesas timeout"},
    {0x921, "Renesas invalid ID"},
    {0x922, "Renesas failed erase the flash"},
    {0x923, "Renesas program the page failed"},
    {0xA20, "Display wrong bitmap size x"},
    {0xA21, "Display wrong bitmap size y"},
    {0xA22, "Display wrong bitmap size data"},
};

constexpr CodeText DeviceTypeNames[] = {
    {NexbridI2C, "Nexbrid I2C"},         {NexbridCAN, "Nexbrid CAN"},
    {NexbridSPI, "Nexbrid SPI"},         {NexbridRS232, "Nexbrid RS232"},
    {NexbridDIO, "Nexbrid DIO"},         {NexbridAudio, "Nexbrid Audio"},
    {NexbridAD, "Nexbrid AD"},           {NexbridUniversalProgrammer, "Nexbrid Universal Programmer"},
    {NexbridRenesas, "Nexbrid Renesas"},
};

template <size_t N>
const char* Find(const CodeText (&table)[N], int code)
{
    for (const CodeText& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}
} // namespace

std::string ErrorCodeToText(int code)
{
    if (const char* text = Find(ErrorTexts, code))
        return text;
    constexpr uint32_t DeviceTypeBits = 0x0000FF00;
    const uint32_t bits = static_cast<uint32_t>(code);
    if ((bits & DeviceTypeBits) != 0)
        return ErrorCodeToText(static_cast<int>(bits & ~DeviceTypeBits));
    return "Unknown error code: " + std::to_string(code);
}

std::string DeviceTypeToText(int type)
{
    const char* name = Find(DeviceTypeNames, type);
    return name != nullptr ? name : "Nexbrid ???";
}
