/*
 * Reads the raw 20-byte INFO record in place, decoding firmware and hardware version, MAC address
 * and device type at fixed offsets.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The 20-byte record of an INFO confirmation, kept as received; the
// accessors read its little-endian fields.
struct NexbridDeviceInfo
{
    static constexpr size_t Size = 20;
    static constexpr size_t MacOffset = 12;
    static constexpr size_t MacSize = 6;
    static constexpr size_t DeviceTypeOffset = 18;

    // Zero-initialized, so a record that was never filled reads 0 in every field.
    uint8_t bytes[Size] = {};

    uint32_t GetFirmwareVersion() const { return ReadInt(0); }
    uint32_t GetHardwareVersion() const { return ReadInt(4); }
    // Points into the record itself: six bytes with no terminator, valid only while the record
    // lives.
    const uint8_t* GetMacAddress() const { return bytes + MacOffset; }
    uint8_t GetDeviceType() const { return bytes[DeviceTypeOffset]; }

private:
    uint32_t ReadInt(size_t offset) const
    {
        // Bytes 01 02 00 00 read as 0x0201.
        return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
    }
};
