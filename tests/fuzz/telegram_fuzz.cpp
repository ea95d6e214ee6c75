// Arbitrary bytes through the gateway client's receive path: the 2-byte
// length framing, telegram parsing and the filing of confirmations, and the
// telegram parser on its own with a round trip of every valid frame.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CNexbridClientSPI.h"
#include "CNexbridConnection.h"

namespace
{
// Feeds received blocks straight into the framing, as the read thread does.
class FeedConnection : public CNexbridConnection
{
public:
    bool Feed(const char* data, int length) { return HandleData(data, length); }
};

void CheckRoundTrip(const uint8_t* data, size_t size)
{
    const int frameSize = static_cast<int>(std::min<size_t>(size, INT_MAX));
    CNexbridTelegram telegram;
    if (!telegram.Parse(data, frameSize))
        return;
    // A frame whose length field fits is reproduced byte for byte.
    const std::string frame = telegram.Serialize();
    if (frame.size() != size || !std::equal(frame.begin(), frame.end(), reinterpret_cast<const char*>(data)))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckRoundTrip(data, size);
    if (size == 0)
        return 0;

    // The client only files what arrives; it is never connected.
    static CNexbridClientSPI client(1000);
    FeedConnection connection;
    connection.SetOwner(&client);
    connection.SetFraming(2, 1);

    // The first byte chooses how the rest is cut into received blocks.
    const size_t block = data[0] == 0 ? size : data[0];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    while (left > 0)
    {
        const size_t count = std::min(block, left);
        if (!connection.Feed(bytes, static_cast<int>(count)))
            break;
        bytes += count;
        left -= count;
    }
    return 0;
}
