// Arbitrary bytes from a remote trace monitor: cut into frames, parsed and
// decoded as the monitor connection does it.
#include <cstddef>
#include <cstdint>

#include "COrvTraceMonitorFrameReader.h"
#include "COrvTraceMonitorPacket.h"
#include "COrvTraceMonitorRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    COrvTraceMonitorFrameReader reader;
    // The first byte splits the input into two reads, as the network may.
    const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    auto decode = [](const char* frame, std::size_t length)
    {
        COrvTraceMonitorPacket packet(frame, length);
        COrvTraceMonitorRequest request;
        COrvTraceMonitorRequest::Decode(packet, request);
    };
    if (reader.Feed(bytes, split, decode))
    {
        reader.Feed(bytes + split, size - split, decode);
    }
    // The whole input as one frame, as the parser sees an unreassembled block.
    COrvTraceMonitorPacket packet(bytes, size);
    COrvTraceMonitorRequest request;
    COrvTraceMonitorRequest::Decode(packet, request);
    return 0;
}
