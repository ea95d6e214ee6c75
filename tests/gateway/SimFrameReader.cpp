#include "SimFrameReader.h"

void SimFrameReader::Append(const uint8_t* bytes, size_t count)
{
    // Drop consumed bytes before growing, so the buffer stays bounded by one frame
    // plus one read.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kMaxFrameSize) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

std::optional<std::vector<uint8_t>> SimFrameReader::Next()
{
    if (broken_ || buffer_.size() - start_ < 2) {
        return std::nullopt;
    }
    const size_t frameSize = 2 + static_cast<size_t>(buffer_[start_] | (buffer_[start_ + 1] << 8));
    if (frameSize > kMaxFrameSize || frameSize < 7) {
        broken_ = true;
        return std::nullopt;
    }
    if (buffer_.size() - start_ < frameSize) {
        return std::nullopt;
    }
    const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
    std::vector<uint8_t> frame(first, first + static_cast<std::ptrdiff_t>(frameSize));
    start_ += frameSize;
    return frame;
}
