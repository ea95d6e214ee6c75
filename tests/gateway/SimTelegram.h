#pragma once
// One gateway telegram as the simulated gateway sees it on the wire. Written
// independently of the device client library so that a fault shared by both
// sides cannot pass unseen.
//
// Wire form (little-endian header fields):
//   length(2) = data size + 5 | command(2) | number(2) | data(n) | check(1)
// The check byte is the XOR of every byte from the command up to the data end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct SimTelegram
{
    static constexpr uint16_t kConfirmationBit = 0x8000;
    static constexpr size_t kHeaderSize = 6;      // length, command, number
    static constexpr size_t kMinFrameSize = 7;    // header and check byte
    static constexpr size_t kMaxDataSize = 32767; // data length travels as a signed 16-bit count

    uint16_t length = 5; // as sent or received; Make keeps it consistent
    uint16_t command = 0;
    uint16_t number = 0;
    std::vector<uint8_t> data;
    uint8_t check = 0; // as sent or received; Make computes it

    // A consistent telegram: length = data size + 5, check byte computed.
    static SimTelegram Make(uint16_t command, uint16_t number, std::vector<uint8_t> data = {});

    // Parses one whole frame, length prefix included. Fields are taken as they
    // stand (a wrong length or check byte still parses); nullopt only for a
    // frame shorter than 7 bytes.
    static std::optional<SimTelegram> Decode(const uint8_t* frame, size_t size);
    static std::optional<SimTelegram> Decode(const std::vector<uint8_t>& frame);

    // The wire bytes with the stored length and check byte.
    std::vector<uint8_t> Encode() const;
    // The same into out (replacing its contents), whose capacity is reused.
    void EncodeTo(std::vector<uint8_t>& out) const;

    uint8_t ComputeCheck() const;
    bool LengthOk() const { return length == static_cast<uint16_t>(data.size() + 5); }
    bool CheckOk() const { return check == ComputeCheck(); }
    bool IsConfirmation() const { return (command & kConfirmationBit) != 0; }
};
