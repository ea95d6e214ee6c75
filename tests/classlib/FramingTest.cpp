/*
 * Checks how a connection cuts its received byte stream into frames whose 1-, 2- or 4-byte prefix
 * gives the payload length, least significant byte first for byte order 1 and most significant
 * first for 2. Each recorded frame is the prefix plus its payload. CRecordingConnection is fed
 * bytes directly through HandleData, which returns false when it refuses a prefix. ClientAndPeer
 * drives a real loopback socket whose peer writes raw bytes. Without SetFraming, blocks are
 * recorded as they are received.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TcpIpTestSupport.h"

using namespace tcptest;

namespace
{
struct FramingCase
{
    int prefixSize;
    int byteOrder;
};

// GoogleTest prints each case through this in failure messages and test listings, instead of
// printing it as raw bytes.
void PrintTo(const FramingCase& c, std::ostream* out)
{
    *out << "prefix " << c.prefixSize << ", byte order " << c.byteOrder;
}

class FramingSplitTest : public ::testing::TestWithParam<FramingCase>
{
protected:
    // Frames of 0, 5, 0x80 (1-byte prefix) or 384 bytes (prefix bytes 0x80
    // and 0x01, read unsigned) and 1 byte of payload.
    std::vector<std::string> Frames() const
    {
        const FramingCase c = GetParam();
        // 0x80 sets the top bit of the only prefix byte, and 384 is 0x180, which sets the top bit
        // of the low byte. A signed read of the prefix would therefore give a wrong length.
        const std::size_t large = c.prefixSize == 1 ? 0x80 : 384;
        return {MakeFrame(c.prefixSize, c.byteOrder, 0), MakeFrame(c.prefixSize, c.byteOrder, 5, 'k'),
                MakeFrame(c.prefixSize, c.byteOrder, large, 'A'), MakeFrame(c.prefixSize, c.byteOrder, 1, 'z')};
    }
};
} // namespace

TEST_P(FramingSplitTest, ReassemblesFramesSplitAtEveryByteBoundary)
{
    const FramingCase c = GetParam();
    CRecordingConnection connection;
    connection.SetFraming(c.prefixSize, c.byteOrder);
    const std::vector<std::string> frames = Frames();
    std::string stream;
    for (const std::string& frame : frames)
    {
        stream += frame;
    }

    // Split once at every position: 0 and the full length give the whole
    // stream in one block, i.e. several frames in one receive.
    std::vector<std::string> expected;
    // Each of the stream.size() + 1 passes feeds all four frames once, so expected grows by four
    // per pass. Split 0 also checks that an empty block is accepted.
    for (std::size_t split = 0; split <= stream.size(); ++split)
    {
        ASSERT_TRUE(connection.HandleData(stream.data(), static_cast<int>(split)));
        ASSERT_TRUE(connection.HandleData(stream.data() + split, static_cast<int>(stream.size() - split)));
        expected.insert(expected.end(), frames.begin(), frames.end());
    }
    // And one byte at a time.
    for (char byte : stream)
    {
        ASSERT_TRUE(connection.HandleData(&byte, 1));
    }
    expected.insert(expected.end(), frames.begin(), frames.end());

    // All the passes share one connection. A byte left buffered by one pass would shift every
    // frame after it.
    EXPECT_EQ(connection.Frames(), expected);
}

// Each case gets a suffix such as Prefix2LsbFirst in its test name.
INSTANTIATE_TEST_SUITE_P(Framing, FramingSplitTest,
                         ::testing::Values(FramingCase{1, 1}, FramingCase{2, 1}, FramingCase{2, 2}, FramingCase{4, 1},
                                           FramingCase{4, 2}),
                         [](const ::testing::TestParamInfo<FramingCase>& info) {
                             return "Prefix" + std::to_string(info.param.prefixSize) +
                                    (info.param.byteOrder == 2 ? "MsbFirst" : "LsbFirst");
                         });

TEST(FramingTest, PrefixReadsAsUnsignedInBothByteOrders)
{
    struct Case
    {
        int prefixSize;
        int byteOrder;
        std::string prefix;
        std::size_t frameSize;
    } cases[] = {
        {2, 2, std::string("\x01\x80", 2), 386},
        {2, 1, std::string("\x80\x01", 2), 386},
        {1, 1, std::string("\xFF", 1), 256},
        {4, 2, std::string("\x00\x00\x01\x80", 4), 388},
    };
    for (const Case& c : cases)
    {
        CRecordingConnection connection;
        connection.SetFraming(c.prefixSize, c.byteOrder);
        // The prefix counts only the payload. 01 80 read MSB first is 0x0180 = 384, and adding 2
        // prefix bytes gives 386. 80 01 read LSB first gives the same. FF gives 255 + 1 = 256, and
        // 00 00 01 80 gives 384 + 4 = 388.
        const std::string frame = c.prefix + std::string(c.frameSize - c.prefix.size(), 'x');
        // One byte short gives nothing; the last byte completes the frame.
        ASSERT_TRUE(connection.HandleData(frame.data(), static_cast<int>(frame.size() - 1)));
        EXPECT_TRUE(connection.Frames().empty());
        ASSERT_TRUE(connection.HandleData(frame.data() + frame.size() - 1, 1));
        EXPECT_EQ(connection.Frames(), std::vector<std::string>{frame}) << "frame size " << c.frameSize;
    }
}

TEST(FramingTest, RejectsFramesLongerThanTheLargestTelegram)
{
    struct Case
    {
        int prefixSize;
        int byteOrder;
        std::string prefix;
        bool accepted;
    } cases[] = {
        // 32772 + 2 = 32774 bytes: 32767 data bytes and the telegram header.
        {2, 1, std::string("\x04\x80", 2), true},
        {2, 1, std::string("\x05\x80", 2), false},
        {2, 1, std::string("\xFF\xFF", 2), false},
        // The largest 32-bit values must not wrap around to a small size.
        {4, 1, std::string("\xFF\xFF\xFF\xFF", 4), false},
        {4, 2, std::string("\xFF\xFF\xFF\xFE", 4), false},
    };
    for (const Case& c : cases)
    {
        CRecordingConnection connection;
        connection.SetFraming(c.prefixSize, c.byteOrder);
        // The prefix alone decides, before any payload is buffered.
        EXPECT_EQ(connection.HandleData(c.prefix.data(), static_cast<int>(c.prefix.size())), c.accepted);
        if (c.accepted)
        {
            // Sending the rest of MaxFrameSize completes a frame of exactly the limit, so the
            // limit itself is allowed. 05 80 is one byte more and is refused.
            const std::string payload(COrvTCPIPBase::MaxFrameSize - c.prefix.size(), 'p');
            ASSERT_TRUE(connection.HandleData(payload.data(), static_cast<int>(payload.size())));
            ASSERT_EQ(connection.Frames().size(), 1u);
            EXPECT_EQ(connection.Frames()[0].size(), COrvTCPIPBase::MaxFrameSize);
            continue;
        }
        // Nothing of the refused stream is kept.
        const std::string next = MakeFrame(c.prefixSize, c.byteOrder, 3);
        ASSERT_TRUE(connection.HandleData(next.data(), static_cast<int>(next.size())));
        EXPECT_EQ(connection.Frames(), std::vector<std::string>{next});
    }
}

TEST(FramingTest, UnframedBlocksPassAsReceived)
{
    CRecordingConnection connection;
    // The first block looks like a 2-byte LSB-first prefix of 5. Without SetFraming it is not read
    // as one, and the 3000 bytes also arrive as a single record.
    const std::string blocks[] = {std::string("\x05\x00", 2), "abc", std::string(3000, 'q')};
    for (const std::string& block : blocks)
    {
        ASSERT_TRUE(connection.HandleData(block.data(), static_cast<int>(block.size())));
    }
    EXPECT_EQ(connection.Frames(), std::vector<std::string>(std::begin(blocks), std::end(blocks)));
}

TEST(FramingTest, NewConnectDropsHalfAFrameOfTheOldConnection)
{
    CRecordingConnection connection;
    connection.SetFraming(2, 1);
    // The frame is 2 + 10 = 12 bytes and only 6 are sent, so half a frame is left buffered.
    const std::string frame = MakeFrame(2, 1, 10);
    ASSERT_TRUE(connection.HandleData(frame.data(), 6));
    // A connect that fails still starts a new stream.
    EXPECT_EQ(connection.ConnectToServer("256.0.0.1", 1, 100), TCPIP_RESULT_FAILED);
    // If the 6 old bytes were kept, this frame would be appended to them, and the recorded frame
    // would start inside the old one.
    ASSERT_TRUE(connection.HandleData(frame.data(), static_cast<int>(frame.size())));
    EXPECT_EQ(connection.Frames(), std::vector<std::string>{frame});
}

TEST(FramingTest, LoopbackReassemblesSplitAndJoinedWrites)
{
    ClientAndPeer link;
    link.client->SetFraming(2, 1);
    ASSERT_TRUE(link.Connect());

    std::vector<std::string> frames;
    std::string joined;
    for (std::size_t length : {0, 1, 7, 1500, 4096})
    {
        frames.push_back(MakeFrame(2, 1, length, 'b'));
        joined += frames.back();
    }
    // Byte by byte, pausing now and then so that the pieces arrive apart.
    const std::string split = frames[2];
    for (std::size_t i = 0; i < split.size(); ++i)
    {
        ASSERT_TRUE(WriteAll(link.peer.Get(), split.substr(i, 1)));
        if (i % 3 == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(WriteAll(link.peer.Get(), joined));
    ASSERT_TRUE(link.client->WaitForFrames(1 + frames.size()));

    std::vector<std::string> expected{split};
    expected.insert(expected.end(), frames.begin(), frames.end());
    EXPECT_EQ(link.client->Frames(), expected);
}

TEST(FramingTest, LoopbackOversizedFrameDropsTheConnection)
{
    ClientAndPeer link;
    link.client->SetFraming(2, 1);
    ASSERT_TRUE(link.Connect());

    // FFFF read LSB first is 65535, which is above the limit. The client refuses the frame before
    // its 100 payload bytes are recorded.
    ASSERT_TRUE(WriteAll(link.peer.Get(), std::string("\xFF\xFF", 2) + std::string(100, 'x')));
    ASSERT_TRUE(link.client->WaitForDowns(1));
    EXPECT_EQ(link.client->GetState(), TCPIP_STATE_DISCONNECTED);
    EXPECT_TRUE(link.client->Frames().empty());
    // The peer sees the connection closed.
    EXPECT_EQ(ReadBytes(link.peer.Get(), 1), "");
}
