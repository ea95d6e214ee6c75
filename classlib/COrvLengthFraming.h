#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "COrvMutex.h"

// Cuts a received byte stream into frames that begin with a length prefix of
// 1, 2 or 4 bytes, reassembling frames that arrive in pieces and splitting
// blocks that carry several. Any other prefix size leaves the stream
// unframed: each block goes on as it came.
//
// The read thread extracts; any thread may set the framing or clear the
// buffer. Frames are delivered outside the lock.
class COrvLengthFraming
{
public:
    // Largest frame a framed stream may carry: a gateway telegram's 32767
    // data bytes plus its 7 bytes of length, command, number and check.
    static constexpr std::size_t MaxFrameSize = 32767 + 7;

    using Deliver = std::function<void(const char* data, int length)>;

    // byteOrder 2 reads the prefix most significant byte first.
    void Set(int prefixSize, int byteOrder);
    // Forgets a frame begun by earlier blocks.
    void Clear();

    // Hands the block on, unframed as it came, framed as the whole frames it
    // completes (buffering the rest). 0, or the size of a frame longer than
    // MaxFrameSize that the block announced; the buffer is then emptied.
    uint64_t Extract(const char* data, int length, const Deliver& deliver);

private:
    enum class Step
    {
        Frame,
        NeedMore,
        TooLong
    };

    // The framing a block is extracted with, as it was when the block came.
    struct Prefix
    {
        std::size_t size;
        bool mostSignificantFirst;
    };

    // The unread rest of the block being extracted.
    struct Block
    {
        const char* next;
        std::size_t left;
    };

    // Under the mutex: the next whole frame, taken from the buffer into
    // owned or pointed to in the block.
    Step NextFrame(const Prefix& prefix, Block& block, std::string& owned, const char*& frame, uint64_t& size);
    // Moves block bytes into the buffer until it holds want bytes; whether it does.
    bool Fill(Block& block, std::size_t want);

    COrvMutex m_oMutex;
    std::string m_sBuffer;
    int m_iPrefixSize = 0;
    int m_iByteOrder = 1;
};
