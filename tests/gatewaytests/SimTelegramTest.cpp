/*
 * Pins down the wire layout of a telegram and how a byte stream is cut into frames. As the
 * expected bytes show, a frame has a two-byte little-endian length counting the bytes after it,
 * then command and number as little-endian words, the data, and a check byte. The check byte XORs
 * the command, number and data bytes. Decode still accepts a frame with a wrong length or check
 * and leaves the verdict to LengthOk and CheckOk, while anything under seven bytes is refused.
 * SimFrameReader is fed with Append, drained with Next, and is Broken after an impossible length
 * prefix.
 */
#include "SimFrameReader.h"
#include "SimTelegram.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;

TEST(SimTelegram, EncodesTheOpenRequestExample)
{
    // Length 5 counts command, number and check. The check is 0x01^0x03^0x01^0x00 = 0x03.
    EXPECT_EQ(SimTelegram::Make(0x0301, 1).Encode(), (Bytes{0x05, 0x00, 0x01, 0x03, 0x01, 0x00, 0x03}));
}

TEST(SimTelegram, EncodesDataAndCoversItByTheCheckByte)
{
    // SET_GLOBALS(1000000, 1, 2, 3) as number 2.
    const Bytes data{0x40, 0x42, 0x0F, 0x00, 0x01, 0x02, 0x03};
    const Bytes frame = SimTelegram::Make(0x0307, 2, data).Encode();
    // The check starts from command 0x0307 and number 2, byte by byte, then takes in every data
    // byte; the length byte 0x0C is not included.
    uint8_t check = 0x07 ^ 0x03 ^ 0x02 ^ 0x00;
    for (uint8_t byte : data)
    {
        check ^= byte;
    }
    EXPECT_EQ(frame, (Bytes{0x0C, 0x00, 0x07, 0x03, 0x02, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x01, 0x02, 0x03, check}));
}

TEST(SimTelegram, DecodesAndChecksAFrame)
{
    const Bytes frame{0x05, 0x00, 0x01, 0x03, 0x01, 0x00, 0x03};
    const auto telegram = SimTelegram::Decode(frame);
    ASSERT_TRUE(telegram);
    EXPECT_EQ(telegram->command, 0x0301);
    EXPECT_EQ(telegram->number, 1);
    EXPECT_TRUE(telegram->data.empty());
    EXPECT_TRUE(telegram->LengthOk());
    EXPECT_TRUE(telegram->CheckOk());
    EXPECT_FALSE(telegram->IsConfirmation());

    Bytes badCheck = frame;
    badCheck.back() ^= 0x01;
    EXPECT_TRUE(SimTelegram::Decode(badCheck)->LengthOk());
    EXPECT_FALSE(SimTelegram::Decode(badCheck)->CheckOk());

    Bytes badLength = frame;
    // A length of 6 on a 7-byte frame claims one byte more than is there; the telegram still
    // decodes, with LengthOk false.
    badLength[0] = 0x06;
    const auto wrong = SimTelegram::Decode(badLength);
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->LengthOk());
    EXPECT_EQ(wrong->command, 0x0301);

    // Command 0x8303 has bit 15 set, which marks a confirmation. Its check is 0x03^0x83 = 0x80.
    EXPECT_TRUE(SimTelegram::Decode(Bytes{0x05, 0x00, 0x03, 0x83, 0x00, 0x00, 0x80})->IsConfirmation());
    for (size_t size = 0; size < 7; ++size)
    {
        EXPECT_FALSE(SimTelegram::Decode(frame.data(), size)) << size;
    }
}

TEST(SimFrameReader, ReassemblesFramesSplitAnywhereAndBatched)
{
    const Bytes first = SimTelegram::Make(0x8303, 7, {0x00, 0xAA, 0xBB}).Encode();
    const Bytes second = SimTelegram::Make(0x8301, 8).Encode();
    Bytes stream = first;
    stream.insert(stream.end(), second.begin(), second.end());
    // Every split point from 0 to 17 is tried, with the 10-byte and 7-byte frames back to back,
    // including an empty first or second part.
    for (size_t split = 0; split <= stream.size(); ++split)
    {
        SimFrameReader reader;
        reader.Append(stream.data(), split);
        std::vector<Bytes> frames;
        while (auto frame = reader.Next())
        {
            frames.push_back(*frame);
        }
        reader.Append(stream.data() + split, stream.size() - split);
        while (auto frame = reader.Next())
        {
            frames.push_back(*frame);
        }
        EXPECT_EQ(frames, (std::vector<Bytes>{first, second})) << "split at " << split;
    }
}

TEST(SimFrameReader, RefusesAPrefixBeyondTheLargestFrame)
{
    SimFrameReader reader;
    // The prefix claims 65535 bytes, more than the largest frame, so the reader gives up at once
    // instead of waiting.
    const Bytes prefix{0xFF, 0xFF};
    reader.Append(prefix.data(), prefix.size());
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Broken());
}
