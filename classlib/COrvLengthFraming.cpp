/*
 * Extract takes the prefix setting once per block, then loops. In each pass NextFrame, under the
 * mutex, yields one whole frame, and that frame is delivered outside the mutex. NextFrame first
 * completes a frame that m_sBuffer holds in part, filling it from the block through Fill.
 * Otherwise it points straight into the block when a whole frame is there, and buffers only a
 * short tail. A delivered frame includes its prefix bytes, because FrameSize adds the prefix size.
 */
#include "COrvLengthFraming.h"

#include <algorithm>

#include "COrvLock.h"

namespace
{
bool IsFramed(int prefixSize)
{
    return prefixSize == 1 || prefixSize == 2 || prefixSize == 4;
}

// Value of a length prefix plus the prefix itself; 64 bits, so no prefix
// value can overflow it.
uint64_t FrameSize(const char* prefix, std::size_t prefixSize, bool mostSignificantFirst)
{
    uint64_t uValue = 0;
    for (std::size_t i = 0; i < prefixSize; ++i)
    {
        // For the prefix bytes 01 02, reading most significant first gives 0x0102 = 258 and a size
        // of 260; the other order gives 0x0201 = 513 and a size of 515.
        const std::size_t iByte = mostSignificantFirst ? i : prefixSize - 1 - i;
        uValue = (uValue << 8) | static_cast<unsigned char>(prefix[iByte]);
    }
    return uValue + prefixSize;
}
} // namespace

void COrvLengthFraming::Set(int prefixSize, int byteOrder)
{
    COrvLock oLock(m_oMutex);
    m_iPrefixSize = prefixSize;
    m_iByteOrder = byteOrder;
}

void COrvLengthFraming::Clear()
{
    COrvLock oLock(m_oMutex);
    m_sBuffer.clear();
}

uint64_t COrvLengthFraming::Extract(const char* data, int length, const Deliver& deliver)
{
    Prefix oPrefix;
    {
        COrvLock oLock(m_oMutex);
        oPrefix = {static_cast<std::size_t>(m_iPrefixSize), m_iByteOrder == 2};
    }
    if (!IsFramed(static_cast<int>(oPrefix.size)))
    {
        deliver(data, length);
        return 0;
    }
    // A negative length or null data counts as an empty block. NextFrame then only reports
    // NeedMore, unless a buffered frame is already complete.
    Block oBlock{data, length > 0 && data != nullptr ? static_cast<std::size_t>(length) : 0};
    for (;;)
    {
        // Declared inside the loop, so a reassembled frame stays alive while deliver reads it
        // after the mutex is released.
        std::string sOwned;
        const char* pFrame = nullptr;
        uint64_t uSize = 0;
        Step eStep;
        {
            COrvLock oLock(m_oMutex);
            eStep = NextFrame(oPrefix, oBlock, sOwned, pFrame, uSize);
            if (eStep == Step::TooLong)
            {
                // The partial frame is dropped, and returning here also drops the rest of the
                // block.
                m_sBuffer.clear();
            }
        }
        if (eStep == Step::TooLong)
        {
            return uSize;
        }
        if (eStep == Step::NeedMore)
        {
            return 0;
        }
        // Called outside the mutex, so a slow deliver does not hold up Set or Clear.
        deliver(pFrame, static_cast<int>(uSize));
    }
}

COrvLengthFraming::Step COrvLengthFraming::NextFrame(const Prefix& prefix, Block& block, std::string& owned,
                                                     const char*& frame, uint64_t& size)
{
    const std::size_t iPrefix = prefix.size;
    const bool bMostSignificantFirst = prefix.mostSignificantFirst;
    if (!m_sBuffer.empty())
    {
        // Complete the frame that earlier blocks began.
        if (!Fill(block, iPrefix))
        {
            return Step::NeedMore;
        }
        size = FrameSize(m_sBuffer.data(), iPrefix, bMostSignificantFirst);
        if (size > MaxFrameSize)
        {
            return Step::TooLong;
        }
        if (!Fill(block, static_cast<std::size_t>(size)))
        {
            return Step::NeedMore;
        }
        // The swap empties m_sBuffer, so the next frame is taken straight from the block again.
        owned.swap(m_sBuffer);
        frame = owned.data();
        return Step::Frame;
    }
    if (block.left < iPrefix)
    {
        // A partial prefix is buffered and completed from the next block.
        Fill(block, iPrefix);
        return Step::NeedMore;
    }
    // Whole frames are handed on straight from the block.
    size = FrameSize(block.next, iPrefix, bMostSignificantFirst);
    if (size > MaxFrameSize)
    {
        return Step::TooLong;
    }
    if (block.left < size)
    {
        Fill(block, static_cast<std::size_t>(size));
        return Step::NeedMore;
    }
    frame = block.next;
    block.next += size;
    block.left -= static_cast<std::size_t>(size);
    return Step::Frame;
}

bool COrvLengthFraming::Fill(Block& block, std::size_t want)
{
    // With want 260, 100 bytes buffered and 50 left in the block, 50 bytes are taken and the call
    // returns false. When the buffer already holds want bytes, nothing is taken.
    const std::size_t iTake = std::min(want - std::min(want, m_sBuffer.size()), block.left);
    m_sBuffer.append(block.next, iTake);
    block.next += iTake;
    block.left -= iTake;
    return m_sBuffer.size() >= want;
}
