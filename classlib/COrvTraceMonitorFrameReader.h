#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Cuts the byte stream of a monitor into whole frames by their length field,
// so that a request split over two reads, or two requests in one read, both
// arrive whole. A stream that breaks the frame format (a wrong magic, a
// negative length or one over MaxPayload) is not a monitor's: Feed then
// fails and the connection is dropped.
class COrvTraceMonitorFrameReader
{
public:
    static constexpr std::size_t MaxPayload = 65536;

    using Deliver = std::function<void(const char* frame, std::size_t length)>;

    bool Feed(const char* data, std::size_t length, const Deliver& deliver);
    void Clear() { m_sBuffer.clear(); }

private:
    // The length of the whole frame at the start of bytes, 0 while its
    // header is incomplete, -1 when the header breaks the format.
    static long long FrameLength(const char* bytes, std::size_t count);

    std::string m_sBuffer;
};
