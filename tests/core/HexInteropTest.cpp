/*
 * Checks that hex files written by srec_cat and objcopy load into the same bytes, and that files
 * saved here are read back by srec_cat byte for byte. A round trip of random sparse images through
 * Save and Load closes the file. HaveProgram searches PATH, and the fixture skips all its tests
 * when srec_cat cannot be found. SrecInputs writes each piece to a binary file and builds srec_cat
 * arguments that place it at its address. ExpectLoads loads the result once with the format left
 * to detection and once with it named, then compares the per-address byte maps. Every generator is
 * seeded with a fixed value, so each run uses the same data.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "HexTestSupport.h"
#include "OrvPaths.h"

// Images written and read by independent tools: srecord's srec_cat and
// binutils' objcopy.
namespace
{
bool HaveProgram(const char* name)
{
    // When PATH is unset, the stream is empty, no directory is tried and the result is false.
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "");
    std::string directory;
    while (std::getline(directories, directory, ':'))
    {
        // Empty PATH entries are skipped; X_OK accepts only a file the process may execute.
        if (!directory.empty() && ::access((directory + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// The arguments are taken by value, so their data() pointers are writable and stay valid until
// SpawnProcess returns. argv[0] names the program, and a null pointer ends the list.
int RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return SpawnProcess(argv[0], argv.data());
}

std::string Hex(uint64_t value)
{
    return CHexfile::HexString(value, 1);
}

struct Piece
{
    uint32_t start;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// The bytes are keyed by address, so a later piece overwrites an earlier one where they overlap.
std::map<int64_t, uint8_t> PieceBytes(const std::vector<Piece>& pieces)
{
    std::map<int64_t, uint8_t> bytes;
    for (const Piece& piece : pieces)
    {
        for (size_t i = 0; i < piece.bytes.size(); ++i)
            bytes[piece.start + static_cast<int64_t>(i)] = piece.bytes[i];
    }
    return bytes;
}

class HexInterop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp skips every test of this fixture.
        if (!HaveProgram("srec_cat"))
            GTEST_SKIP() << "srec_cat (package srecord) is not installed";
    }

    // srec_cat arguments that read each piece from a binary file at its address.
    std::vector<std::string> SrecInputs(const std::vector<Piece>& pieces)
    {
        std::vector<std::string> args{"srec_cat"};
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const std::string path = m_oDir.Write("piece" + std::to_string(i) + ".bin",
                                                  std::string(pieces[i].bytes.begin(), pieces[i].bytes.end()));
            // Each piece is read as raw binary and shifted by its start address.
            args.insert(args.end(), {path, "-binary", "-offset", Hex(pieces[i].start)});
        }
        return args;
    }

    void ExpectLoads(const std::string& path, int format, const std::vector<Piece>& pieces)
    {
        // formatUndefined makes Load detect the format; both loads must report the expected format
        // and the same bytes.
        for (int asked : {CHexfile::formatUndefined, format})
        {
            CHexfile image;
            EXPECT_EQ(image.Load(path.c_str(), asked), CHexfile::resultOk) << image.GetErrorText();
            EXPECT_EQ(image.GetFormat(), format);
            EXPECT_EQ(ImageBytes(image), PieceBytes(pieces)) << path;
        }
    }

    ScratchDirectory m_oDir;
    std::mt19937 m_oRandom{20260512};
};
} // namespace

TEST_F(HexInterop, SrecCatFilesLoad)
{
    // low keeps a piece out of address order. linear has a piece crossing 0x20000 and a last piece
    // ending exactly at 0x100000000.
    const std::vector<Piece> low{{0x0000, RandomBytes(m_oRandom, 300)},
                                 {0xFF00, RandomBytes(m_oRandom, 200)},
                                 {0x9000, RandomBytes(m_oRandom, 5)}};
    const std::vector<Piece> segmented{{0x0100, RandomBytes(m_oRandom, 100)}, {0xFFF00, RandomBytes(m_oRandom, 200)}};
    const std::vector<Piece> wide{{0x123456, RandomBytes(m_oRandom, 70)}, {0xFFF000, RandomBytes(m_oRandom, 8192)}};
    const std::vector<Piece> linear{{0x10, RandomBytes(m_oRandom, 33)},
                                    {0x1FFFE, RandomBytes(m_oRandom, 40)},
                                    {0xFFFFFF00, RandomBytes(m_oRandom, 256)}};
    struct Case
    {
        const char* name;
        std::vector<std::string> output;
        int format;
        // The reference binds to the piece vectors above, which outlive the cases array.
        const std::vector<Piece>& pieces;
    };
    const Case cases[] = {
        {"linear.hex", {"-intel", "-address-length=4"}, CHexfile::formatIntel, linear},
        {"segment.hex", {"-intel", "-address-length=3"}, CHexfile::formatIntel, segmented},
        {"plain.hex", {"-intel", "-address-length=2"}, CHexfile::formatIntel, low},
        {"image.s19", {"-motorola", "-address-length=2"}, CHexfile::formatSRecord, low},
        {"image.s28", {"-motorola", "-address-length=3"}, CHexfile::formatSRecord, wide},
        {"image.s37", {"-motorola", "-address-length=4"}, CHexfile::formatSRecord, linear},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = SrecInputs(c.pieces);
        const std::string path = m_oDir.File(c.name);
        // A start address adds the 03, 05 and S5, S7, S8 or S9 records of the format.
        args.insert(args.end(), {"-execution-start-address", Hex(c.pieces.front().start), "-o", path});
        args.insert(args.end(), c.output.begin(), c.output.end());
        ASSERT_EQ(RunTool(args), 0) << c.name;
        ExpectLoads(path, c.format, c.pieces);
    }

    // A flat binary starting at 0 is loaded only with the binary format named, not detected.
    const std::vector<Piece> flat{{0, RandomBytes(m_oRandom, 4000)}};
    std::vector<std::string> args = SrecInputs(flat);
    const std::string path = m_oDir.File("image.bin");
    args.insert(args.end(), {"-o", path, "-binary"});
    ASSERT_EQ(RunTool(args), 0);
    CHexfile image;
    ASSERT_EQ(image.Load(path.c_str(), CHexfile::formatBinary), CHexfile::resultOk);
    EXPECT_EQ(ImageBytes(image), PieceBytes(flat));
}

TEST_F(HexInterop, ObjcopyFilesLoad)
{
    // objcopy is checked per test, because the fixture only requires srec_cat.
    if (!HaveProgram("objcopy"))
        GTEST_SKIP() << "objcopy (package binutils) is not installed";
    const std::vector<uint8_t> bytes = RandomBytes(m_oRandom, 1000);
    const std::string input = m_oDir.Write("input.bin", std::string(bytes.begin(), bytes.end()));
    struct Case
    {
        const char* name;
        std::vector<std::string> output;
        uint32_t address;
        int format;
    };
    const Case cases[] = {
        {"seg.hex", {"-O", "ihex"}, 0x18000, CHexfile::formatIntel},
        {"lin.hex", {"-O", "ihex"}, 0x12345678, CHexfile::formatIntel},
        {"s1.srec", {"-O", "srec"}, 0x1234, CHexfile::formatSRecord},
        {"s2.srec", {"-O", "srec"}, 0x123456, CHexfile::formatSRecord},
        {"s3.srec", {"-O", "srec", "--srec-forceS3"}, 0x100, CHexfile::formatSRecord},
    };
    for (const Case& c : cases)
    {
        const std::string path = m_oDir.File(c.name);
        // -I binary reads the input as raw bytes; together with the moved addresses this places
        // the 1000 bytes at the case address.
        std::vector<std::string> args{"objcopy", "-I", "binary"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        // Moving the start address as well makes objcopy write its start record.
        args.insert(args.end(), {"--change-addresses", Hex(c.address), input, path});
        ASSERT_EQ(RunTool(args), 0) << c.name;
        ExpectLoads(path, c.format, {{c.address, bytes}});
    }
}

TEST_F(HexInterop, SavedFilesReadBySrecCat)
{
    // The pieces cross the 16-bit boundary (0xFFF8 + 40), the 24-bit boundary (0xFFFFF8 + 17) and
    // end just short of the top of the 32-bit space (0xFFFFFF00 + 200).
    const std::vector<Piece> pieces{{0x0, RandomBytes(m_oRandom, 20)},
                                    {0xFFF8, RandomBytes(m_oRandom, 40)},
                                    {0xFFFFF8, RandomBytes(m_oRandom, 17)},
                                    {0x1234567, RandomBytes(m_oRandom, 1000)},
                                    {0xFFFFFF00, RandomBytes(m_oRandom, 200)}};
    CHexfile image;
    for (const Piece& piece : pieces)
        image.AddBlock(piece.start, piece.bytes.data(), static_cast<uint32_t>(piece.bytes.size()));

    for (const auto& [format, srecFormat] :
         {std::pair{CHexfile::formatIntel, "-intel"}, std::pair{CHexfile::formatSRecord, "-motorola"}})
    {
        const std::string saved = m_oDir.File("saved");
        ASSERT_EQ(image.Save(saved.c_str(), format), CHexfile::resultOk);
        // Each piece cut out by srec_cat holds its bytes, and nothing is
        // left beside the pieces.
        std::vector<std::string> rest{"srec_cat", saved, srecFormat};
        for (const Piece& piece : pieces)
        {
            // end lies one past the piece's last byte and is computed in 64 bits; for example
            // 0xFFFFFF00 + 200 gives 0x1000000C8.
            const std::string end = Hex(uint64_t{piece.start} + piece.bytes.size());
            const std::string cut = m_oDir.File("cut.bin");
            // The piece's range is cropped out and shifted down by its start, so the binary output
            // should hold exactly the piece's bytes.
            ASSERT_EQ(RunTool({"srec_cat", saved, srecFormat, "-crop", Hex(piece.start), end, "-offset",
                               "-" + Hex(piece.start), "-o", cut, "-binary"}),
                      0);
            EXPECT_EQ(ReadFile(cut), std::string(piece.bytes.begin(), piece.bytes.end())) << srecFormat << piece.start;
            // Every piece is also excluded from one final srec_cat run, whose output must then be
            // empty.
            rest.insert(rest.end(), {"-exclude", Hex(piece.start), end});
        }
        const std::string remainder = m_oDir.File("rest.bin");
        rest.insert(rest.end(), {"-o", remainder, "-binary"});
        ASSERT_EQ(RunTool(rest), 0);
        EXPECT_EQ(ReadFile(remainder), "") << srecFormat;
    }
}

namespace
{
// What a binary file of image holds, read back from address 0.
std::map<int64_t, uint8_t> FlatBytes(const CHexfile& image)
{
    std::map<int64_t, uint8_t> bytes;
    // A single block maps from address 0, because a loaded binary file starts at 0.
    if (image.GetBlocks().size() == 1)
    {
        const CHexBlock& block = *image.GetBlocks().front();
        for (uint32_t i = 0; i < block.GetLength(); ++i)
            bytes[i] = block.GetData()[i];
        return bytes;
    }
    // Otherwise every address up to the max address is first set to zero, then the image's bytes
    // are laid over it, so the gaps read as zeros.
    for (int64_t address = 0; address <= image.GetMaxAddress(); ++address)
        bytes[address] = 0;
    for (const auto& [address, value] : ImageBytes(image))
        bytes[address] = value;
    return bytes;
}
} // namespace

TEST(HexRoundTrip, RandomSparseImagesKeepEveryByte)
{
    ScratchDirectory dir;
    std::mt19937 random(4711);
    const std::string path = dir.File("round");
    for (int round = 0; round < 24; ++round)
    {
        // Text formats: blocks anywhere below 4 GiB, some overlapping or
        // touching; binary: below 1 MiB, written as one flat image.
        const bool binary = round % 3 == 2;
        const uint64_t limit = binary ? 0x20000 : 0x100000000;
        CHexfile image;
        const int blocks = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < blocks; ++i)
        {
            const uint32_t length = 1 + random() % 600;
            // About a quarter of later blocks start at the previous block's end + 1, so they touch
            // it, or at its end, so they overlap it by one byte. The rest start anywhere in [0,
            // limit - length].
            const uint64_t start = i > 0 && random() % 4 == 0 ? image.GetBlocks().back()->GetEnd() + 1 - random() % 2
                                                              : random() % (limit - length + 1);
            // A touching start can push a block past the limit; such a block is dropped.
            if (start + length > limit)
                continue;
            const std::vector<uint8_t> bytes = RandomBytes(random, length);
            image.AddBlock(static_cast<int64_t>(start), bytes.data(), length);
        }
        for (int format : binary ? std::vector<int>{CHexfile::formatBinary}
                                 : std::vector<int>{CHexfile::formatIntel, CHexfile::formatSRecord})
        {
            ASSERT_EQ(image.Save(path.c_str(), format), CHexfile::resultOk) << image.GetErrorText();
            CHexfile loaded;
            ASSERT_EQ(loaded.Load(path.c_str(), format), CHexfile::resultOk) << loaded.GetErrorText();
            // A binary file stores gaps as zero bytes, so it is compared with FlatBytes rather
            // than the sparse image.
            ASSERT_EQ(ImageBytes(loaded), binary ? FlatBytes(image) : ImageBytes(image))
                << "round " << round << " format " << format;
            // Blocks read from text never touch and come in ascending order.
            for (size_t b = 1; !binary && b < loaded.GetBlocks().size(); ++b)
                ASSERT_GT(loaded.GetBlocks()[b]->GetStart(), loaded.GetBlocks()[b - 1]->GetEnd() + 1);
        }
    }
}
