/*
 * Checks COrvFile, a file object over a descriptor that keeps the last system error for
 * GetLastError. The tests cover calls on an unopened file, reading, writing, seeking and resizing,
 * refused counts, how creation and truncation flags treat missing and existing files, sharing
 * between openers, close-on-exec, wrapped descriptors, the stored path, and static rename and
 * remove. Each test works in its own scratch directory.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "COrvFile.h"
#include "ScratchDirectory.h"

namespace
{
class COrvFileTest : public ::testing::Test
{
protected:
    std::string Path(const char* name) const { return m_oScratch.File(name); }
    // Writes the content and returns the path, giving a test a file to open.
    std::string Existing(const char* name, const std::string& content) const { return WriteFile(Path(name), content); }

    ScratchDirectory m_oScratch;
};

TEST_F(COrvFileTest, OperationsWithoutAnOpenFileFailWithBadDescriptor)
{
    COrvFile file;
    char buffer[4];
    // Without an open file, calls return their failure value and leave EBADF; Close alone counts
    // as success.
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_EQ(file.GetLastError(), EBADF);

    COrvFile other;
    EXPECT_EQ(other.Seek(10, COrvFile::begin), 0);
    EXPECT_EQ(other.GetLastError(), EBADF);
    EXPECT_FALSE(other.Write("x", 1));
    EXPECT_FALSE(other.Flush());
    EXPECT_EQ(other.GetLength(), 0);
    EXPECT_FALSE(other.SetLength(0));
    EXPECT_TRUE(other.Close());
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(COrvFileTest, ReadWriteAndSeekMoveTheBytesAndThePosition)
{
    COrvFile file(Path("f.bin").c_str(), COrvFile::modeReadWrite | COrvFile::modeCreate);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_EQ(file.Seek(2, COrvFile::begin), 2);
    EXPECT_EQ(file.Seek(3, COrvFile::current), 5);
    EXPECT_EQ(file.GetLength(), 10);
    EXPECT_EQ(file.GetPosition(), 5) << "GetLength moved the position";
    // From the end of the 10 bytes, -4 lands on 6.
    EXPECT_EQ(file.Seek(-4, COrvFile::end), 6);
    EXPECT_EQ(file.Seek(1, 77), 1) << "an unknown origin counts from the start";
    // A position before the start is refused with -1 and EINVAL.
    EXPECT_EQ(file.Seek(-1, COrvFile::begin), -1);
    EXPECT_EQ(file.GetLastError(), EINVAL);

    char buffer[16] = {};
    EXPECT_EQ(file.SeekToBegin(), 0);
    EXPECT_EQ(file.Read(buffer, 16), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(file.SeekToEnd(), 10);
    EXPECT_EQ(file.Read(buffer, 16), 0);

    // Cutting the file to 4 bytes moves the position, which stood at 10, to 4.
    EXPECT_TRUE(file.SetLength(4));
    EXPECT_EQ(file.GetLength(), 4);
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(Path("f.bin")), "0123");
}

TEST_F(COrvFileTest, EmptyOrNegativeCountsAreRefused)
{
    COrvFile file(Existing("f.bin", "abc").c_str(), COrvFile::modeReadWrite);
    ASSERT_TRUE(file.IsOpen());
    char buffer[4];
    // Zero or negative counts and null buffers are refused, and the position stays at 0.
    EXPECT_FALSE(file.Write(buffer, 0));
    EXPECT_FALSE(file.Write(buffer, -1));
    EXPECT_FALSE(file.Write(nullptr, 1));
    EXPECT_EQ(file.Read(buffer, 0), 0);
    EXPECT_EQ(file.Read(buffer, -5), 0);
    EXPECT_EQ(file.Read(nullptr, 3), 0);
    EXPECT_EQ(file.GetPosition(), 0);
}

TEST_F(COrvFileTest, AFailedWriteReportsFailureWithTheSystemError)
{
    // /dev/full opens, but every write to it fails with ENOSPC, which GetLastError then reports.
    COrvFile full("/dev/full", COrvFile::modeWrite | COrvFile::shareDenyNone);
    ASSERT_TRUE(full.IsOpen());
    EXPECT_FALSE(full.Write("x", 1));
    EXPECT_EQ(full.GetLastError(), ENOSPC);
}

TEST_F(COrvFileTest, CreationFlagsDecideWhetherTheFileMustExistOrIsEmptied)
{
    COrvFile file;
    EXPECT_FALSE(file.Open(Path("missing").c_str(), COrvFile::modeRead));
    EXPECT_EQ(file.GetLastError(), ENOENT);
    // Without modeCreate, opening a missing file for writing fails.
    EXPECT_FALSE(file.Open(Path("missing").c_str(), COrvFile::modeWrite | COrvFile::modeNoTruncate));
    EXPECT_FALSE(file.IsOpen());

    const std::string path = Existing("f.bin", "content");
    // modeCreate with modeNoTruncate keeps the 7 existing bytes.
    ASSERT_TRUE(file.Open(path.c_str(), COrvFile::modeWrite | COrvFile::modeCreate | COrvFile::modeNoTruncate));
    EXPECT_EQ(file.GetLength(), 7);
    // Open succeeds on an object that is already open; with these flags the file comes back empty.
    ASSERT_TRUE(file.Open(path.c_str(), 0x9001)); // write, exclusive, create-always, raw
    EXPECT_EQ(file.GetLength(), 0);
    file.Close();

    ASSERT_TRUE(
        file.Open(Path("new.bin").c_str(), COrvFile::modeWrite | COrvFile::modeCreate | COrvFile::modeNoTruncate));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(ReadFile(Path("new.bin")).empty());

    EXPECT_FALSE(file.Open(path.c_str(), 0x0003)) << "invalid access";
    EXPECT_EQ(file.GetLastError(), EINVAL);
    // A directory is refused with EISDIR.
    EXPECT_FALSE(file.Open(m_oScratch.Path().c_str(), COrvFile::modeRead));
    EXPECT_EQ(file.GetLastError(), EISDIR);
}

TEST_F(COrvFileTest, ExclusiveSharingKeepsOtherOpenersOut)
{
    const std::string path = Existing("f.bin", "content");
    COrvFile holder(path.c_str(), COrvFile::modeRead | COrvFile::shareExclusive);
    ASSERT_TRUE(holder.IsOpen());

    COrvFile other;
    // Even a share-deny-none reader is kept out while the exclusive holder is open.
    EXPECT_FALSE(other.Open(path.c_str(), COrvFile::modeRead | COrvFile::shareDenyNone));
    EXPECT_FALSE(other.Open(path.c_str(), COrvFile::modeWrite | COrvFile::modeCreate));
    EXPECT_EQ(ReadFile(path), "content") << "a refused opener emptied the file";
    holder.Close();
    // Once the holder closes, the same object can open the file.
    EXPECT_TRUE(other.Open(path.c_str(), COrvFile::modeRead));
}

TEST_F(COrvFileTest, SharedModesLetSeveralOpenersIn)
{
    const std::string path = Existing("f.bin", "content");
    COrvFile reader1(path.c_str(), COrvFile::modeRead | COrvFile::shareDenyWrite);
    COrvFile reader2(path.c_str(), COrvFile::modeRead | COrvFile::shareDenyWrite);
    COrvFile writer(path.c_str(), COrvFile::modeWrite | COrvFile::shareDenyNone);
    EXPECT_TRUE(reader1.IsOpen());
    EXPECT_TRUE(reader2.IsOpen());
    EXPECT_TRUE(writer.IsOpen());
    COrvFile exclusive;
    // Deny-write readers and a deny-none writer coexist, but together they keep an exclusive
    // opener out.
    EXPECT_FALSE(exclusive.Open(path.c_str(), COrvFile::modeRead | COrvFile::shareExclusive));
}

TEST_F(COrvFileTest, NoInheritFlagSetsCloseOnExec)
{
    const std::string path = Existing("f.bin", "x");
    COrvFile inherited(path.c_str(), COrvFile::modeRead | COrvFile::shareDenyNone);
    COrvFile private_(path.c_str(), COrvFile::modeRead | COrvFile::shareDenyNone | COrvFile::modeNoInherit);
    EXPECT_EQ(fcntl(inherited.GetHandle(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(private_.GetHandle(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(COrvFileTest, AWrappedDescriptorStaysOpenAfterTheObject)
{
    const int fd = open(Existing("f.bin", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // Wrapping a descriptor does not hand it to the destructor; only an explicit Close ends
        // it, as the fcntl checks show.
        COrvFile file(fd);
        char c;
        EXPECT_EQ(file.Read(&c, 1), 1);
    }
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    COrvFile closer(fd);
    EXPECT_TRUE(closer.Close());
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST_F(COrvFileTest, OnlySetFilePathStoresAPath)
{
    COrvFile file;
    ASSERT_TRUE(file.Open(Existing("f.bin", "x").c_str(), COrvFile::modeRead));
    // Open stores no path; only SetFilePath does, and Close clears it again.
    EXPECT_EQ(file.GetFilePath(), "");
    file.SetFilePath("/data/images/flash.hex");
    EXPECT_EQ(file.GetFilePath(), "/data/images/flash.hex");
    EXPECT_EQ(file.GetFileName(), "flash.hex");
    // The name is the part after the last '/', the directory everything up to and including it.
    EXPECT_EQ(file.GetFileDir(), "/data/images/");
    file.Close();
    EXPECT_EQ(file.GetFilePath(), "");
}

TEST_F(COrvFileTest, RenameAndRemove)
{
    const std::string from = Existing("a.bin", "x");
    const std::string to = Path("b.bin");
    EXPECT_TRUE(COrvFile::Rename(from.c_str(), to.c_str()));
    // Once the source is gone, renaming and removing again both report failure.
    EXPECT_FALSE(COrvFile::Rename(from.c_str(), to.c_str()));
    EXPECT_EQ(ReadFile(to), "x");
    EXPECT_TRUE(COrvFile::Remove(to.c_str()));
    EXPECT_FALSE(COrvFile::Remove(to.c_str()));
}
} // namespace
