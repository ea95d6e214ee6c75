/*
 * Checks telegram framing directly. Serialize writes a little-endian length, command and number,
 * then the data and an XOR check byte. Parse reads such a frame back; when the length disagrees it
 * fills the fields but reports failure, and it leaves an empty telegram for frames too short or
 * too long. Set refuses oversized or negative data sizes rather than truncating. The
 * byte-conversion helpers are checked in both byte orders.
 */
#include "CNexbridTelegram.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

const unsigned char* Raw(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}
} // namespace

TEST(CNexbridTelegram, SerializesOpenRequest)
{
    CNexbridTelegram t(0x0301, 1, nullptr, 0);
    // Length 5 counts command, number and check but not the length field itself; the check is 01 ^
    // 03 ^ 01 ^ 00 = 03.
    EXPECT_EQ(t.Serialize(), Bytes({0x05, 0x00, 0x01, 0x03, 0x01, 0x00, 0x03}));
}

TEST(CNexbridTelegram, SerializesDataLittleEndianWithCheck)
{
    const std::string data = Bytes({0x40, 0x42, 0x0F, 0x00, 0x01, 0x02, 0x03});
    CNexbridTelegram t(0x0307, 0x1234, data.data(), static_cast<int>(data.size()));
    const std::string frame = t.Serialize();
    ASSERT_EQ(frame.size(), 14u);
    // Length 0x0C is 5 plus 7 data bytes, the frame is 2 + 12 = 14 bytes, and command 0x0307 and
    // number 0x1234 go low byte first.
    EXPECT_EQ(frame.substr(0, 6), Bytes({0x0C, 0x00, 0x07, 0x03, 0x34, 0x12}));
    EXPECT_EQ(frame.substr(6, 7), data);
}

TEST(CNexbridTelegram, CheckByteIsXorFromCommandToDataEnd)
{
    std::string data;
    // data gains one byte per pass, so each size passes exactly size bytes, starting with an empty
    // string.
    for (int size = 0; size <= 40; ++size)
    {
        CNexbridTelegram t(0x8303, 0xA55A, data.data(), size);
        const std::string frame = t.Serialize();
        uint8_t check = 0;
        // XOR runs from index 2 up to the byte before the check, leaving out the length field.
        for (size_t i = 2; i + 1 < frame.size(); ++i)
            check ^= static_cast<uint8_t>(frame[i]);
        EXPECT_EQ(static_cast<uint8_t>(frame.back()), check) << size;
        data += static_cast<char>(size * 37 + 11);
    }
}

TEST(CNexbridTelegram, ParsesItsOwnFrameAndDetectsWrongCheck)
{
    std::string frame = Bytes({0x05, 0x00, 0x01, 0x03, 0x01, 0x00, 0x03});
    CNexbridTelegram t(Raw(frame), static_cast<int>(frame.size()));
    EXPECT_TRUE(t.IsValid());
    EXPECT_TRUE(t.VerifyCheck());
    EXPECT_TRUE(t.GetData().empty());
    EXPECT_EQ(t.GetCommand(), 0x0301);
    EXPECT_EQ(t.GetNumber(), 1);

    // Parse still succeeds on a frame with a wrong check; only VerifyCheck reports it.
    frame.back() = 0x04;
    EXPECT_TRUE(t.Parse(Raw(frame), static_cast<int>(frame.size())));
    EXPECT_FALSE(t.VerifyCheck());
}

TEST(CNexbridTelegram, RoundTripKeepsEveryByteValue)
{
    std::string data;
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(i);
    // 0x8303 carries the confirmation bit 0x8000, and number 0xFFFF tests the top of its range.
    CNexbridTelegram sent(0x8303, 0xFFFF, data.data(), static_cast<int>(data.size()));
    const std::string frame = sent.Serialize();
    CNexbridTelegram received;
    ASSERT_TRUE(received.Parse(Raw(frame), static_cast<int>(frame.size())));
    EXPECT_TRUE(received.VerifyCheck());
    EXPECT_TRUE(received.IsConfirmation());
    EXPECT_EQ(received.GetNumber(), 0xFFFF);
    EXPECT_EQ(received.GetData(), data);
    EXPECT_EQ(received.Serialize(), frame);
}

TEST(CNexbridTelegram, LengthMismatchFillsFieldsButIsInvalid)
{
    // Length 6 fits the 8-byte frame (2 + 6). The next frame claims 9 and fails, yet its fields
    // are still read from the bytes that are there.
    const std::string frame = Bytes({0x06, 0x00, 0x03, 0x83, 0x02, 0x00, 0x00, 0x82});
    CNexbridTelegram t;
    EXPECT_TRUE(t.Parse(Raw(frame), static_cast<int>(frame.size())));
    const std::string shortFrame = Bytes({0x09, 0x00, 0x03, 0x83, 0x02, 0x00, 0x00, 0x82});
    EXPECT_FALSE(t.Parse(Raw(shortFrame), static_cast<int>(shortFrame.size())));
    EXPECT_EQ(t.GetLength(), 9);
    EXPECT_EQ(t.GetCommand(), 0x8303);
    EXPECT_EQ(t.GetNumber(), 2);
    EXPECT_EQ(t.GetData(), Bytes({0x00}));
    EXPECT_EQ(t.GetCheck(), 0x82);
}

TEST(CNexbridTelegram, TooShortOrTooLongFrameLeavesEmptyTelegram)
{
    const std::string frame = Bytes({0x05, 0x00, 0x01, 0x83, 0x01, 0x00, 0x83});
    // Every prefix shorter than the 7-byte minimum fails and resets t, even though t was built
    // from the full frame; its length goes back to the empty telegram's 5.
    for (int size = 0; size < 7; ++size)
    {
        CNexbridTelegram t(Raw(frame), 7);
        EXPECT_FALSE(t.Parse(Raw(frame), size)) << size;
        EXPECT_EQ(t.GetCommand(), 0);
        EXPECT_EQ(t.GetNumber(), 0);
        EXPECT_EQ(t.GetLength(), 5);
        EXPECT_TRUE(t.GetData().empty());
    }
    // One byte over MaxFrameSize is refused as well.
    std::string huge(CNexbridTelegram::MaxFrameSize + 1, '\0');
    CNexbridTelegram t;
    EXPECT_FALSE(t.Parse(Raw(huge), static_cast<int>(huge.size())));
    EXPECT_TRUE(t.GetData().empty());
}

TEST(CNexbridTelegram, EmptyAndNullDataGiveLengthFive)
{
    const char byte = 0x55;
    const CNexbridTelegram empty;
    EXPECT_EQ(empty.GetLength(), 5);
    EXPECT_EQ(empty.GetCheck(), 0);
    // Null data with a nonzero size and real data with size 0 both give no data and a valid
    // telegram.
    for (const CNexbridTelegram& t : {CNexbridTelegram(0x0303, 7, nullptr, 12), CNexbridTelegram(0x0303, 7, &byte, 0)})
    {
        EXPECT_TRUE(t.GetData().empty());
        EXPECT_EQ(t.GetLength(), 5);
        EXPECT_TRUE(t.IsValid());
    }
}

TEST(CNexbridTelegram, DataBeyondSignedSixteenBitsIsRefusedNotTruncated)
{
    std::string data(CNexbridTelegram::MaxDataSize + 1, 'x');
    CNexbridTelegram t;
    // One byte over MaxDataSize, or a negative size, is refused and leaves no data; MaxDataSize
    // itself fits, giving length MaxDataSize + 5.
    EXPECT_FALSE(t.Set(0x0303, 3, data.data(), static_cast<int>(data.size())));
    EXPECT_TRUE(t.GetData().empty());
    EXPECT_FALSE(t.Set(0x0303, 3, data.data(), -1));
    EXPECT_TRUE(t.Set(0x0303, 3, data.data(), CNexbridTelegram::MaxDataSize));
    EXPECT_EQ(t.GetLength(), CNexbridTelegram::MaxDataSize + 5);
}

TEST(CNexbridTelegram, ConfirmationBit)
{
    EXPECT_TRUE(CNexbridTelegram(0x8303, 1, nullptr, 0).IsConfirmation());
    EXPECT_FALSE(CNexbridTelegram(0x0303, 1, nullptr, 0).IsConfirmation());
}

TEST(CNexbridTelegram, CopyFromTakesEveryField)
{
    // Length 7 gives data 00 AB and check 00, while the XOR of 09 83 05 00 00 AB is 24.
    // Serializing the copy must reproduce the stored wrong check rather than recompute it.
    const std::string frame = Bytes({0x07, 0x00, 0x09, 0x83, 0x05, 0x00, 0x00, 0xAB, 0x00});
    CNexbridTelegram source(Raw(frame), static_cast<int>(frame.size()));
    CNexbridTelegram copy(0x0101, 1, "zz", 2);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.Serialize(), frame);
    EXPECT_FALSE(copy.VerifyCheck());
}

TEST(ByteConversion, LittleAndBigEndian)
{
    EXPECT_EQ(ShortToBytes(0x1234), Bytes({0x34, 0x12}));
    EXPECT_EQ(IntToBytes(0x0F4240), Bytes({0x40, 0x42, 0x0F, 0x00}));
    EXPECT_EQ(IntToBytes(0xFFFFFFFE), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    // IntToBigEndianBytes writes the lowest n bytes most significant first: n = 1 keeps only 0x34,
    // and 0 or 5 gives an empty string.
    EXPECT_EQ(IntToBigEndianBytes(0x1234, 1), Bytes({0x34}));
    EXPECT_EQ(IntToBigEndianBytes(0x1234, 2), Bytes({0x12, 0x34}));
    EXPECT_EQ(IntToBigEndianBytes(0x1234, 3), Bytes({0x00, 0x12, 0x34}));
    EXPECT_EQ(IntToBigEndianBytes(0x1234, 4), Bytes({0x00, 0x00, 0x12, 0x34}));
    EXPECT_EQ(IntToBigEndianBytes(-1, 4), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(IntToBigEndianBytes(0x1234, 0), "");
    EXPECT_EQ(IntToBigEndianBytes(0x1234, 5), "");
}
