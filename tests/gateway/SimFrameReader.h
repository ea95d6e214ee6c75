#pragma once
// Reassembles length-prefixed frames (2-byte prefix, least significant byte
// first, counting the bytes after it) from a TCP byte stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class SimFrameReader
{
public:
    // Largest legal frame: prefix, command, number, 32767 data bytes, check byte.
    static constexpr size_t kMaxFrameSize = 2 + 5 + 32767;

    void Append(const uint8_t* bytes, size_t count);

    // The next whole frame with its prefix, or nullopt when none is complete.
    std::optional<std::vector<uint8_t>> Next();
    // The same without a copy: valid until the next Append; empty when no
    // frame is complete.
    std::span<const uint8_t> NextView();

    // Set once a prefix announced a frame longer than kMaxFrameSize (or shorter
    // than the smallest telegram); the stream cannot be resynchronised then.
    bool Broken() const { return broken_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    bool broken_ = false;
};
