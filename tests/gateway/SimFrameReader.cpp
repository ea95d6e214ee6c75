/*
 * Collects received bytes and hands out complete length-prefixed frames one at a time, marking
 * consumed bytes with start_ instead of erasing them after every frame.
 */
#include "SimFrameReader.h"

void SimFrameReader::Append(const uint8_t* bytes, size_t count)
{
    // Drop consumed bytes before growing, so the buffer stays bounded by one frame
    // plus one read.
    if (start_ > 0 && start_ == buffer_.size())
    {
        buffer_.clear();
        start_ = 0;
    }
    else if (start_ > kMaxFrameSize)
    {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

std::optional<std::vector<uint8_t>> SimFrameReader::Next()
{
    const std::span<const uint8_t> frame = NextView();
    if (frame.empty())
    {
        return std::nullopt;
    }
    return std::vector<uint8_t>(frame.begin(), frame.end());
}

std::span<const uint8_t> SimFrameReader::NextView()
{
    if (broken_ || buffer_.size() - start_ < 2)
    {
        return {};
    }
    // Example: prefix bytes 05 00 give 7, the smallest telegram; prefix FF FF gives 65537, which
    // breaks the stream.
    const size_t frameSize = 2 + static_cast<size_t>(buffer_[start_] | (buffer_[start_ + 1] << 8));
    if (frameSize > kMaxFrameSize || frameSize < 7)
    {
        broken_ = true;
        return {};
    }
    if (buffer_.size() - start_ < frameSize)
    {
        return {};
    }
    const std::span<const uint8_t> frame(buffer_.data() + start_, frameSize);
    start_ += frameSize;
    return frame;
}
