/*
 * Checks how CHexfile writes its blocks as Intel hex, S-records and flat binary, how a failed save
 * is reported, and what GetInfo describes. Most saves go through the Saved helper, which writes
 * into a scratch directory and reads the bytes back for an exact string comparison. Failure tests
 * check the result code, the error text, the stored file name, and that an earlier file on disk
 * keeps its contents.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "CBinaryWriter.h"
#include "HexTestSupport.h"

namespace
{
class HexWrite : public ::testing::Test
{
protected:
    // Copies the blocks into a fresh image before saving, because Save records the path on the
    // image it is called on and the source is const.
    std::string Saved(const CHexfile& source, int format)
    {
        CHexfile image;
        for (const auto& block : source.GetBlocks())
            image.AddBlock(block->GetStart(), block->GetData(), block->GetLength());
        const std::string path = m_oDir.File("out");
        EXPECT_EQ(image.Save(path.c_str(), format), CHexfile::resultOk) << image.GetErrorText();
        return ReadFile(path);
    }

    ScratchDirectory m_oDir;
};

const std::vector<uint8_t> Three = Bytes({1, 2, 3});
} // namespace

TEST_F(HexWrite, IntelRecordsAndExtendedLinearAddresses)
{
    CHexfile low;
    low.AddBlock(0x0100, Three.data(), 3);
    // A data record's checksum is the two's complement of its byte sum: 03+01+00+00+01+02+03 is
    // 0x0A, giving F6. No address record is written while all addresses fit in 16 bits.
    EXPECT_EQ(Saved(low, CHexfile::formatIntel), ":03010000010203F6\n:00000001FF\n");

    CHexfile high;
    high.AddBlock(0x10100, Three.data(), 3);
    high.AddBlock(0x10200, Three.data(), 3);
    high.AddBlock(0x20000, Three.data(), 3);
    // An extended linear address record of type 04 appears only when the upper 16 bits change:
    // 0001 once for both blocks at 0x101xx, then 0002 for 0x20000. Each data record keeps only the
    // low 16 bits.
    EXPECT_EQ(Saved(high, CHexfile::formatIntel), ":020000040001F9\n"
                                                  ":03010000010203F6\n"
                                                  ":03020000010203F5\n"
                                                  ":020000040002F8\n"
                                                  ":03000000010203F7\n"
                                                  ":00000001FF\n");

    CHexfile upper;
    upper.AddBlock(0xABCD0000, Three.data(), 1);
    EXPECT_EQ(Saved(upper, CHexfile::formatIntel).substr(0, 15), ":02000004ABCD82");

    // 20 bytes: 16 and 4, the second record at start + 16, across 64 KiB
    // without a split and without a new address record.
    std::vector<uint8_t> twenty(20, 0xEE);
    CHexfile crossing;
    crossing.AddBlock(0xFFF8, twenty.data(), 20);
    // The first record runs from 0xFFF8 to 0x10007 in one piece. The second starts at 0x10008, so
    // address record 0001 comes before it and its offset is 0008.
    EXPECT_EQ(Saved(crossing, CHexfile::formatIntel), ":10FFF800EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE19\n"
                                                      ":020000040001F9\n"
                                                      ":04000800EEEEEEEE3C\n"
                                                      ":00000001FF\n");
}

TEST_F(HexWrite, SRecordsChooseTheirAddressWidth)
{
    struct Case
    {
        int64_t start;
        const char* record;
    };
    // The record type follows the address width: S1 for 16 bits, S2 for 24 and S3 for 32. The
    // count for S1 is 2+3+1 = 06, and the checksum is the ones' complement of 06+01+00+01+02+03 =
    // 0x0D, which is F2.
    for (const Case& c : {Case{0x0100, "S1060100010203F2\n"}, Case{0x12345, "S20701234501020389\n"},
                          Case{0x1234567, "S3080123456701020321\n"}})
    {
        CHexfile image;
        image.AddBlock(c.start, Three.data(), 3);
        EXPECT_EQ(Saved(image, CHexfile::formatSRecord), c.record);
    }

    CHexfile mixed;
    std::vector<uint8_t> twenty(20, 0x11);
    mixed.AddBlock(0xFFF8, twenty.data(), 20);
    // The width is chosen per record: 0xFFF8 fits S1, while 0x10008 needs S2.
    EXPECT_EQ(Saved(mixed, CHexfile::formatSRecord), "S113FFF811111111111111111111111111111111E5\n"
                                                     "S20801000811111111AA\n");
}

TEST_F(HexWrite, BinaryImages)
{
    CHexfile sparse;
    sparse.AddBlock(0x0002, Bytes({0xB1, 0xB2}).data(), 2);
    sparse.AddBlock(0x0006, Bytes({0xB3}).data(), 1);
    // Gaps between blocks are filled with zero bytes.
    EXPECT_EQ(Saved(sparse, CHexfile::formatBinary), std::string("\0\0\xB1\xB2\0\0\xB3", 7));
    EXPECT_EQ(Saved(sparse, CHexfile::formatUndefined), std::string("\0\0\xB1\xB2\0\0\xB3", 7)) << "format 0 is binary";

    CHexfile overlapping;
    overlapping.AddBlock(0x0000, Bytes({1, 2, 3}).data(), 3);
    overlapping.AddBlock(0x0001, Bytes({9}).data(), 1);
    EXPECT_EQ(Saved(overlapping, CHexfile::formatBinary), std::string("\x01\x09\x03", 3)) << "later blocks win";

    CHexfile single;
    single.AddBlock(0x8000, Three.data(), 3);
    // A lone block at 0x8000 gives only its three bytes, with nothing in front.
    EXPECT_EQ(Saved(single, CHexfile::formatBinary), "\x01\x02\x03");

    EXPECT_EQ(Saved(CHexfile(), CHexfile::formatBinary), "");
}

TEST_F(HexWrite, SaveNamesTheImageAndKeepsItsFormat)
{
    CHexfile image;
    image.AddBlock(0x0100, Three.data(), 3);
    const std::string path = m_oDir.File("saved.hex");
    ASSERT_EQ(image.Save(path.c_str(), CHexfile::formatIntel), CHexfile::resultOk);
    EXPECT_EQ(image.GetFileName(), path);
    // Saving does not set the image's format.
    EXPECT_EQ(image.GetFormat(), CHexfile::formatUndefined);
    // A null path saves again under the stored name.
    EXPECT_EQ(image.Save(nullptr, CHexfile::formatIntel), CHexfile::resultOk);
    EXPECT_EQ(image.GetFileName(), path);
}

TEST_F(HexWrite, SaveThatCannotOpenKeepsTheName)
{
    CHexfile image;
    image.SetFileName("before.hex");
    image.AddBlock(0x0100, Three.data(), 3);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {{m_oDir.File("no/such/dir/x.hex"), "No such file or directory"}, {m_oDir.File(""), "Is a directory"}};
    for (const auto& [path, reason] : cases)
    {
        EXPECT_EQ(image.Save(path.c_str(), CHexfile::formatIntel), CHexfile::resultOpenFailed) << path;
        EXPECT_EQ(image.GetErrorText(), "File <" + path + "> could not be opened: " + reason);
        EXPECT_EQ(image.GetFileName(), "before.hex");
    }
}

TEST_F(HexWrite, FailedWriteLeavesThePreviousFile)
{
    const std::string path = m_oDir.Write("keep.hex", "previous contents\n");
    std::vector<uint8_t> big(1 << 20, 0x5A);
    CHexfile image;
    image.AddBlock(0, big.data(), static_cast<uint32_t>(big.size()));

    // A file size limit makes the write fail as a full disk would.
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 4096;
    // Going past the file size limit raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with EFBIG instead. The limit and the handler are restored before
    // any result is checked.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = image.Save(path.c_str(), CHexfile::formatIntel);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, CHexfile::resultSaveFailed);
    EXPECT_EQ(image.GetErrorText(), "File <" + path + "> could not be saved.\n\nFile too large");
    EXPECT_EQ(ReadFile(path), "previous contents\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_oDir.File("")), {}), 1) << "no temporary file left";
}

TEST_F(HexWrite, AbsurdBinaryImageIsRefused)
{
    const std::string path = m_oDir.Write("keep.bin", "old");
    CHexfile image;
    image.AddBlock(0, Three.data(), 3);
    image.AddBlock(0xFFFFF000, Three.data(), 3);
    // Blocks at 0 and 0xFFFFF000 would need a flat image of almost 4 GiB. Save refuses it with no
    // reason after the line breaks, and the old file keeps its contents.
    EXPECT_EQ(image.Save(path.c_str(), CHexfile::formatBinary), CHexfile::resultSaveFailed);
    EXPECT_EQ(image.GetErrorText(), "File <" + path + "> could not be saved.\n\n");
    EXPECT_EQ(ReadFile(path), "old");

    CHexfile largest;
    largest.AddBlock(0, Three.data(), 3);
    largest.AddBlock(CBinaryWriter::MaxImageSize - 1, Three.data(), 1);
    std::string flat;
    // A last byte at MaxImageSize - 1 gives exactly MaxImageSize bytes, which is still accepted.
    EXPECT_TRUE(CBinaryWriter().Write(largest, flat));
    EXPECT_EQ(flat.size(), static_cast<size_t>(CBinaryWriter::MaxImageSize));
}

TEST(HexInfo, SummaryAndBlockList)
{
    CHexfile image;
    image.SetFileName("/some/dir/image.hex");
    // Block ends are inclusive: 0x10 + 1024 - 1 = 0x40f and 0x1000 + 512 - 1 = 0x11ff. The total
    // is 1024 + 512 = 1536, and only the base name of the path is shown.
    image.AddBlock(0x10, nullptr, 1024);
    image.AddBlock(0x1000, nullptr, 512);
    EXPECT_EQ(image.GetInfo(), "Filename    : image.hex\n"
                               "Fileformat  : undefined\n"
                               "Total size   : 1536 byte\n"
                               "Min. address : 0x00000000\n"
                               "Max. address : 0x000011ff\n"
                               "Memory blocks: 2\n\n"
                               "Block  1: 0x00000010 - 0x0000040f\n"
                               "Block  2: 0x00001000 - 0x000011ff\n");
}

TEST(HexInfo, FormatNames)
{
    ScratchDirectory dir;
    const struct
    {
        const char* content;
        const char* name;
    } cases[] = {{":0100000055AA\n:00000001FF\n", "Intel hex ASCII format"},
                 {"S104000055A6\nS9030000FC\n", "Motorola S-record format"},
                 {"\x01\x02", "undefined"}};
    for (const auto& c : cases)
    {
        CHexfile image;
        const std::string path = dir.Write("f", c.content);
        // Load with an undefined format detects the format from the content, and two plain bytes
        // stay undefined.
        ASSERT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk);
        EXPECT_NE(image.GetInfo().find(std::string("Fileformat  : ") + c.name + "\n"), std::string::npos) << c.name;
    }
}

TEST(HexInfo, BlockListEndsAfterEighteen)
{
    for (int count : {17, 18, 20})
    {
        CHexfile image;
        for (int i = 0; i < count; ++i)
            image.AddBlock(0x100 * i, nullptr, 1);
        const std::string info = image.GetInfo();
        EXPECT_NE(info.find("Memory blocks: " + std::to_string(count) + "\n\n"), std::string::npos);
        EXPECT_EQ(info.find("Block  19"), std::string::npos);
        const bool cut = info.size() >= 4 && info.compare(info.size() - 4, 4, "...\n") == 0;
        // At most 18 blocks are listed, and the dots follow even when exactly 18 exist.
        EXPECT_EQ(cut, count >= 18) << count;
        if (count >= 18)
        {
            EXPECT_NE(info.find("Block  18: 0x00001100 - 0x00001100\n...\n"), std::string::npos);
        }
    }
}

TEST(HexInfo, HexTexts)
{
    EXPECT_EQ(CHexfile::HexString(0x1F, 8), "0x0000001f");
    EXPECT_EQ(CHexfile::HexString(0, 0), "0x0");
    // The width is a minimum count of lower-case digits: a wider value is not cut, and width 0
    // still prints one digit.
    EXPECT_EQ(CHexfile::HexString(0x123456789AULL, 8), "0x123456789a");
}
