/*
 * Checks the trace monitor wire protocol piece by piece against bytes built by the monitortest
 * helpers. A frame is "effe", a four-byte length, the payload and "feef", and the payload starts
 * with a command int. The tests cover packet parsing and building, bounds on decoded request
 * arguments, reassembly and refusal by the stream frame reader, and password scrambling.
 * ReadFrames feeds one reader block by block, so the tests can check how frames that cross block
 * borders are joined.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "COrvPassword.h"
#include "COrvTraceMonitorFrameReader.h"
#include "COrvTraceMonitorPacket.h"
#include "COrvTraceMonitorRequest.h"
#include "TraceMonitorClient.h"

using monitortest::Frame;
using monitortest::Int;
using monitortest::Str;

namespace
{
COrvTraceMonitorPacket Parse(const std::string& bytes)
{
    return COrvTraceMonitorPacket(bytes.data(), bytes.size());
}

// Every frame that the reader delivers from the blocks, or nothing when it
// refused the stream.
std::optional<std::vector<std::string>> ReadFrames(const std::vector<std::string>& blocks)
{
    // One reader serves all blocks, so a frame cut between two Feed calls must be carried over
    // inside it.
    COrvTraceMonitorFrameReader reader;
    std::vector<std::string> frames;
    for (const std::string& block : blocks)
    {
        if (!reader.Feed(block.data(), block.size(),
                         [&](const char* frame, std::size_t length) { frames.emplace_back(frame, length); }))
        {
            // Frames gathered before the refusal are dropped, so a refused stream gives nullopt
            // rather than a partial list.
            return std::nullopt;
        }
    }
    return frames;
}
} // namespace

TEST(TraceMonitorProtocolTest, FramesParseAsTheMonitorWritesThem)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
        int32_t command;
    };
    // Wrong magic keeps the command but marks the packet invalid, while an announced length that
    // does not fit the bytes leaves command 0 and still counts as valid. Bytes after the end magic
    // are ignored by the packet, unlike the frame reader further down.
    const Case cases[] = {
        {"empty payload", Frame(""), true, 0},
        {"login", Frame(Int(monitortest::kLogin) + Str("u") + Str("p")), true, monitortest::kLogin},
        {"bytes after the end magic", Frame(Int(monitortest::kStart)) + "xyz", true, monitortest::kStart},
        {"wrong start magic", "EFFE" + Frame(Int(monitortest::kStart)).substr(4), false, monitortest::kStart},
        {"wrong end magic", Frame(Int(monitortest::kStart)).substr(0, 12) + "FEEF", false, monitortest::kStart},
        {"length beyond the bytes", "effe" + Int(9) + Int(monitortest::kStart) + "feef", true, 0},
        {"negative length", "effe" + Int(-4) + Int(monitortest::kStart) + "feef", true, 0},
        {"too short", "effe", true, 0},
        {"unknown request", Frame(Int(0x01000A00)), false, 0x01000A00},
        {"unknown kind", Frame(Int(0x03000100)), false, 0x03000100},
    };
    for (const Case& c : cases)
    {
        COrvTraceMonitorPacket packet = Parse(c.bytes);
        EXPECT_EQ(packet.GetCommand(), c.command) << c.name;
        EXPECT_EQ(packet.IsValid(), c.valid) << c.name;
    }

    // A packet built in code must serialize byte for byte as Frame builds it, with the answer code
    // added to the command.
    COrvTraceMonitorPacket built(monitortest::kClientName + monitortest::kAnswer);
    built.AppendInt(7);
    built.AppendString("a/B");
    EXPECT_EQ(built.Serialize(), Frame(Int(monitortest::kClientName + monitortest::kAnswer) + Int(7) + Str("a/B")));
}

TEST(TraceMonitorProtocolTest, ArgumentsAreBoundedByTheBytesPresent)
{
    struct Case
    {
        const char* name;
        std::string arguments;
        int32_t command;
        bool decoded;
        std::size_t pairs;
        // Over a size or count limit: answered with 1.
        bool refused = false;
    };
    const int32_t filters = monitortest::kSetIdFilters;
    // Pair counts are bounded by the bytes present. For example, count 3 followed by 5, 8, 6
    // yields one pair (5,8), because 6 is half a pair. Counts over 1024 or negative ones still
    // decode but set refused with no pairs.
    const Case cases[] = {
        {"login", Str("user") + Str("pw"), monitortest::kLogin, true, 0},
        {"string length -1", Int(-1) + Str("pw"), monitortest::kLogin, false, 0},
        {"string length INT_MAX", Int(INT_MAX) + "abc", monitortest::kLogin, false, 0},
        {"string one byte short", Int(5) + "abcd", monitortest::kLogin, false, 0},
        {"second string missing", Str("user"), monitortest::kLogin, false, 0},
        {"no pairs", Int(0), filters, true, 0},
        {"count larger than the pairs", Int(3) + Int(5) + Int(8) + Int(6), filters, true, 1},
        {"count at the bound", Int(1024) + Int(5) + Int(8), filters, true, 1},
        {"count over the bound", Int(1025) + Int(5) + Int(8), filters, true, 0, true},
        {"count INT_MAX", Int(INT_MAX) + Int(5) + Int(8) + Int(6), filters, true, 0, true},
        {"pair count 2^31", Int(INT32_MIN) + Int(5) + Int(8), filters, true, 0, true},
        {"count missing", "", filters, false, 0},
        {"name filter", Str("CDevice") + Int(1), monitortest::kSetNameFilter, true, 0},
        {"name filter without mask", Str("CDevice"), monitortest::kSetNameFilter, false, 0},
        {"name of 1024 bytes", Str(std::string(1024, 'n')) + Int(1), monitortest::kSetNameFilter, true, 0},
        {"name over 1024 bytes", Str(std::string(1025, 'n')) + Int(1), monitortest::kSetNameFilter, true, 0, true},
        {"client name", Int(3), monitortest::kClientName, true, 0},
        {"acknowledgement", Int(0), monitortest::kAcknowledge, true, 0},
        {"acknowledgement without value", "", monitortest::kAcknowledge, false, 0},
        {"a reply of the program", Int(0), monitortest::kLogin + monitortest::kAnswer, false, 0},
        {"the trace line", Int(1) + Int(1) + Str("x"), monitortest::kTraceLine, false, 0},
    };
    for (const Case& c : cases)
    {
        // Each case sits in a well-formed frame, so only argument decoding can fail.
        COrvTraceMonitorPacket packet = Parse(Frame(Int(c.command) + c.arguments));
        // A fresh request per case keeps idFilters and refused from leaking between cases.
        COrvTraceMonitorRequest request;
        EXPECT_EQ(COrvTraceMonitorRequest::Decode(packet, request), c.decoded) << c.name;
        EXPECT_EQ(request.idFilters.size(), c.pairs) << c.name;
        EXPECT_EQ(request.refused, c.refused) << c.name;
    }
}

TEST(TraceMonitorProtocolTest, ReaderReassemblesSplitAndMergedFrames)
{
    const std::string first = Frame(Int(monitortest::kStart));
    const std::string second = Frame(Int(monitortest::kClientName) + Int(42));
    const std::string stream = first + second;
    // The split runs through 0 and stream.size() inclusive, so empty first and last blocks and
    // every cut inside the magic, length and payload are covered.
    for (std::size_t split = 0; split <= stream.size(); ++split)
    {
        const auto frames = ReadFrames({stream.substr(0, split), stream.substr(split)});
        ASSERT_TRUE(frames) << split;
        EXPECT_EQ(*frames, (std::vector<std::string>{first, second})) << split;
    }
    // One-byte blocks force the reader to rebuild the magic and length across many calls.
    std::vector<std::string> bytes;
    for (char c : stream)
    {
        bytes.emplace_back(1, c);
    }
    EXPECT_EQ(ReadFrames(bytes), (std::vector<std::string>{first, second}));
}

TEST(TraceMonitorProtocolTest, ReaderRefusesStreamsThatAreNoMonitorFrames)
{
    const std::string start = Int(monitortest::kStart);
    // A bad length is refused from the header alone, with no payload sent. Trailing garbage
    // refuses the whole stream even though a packet would accept it.
    const std::pair<const char*, std::string> cases[] = {
        {"wrong start magic", "EFFE" + Int(4) + start + "feef"},
        {"wrong end magic", "effe" + Int(4) + start + "FEEF"},
        {"negative length", "effe" + Int(-1)},
        {"INT_MAX length", "effe" + Int(INT_MAX)},
        {"length over 64 KiB", "effe" + Int(65537)},
        {"garbage after a good frame", Frame(start) + "xxxx"},
    };
    for (const auto& [name, bytes] : cases)
    {
        EXPECT_FALSE(ReadFrames({bytes})) << name;
    }
    // A payload of exactly 65536 bytes passes, while the 65537 case above is refused, which pins
    // the limit.
    const std::string largest = Frame(std::string(65536, 'x'));
    EXPECT_EQ(ReadFrames({largest}), (std::vector<std::string>{largest}));
}

TEST(TraceMonitorProtocolTest, PasswordIsScrambledAsMonitorsDoIt)
{
    // Covers the empty string, long input and bytes that are NUL or above 0x7f.
    for (const std::string& clear :
         std::vector<std::string>{"", "a", "quillmark", std::string(300, 'z'), std::string("\0\xff\x80", 3)})
    {
        EXPECT_EQ(COrvPassword::Scramble(clear), monitortest::Scramble(clear)) << clear;
    }
    std::string text = "secret";
    // With 1, Set stores the scrambled form and overwrites the caller's text with NULs of the same
    // length. With 0, it stores the text as given and leaves the caller's string alone.
    COrvPassword scrambled(1);
    scrambled.Set(text);
    EXPECT_EQ(text, std::string(6, '\0'));
    EXPECT_EQ(scrambled.Get(), monitortest::Scramble("secret"));
    std::string kept = "secret";
    COrvPassword asGiven(0);
    asGiven.Set(kept);
    EXPECT_EQ(kept, "secret");
    EXPECT_EQ(asGiven.Get(), "secret");
}
