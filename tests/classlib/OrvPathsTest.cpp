#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COrvFileStatus.h"
#include "COrvProcessInfo.h"
#include "OrvPaths.h"
#include "ChildProcess.h"
#include "ScratchDirectory.h"
#include "TestDeadline.h"

namespace
{
struct SplitCase
{
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

TEST(OrvPathsTest, SplitPathSeparatesDriveDirectoryNameAndExtension)
{
    const SplitCase cases[] = {
        {"/dir/sub/file.ext", "", "/dir/sub/", "file", ".ext"},
        {"file.txt", "", "", "file", ".txt"},
        {"//server/share/x.hex", "//server/", "share/", "x", ".hex"},
        {"//server", "//server", "", "", ""},
        {"/file", "", "/", "file", ""},
        {"dir/", "", "dir/", "", ""},
        {"a.b.c", "", "", "a.b", ".c"},
        {"/home/u/.profile", "", "/home/u/", ".profile", ""},
        {"dir.d/file", "", "dir.d/", "file", ""},
        {"", "", "", "", ""},
    };
    for (const SplitCase& c : cases)
    {
        std::string drive = "?", dir = "?", name = "?", ext = "?";
        SplitPath(c.path, &drive, &dir, &name, &ext);
        EXPECT_EQ(drive, c.drive) << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(GetDirectoryPart(c.path), std::string(c.drive) + c.dir) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), std::string(c.name) + c.ext) << c.path;
    }
    std::string name;
    SplitPath("/a/b.c", nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name, "b");
    SplitPath(nullptr, nullptr, nullptr, &name, nullptr);
    EXPECT_EQ(name, "");
}

TEST(OrvPathsTest, StripTrailingSeparatorRemovesOneSeparator)
{
    EXPECT_EQ(StripTrailingSeparator("a/b/"), "a/b");
    EXPECT_EQ(StripTrailingSeparator("a//"), "a/");
    EXPECT_EQ(StripTrailingSeparator("a"), "a");
    EXPECT_EQ(StripTrailingSeparator(""), "");
}

struct JoinCase
{
    const char* relative;
    const char* base;
    const char* expected;
};

TEST(OrvPathsTest, MakeAbsolutePathResolvesLeadingDotPartsAgainstTheBase)
{
    const JoinCase cases[] = {
        {"x.ini", "/dir/sub/", "/dir/sub/x.ini"},
        {"../x.ini", "/dir/sub/", "/dir/x.ini"},
        {"./a/b.ini", "/x", "/x/a/b.ini"},
        {"../../y", "/d1/d2/d3/", "/d1/y"},
        {".hidden", "/x/", "/x/.hidden"},
        {"x.ini", "/", "/x.ini"},
        {"../../../y", "/d1/", "/y"},
        {".//./x", "/b", "/b/x"},
        {"..", "/b/", "/b/.."},
        {"x", "rel/dir", "rel/dir/x"},
        {"x.ini", "//server/share/", "//server/share/x.ini"},
        // An absolute path stays what it is.
        {"/abs/x.ini", "/base/", "/abs/x.ini"},
        // Without a base the path stays relative, never moved to the root.
        {"x.ini", "", "x.ini"},
        {"../x.ini", nullptr, "../x.ini"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(MakeAbsolutePath(c.relative, c.base), c.expected)
            << c.relative << " on " << (c.base ? c.base : "null");
}

TEST(OrvPathsTest, ProgramAndWorkingDirectoriesEndInASeparator)
{
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramDirectory(), exe.parent_path().string() + "/");
    EXPECT_EQ(GetBaseDirectory(2), GetProgramDirectory());

    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string expected = std::string(cwd) == "/" ? "/" : std::string(cwd) + "/";
    EXPECT_EQ(GetWorkingDirectory(), expected);
    EXPECT_EQ(GetBaseDirectory(1), expected);
    EXPECT_EQ(GetBaseDirectory(0), expected);
}

TEST(OrvPathsTest, WorkingDirectoryLongerThanPathMaxIsNotTruncated)
{
    ScratchDirectory scratch;
    const int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
    const std::string part(200, 'd');
    std::string expected = scratch.Path();
    const int depth = PATH_MAX / 200 + 2;
    for (int i = 0; i < depth; ++i)
    {
        ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
        expected += part + "/";
    }
    const std::string working = GetWorkingDirectory();
    for (int i = 0; i < depth; ++i)
    {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(part.c_str()), 0);
    }
    ASSERT_EQ(fchdir(saved), 0);
    close(saved);
    EXPECT_GT(working.size(), static_cast<size_t>(PATH_MAX));
    EXPECT_EQ(working, expected);
}

void SetTimes(const std::string& path, time_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(OrvPathsTest, GetFileStatusReportsSizeTimesAndAttributes)
{
    ScratchDirectory scratch;
    const std::string file = scratch.File("data.bin");
    WriteFile(file, "12345");
    SetTimes(file, 1236262029, 123000000); // 2009-03-05 14:07:09.123 UTC
    EXPECT_TRUE(FileExists(file.c_str()));

    COrvFileStatus status;
    ASSERT_TRUE(GetFileStatus(file.c_str(), status));
    EXPECT_EQ(status.m_uSize, 5u);
    EXPECT_EQ(status.m_uAttributes, 0);
    EXPECT_TRUE(status.m_sText.empty());
    for (const COrvTime* time : {&status.m_oLastWritten, &status.m_oLastAccessed})
    {
        EXPECT_TRUE(time->IsValid());
        EXPECT_EQ(time->GetYear(), 2009);
        EXPECT_EQ(time->GetMonth(), 3);
        EXPECT_EQ(time->GetDay(), 5);
        EXPECT_EQ(time->GetHour(), 14);
        EXPECT_EQ(time->GetMinute(), 7);
        EXPECT_EQ(time->GetSecond(), 9);
        EXPECT_EQ(time->GetMillisecond(), 123);
    }
    EXPECT_TRUE(status.m_oCreated.IsValid());

    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    ASSERT_TRUE(GetFileStatus(file.c_str(), status));
    EXPECT_EQ(status.m_uAttributes, COrvFileStatus::attrReadOnly);

    ASSERT_EQ(mkdir(scratch.File(".hidden").c_str(), 0700), 0);
    ASSERT_TRUE(GetFileStatus(scratch.File(".hidden").c_str(), status));
    EXPECT_EQ(status.m_uAttributes, COrvFileStatus::attrDirectory | COrvFileStatus::attrHidden);
}

TEST(OrvPathsTest, GetFileStatusOfAMissingPathLeavesTheRecord)
{
    ScratchDirectory scratch;
    COrvFileStatus status;
    status.m_uSize = 77;
    status.m_uAttributes = 0x20;
    EXPECT_FALSE(GetFileStatus(scratch.File("missing").c_str(), status));
    EXPECT_FALSE(GetFileStatus(nullptr, status));
    EXPECT_EQ(status.m_uSize, 77u);
    EXPECT_EQ(status.m_uAttributes, 0x20);
    EXPECT_FALSE(status.m_oLastWritten.IsValid());
    EXPECT_FALSE(FileExists(scratch.File("missing").c_str()));
}

TEST(OrvPathsTest, GetFileStatusReportsTheFirstWildcardMatch)
{
    ScratchDirectory scratch;
    WriteFile(scratch.File("b.txt"), "bb");
    WriteFile(scratch.File("a.txt"), "a");
    WriteFile(scratch.File("c.dat"), "cccc");
    COrvFileStatus status;
    ASSERT_TRUE(GetFileStatus(scratch.File("*.txt").c_str(), status));
    EXPECT_EQ(status.m_uSize, 1u);
    EXPECT_FALSE(GetFileStatus(scratch.File("*.hex").c_str(), status));
}

TEST(OrvPathsTest, ReplaceFileContentsKeepsModeAndLeavesNoTemporaryFile)
{
    ScratchDirectory scratch;
    const std::string file = scratch.File("x.ini");
    WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink("x.ini", scratch.File("link.ini").c_str()), 0);

    int error = 0;
    ASSERT_TRUE(ReplaceFileContents(scratch.File("link.ini"), "new", error));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("link.ini")));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const auto entries = [&] { return std::distance(std::filesystem::directory_iterator(scratch.Path()), {}); };
    EXPECT_EQ(entries(), 2);

    // Content made piece by piece replaces the file as a whole or not at all: a source
    // that fails or throws half way leaves the file and no temporary file beside it.
    const auto failing = [](const ContentSink& put)
    {
        const int rc = put("newer");
        return rc != 0 ? rc : ENOSPC;
    };
    EXPECT_FALSE(ReplaceFileContents(scratch.File("link.ini"), failing, error));
    EXPECT_EQ(error, ENOSPC);
    const auto throwing = [](const ContentSink& put) -> int
    {
        put("newer");
        throw std::bad_alloc();
    };
    EXPECT_THROW(ReplaceFileContents(scratch.File("link.ini"), throwing, error), std::bad_alloc);
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(entries(), 2);

    const auto pieces = [](const ContentSink& put)
    {
        for (const char* piece : {"ne", "", "west"})
        {
            if (const int rc = put(piece); rc != 0)
                return rc;
        }
        return 0;
    };
    ASSERT_TRUE(ReplaceFileContents(scratch.File("link.ini"), pieces, error)) << error;
    EXPECT_EQ(ReadFile(file), "newest");
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("link.ini")));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 2);
}

// Saved over by root, a file of another user keeps its owner, group and mode, and so
// does the target of a symbolic link to it.
TEST(OrvPathsTest, ReplaceFileContentsKeepsTheOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ScratchDirectory scratch;
    const std::string file = scratch.File("theirs.hex");
    WriteFile(file, "old");
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(symlink("theirs.hex", scratch.File("link.hex").c_str()), 0);
    for (const std::string& path : {file, scratch.File("link.hex")})
    {
        int error = 0;
        ASSERT_TRUE(ReplaceFileContents(path, "new " + path, error)) << error;
        EXPECT_EQ(ReadFile(file), "new " + path);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << path;
        EXPECT_EQ(st.st_gid, 65534u) << path;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.File("link.hex")));
}

// A name as long as the folder takes: the temporary file beside it must still fit.
TEST(OrvPathsTest, ReplaceFileContentsWritesTheLongestNameTheFolderTakes)
{
    ScratchDirectory scratch;
    const long longest = pathconf(scratch.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 8);
    const std::string file = scratch.File(std::string(static_cast<size_t>(longest) - 4, 'n') + ".hex");
    int error = 0;
    EXPECT_TRUE(ReplaceFileContents(file, "new", error)) << "error " << error;
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_TRUE(ReplaceFileContents(file, "newer", error)) << "error " << error;
    EXPECT_EQ(ReadFile(file), "newer");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
}

TEST(OrvPathsTest, ReplaceFileContentsFailsWithoutTouchingTheTarget)
{
    ScratchDirectory scratch;
    int error = 0;
    EXPECT_FALSE(ReplaceFileContents(scratch.File("missing/x.ini"), "data", error));
    EXPECT_EQ(error, ENOENT);

    // A directory cannot be replaced by a file: the rename fails after the
    // temporary file was written, and that file is removed again.
    ASSERT_EQ(mkdir(scratch.File("dir").c_str(), 0700), 0);
    WriteFile(scratch.File("dir/keep"), "k");
    EXPECT_FALSE(ReplaceFileContents(scratch.File("dir"), "data", error));
    EXPECT_NE(error, 0);
    EXPECT_EQ(ReadFile(scratch.File("dir/keep")), "k");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
}

// A file the user may not write stays as it was, although its folder would take a new one.
TEST(OrvPathsTest, ReplaceFileContentsLeavesAFileThatMayNotBeWritten)
{
    ScratchDirectory scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
    const std::string file = scratch.File("ro.hex");
    WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const ForkedResult run = RunAsOrdinaryUser(
        [&]
        {
            int error = 0;
            return !ReplaceFileContents(file, "new", error) && error == EACCES ? 0 : 1;
        });
    EXPECT_EQ(run.status, 0) << "refused with EACCES";
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
}

// Only a name that leads nowhere is missing: a file that is there and cannot be read says
// why, so that its reader does not take it for none.
TEST(OrvPathsTest, ReadOwnFileTellsAFileThatCannotBeReadFromAMissingOne)
{
    ScratchDirectory scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    const std::string loop = scratch.File("loop");
    std::filesystem::create_symlink(loop, loop);
    const std::string writeOnly = scratch.Write("write-only", "mine");
    ASSERT_EQ(chmod(writeOnly.c_str(), 0200), 0);
    // Root reads a file of mode 0200 all the same: an ordinary user who owns it may not.
    ::chown(writeOnly.c_str(), kOrdinaryUser, kOrdinaryUser);
    const struct
    {
        std::string path;
        OwnFileRead result;
        const char* problem;
    } cases[] = {
        {scratch.File("none"), OwnFileRead::missing, ""},
        {scratch.File("none/below"), OwnFileRead::missing, ""},
        {scratch.Write("file", "x") + "/below", OwnFileRead::missing, ""},
        {loop, OwnFileRead::unreadable, "Too many levels of symbolic links"},
        {writeOnly, OwnFileRead::unreadable, "Permission denied"},
    };
    for (const auto& c : cases)
    {
        const ForkedResult run = RunAsOrdinaryUser(
            [&]
            {
                std::string content = "stale";
                std::string problem;
                const OwnFileRead result = ReadOwnFile(c.path, kMaxOwnFileBytes, content, problem);
                return result == c.result && problem == c.problem && content.empty() ? 0 : 1;
            });
        EXPECT_EQ(run.status, 0) << c.path;
    }
}

// A folder that takes no new file: a file the user may write is written in place,
// shorter or longer than before.
TEST(OrvPathsTest, ReplaceFileContentsWritesInPlaceInAReadOnlyFolder)
{
    ScratchDirectory scratch;
    const std::string file = scratch.File("Ferrowrite.ini");
    WriteFile(file, "the previous, longer content");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0555), 0);
    for (const std::string& content : {std::string("new"), std::string(100000, 'x')})
    {
        const ForkedResult run = RunAsOrdinaryUser(
            [&]
            {
                int error = 0;
                return ReplaceFileContents(file, content, error) ? 0 : 1;
            });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(file), content);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
}

// Beyond the file-size limit, where the program ignores SIGXFSZ, a save fails with EFBIG
// and leaves the file as it was, whether it makes it, replaces it or writes it in place
// (in a folder that takes no new file, or another user's file in a sticky folder); below
// the limit each is written.
TEST(OrvPathsTest, ReplaceFileContentsBeyondTheFileSizeLimitLeavesTheFile)
{
    ScratchDirectory scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    const bool root = geteuid() == 0;
    const struct
    {
        const char* folder;
        mode_t mode;
        bool existing;
        uid_t owner;
    } cases[] = {
        {"new", 0777, false, kOrdinaryUser},
        {"replaced", 0777, true, kOrdinaryUser},
        {"read-only", 0555, true, kOrdinaryUser},
        {"sticky", 01777, true, kOrdinaryUser - 1},
    };
    for (const auto& c : cases)
    {
        if (c.owner != kOrdinaryUser && !root)
            continue;
        const std::string folder = scratch.File(c.folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string file = folder + "/image.hex";
        if (c.existing)
        {
            WriteFile(file, "old");
            ASSERT_EQ(chmod(file.c_str(), 0666), 0);
            if (root)
            {
                ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
            }
        }
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        const ForkedResult run = RunAsOrdinaryUser(
            [&]
            {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{4096, 4096};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 2;
                int error = 0;
                if (ReplaceFileContents(file, std::string(8192, 'x'), error) || error != EFBIG)
                    return 3;
                if (c.existing ? ReadFile(file) != "old" : access(file.c_str(), F_OK) == 0)
                    return 4;
                return ReplaceFileContents(file, std::string(3000, 'y'), error) ? 0 : 5;
            });
        EXPECT_EQ(run.status, 0) << c.folder;
        EXPECT_EQ(ReadFile(file), std::string(3000, 'y')) << c.folder;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.folder;
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    }
}

// A path that names a descriptor of this process leads into it, through links too; one
// the process was not given open for writing leads nowhere.
TEST(OrvPathsTest, FindSaveTargetNamesTheDescriptorsTheProcessWasGiven)
{
    ScratchDirectory scratch;
    // Without close-on-exec, as a shell hands a descriptor over.
    int given[2];
    ASSERT_EQ(pipe(given), 0);
    int own[2];
    ASSERT_EQ(pipe2(own, O_CLOEXEC), 0);
    const std::string number = std::to_string(given[1]);
    ASSERT_EQ(symlink(("/dev/fd/" + number).c_str(), scratch.File("to-fd").c_str()), 0);
    ASSERT_EQ(symlink("to-fd", scratch.File("to-link").c_str()), 0);
    const struct
    {
        std::string path;
        int descriptor;
        int error;
    } cases[] = {
        {"/dev/fd/" + number, given[1], 0},
        {"/proc/self/fd/" + number, given[1], 0},
        {"/proc/" + std::to_string(getpid()) + "/fd/" + number, given[1], 0},
        {"/proc/thread-self/fd/" + number, given[1], 0},
        {scratch.File("to-link"), given[1], 0},
        {"/dev/fd/" + std::to_string(given[0]), -1, EBADF},
        {"/dev/fd/" + std::to_string(own[1]), -1, EBADF},
        {"/dev/fd/1000000", -1, EBADF},
    };
    for (const auto& c : cases)
    {
        const SaveTarget target = FindSaveTarget(c.path);
        EXPECT_EQ(target.descriptor, c.descriptor) << c.path;
        EXPECT_EQ(target.error, c.error) << c.path;
        EXPECT_EQ(target.path, "") << c.path;
    }
    for (const int descriptor : {given[0], given[1], own[0], own[1]})
        close(descriptor);
}

// Saved into a descriptor, the content goes where the descriptor stands: a file opened
// for appending keeps what it held, and no file is renamed over it.
TEST(OrvPathsTest, ReplaceFileContentsWritesIntoADescriptorAsItStands)
{
    ScratchDirectory scratch;
    for (const int mode : {O_APPEND, 0})
    {
        const std::string file = WriteFile(scratch.File("out.txt"), "earlier\n");
        const int descriptor = open(file.c_str(), O_WRONLY | mode);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(lseek(descriptor, 0, SEEK_END), 8);
        int error = 0;
        EXPECT_TRUE(ReplaceFileContents("/dev/fd/" + std::to_string(descriptor), "image\n", error)) << error;
        close(descriptor);
        EXPECT_EQ(ReadFile(file), "earlier\nimage\n") << mode;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
    }
}

// A descriptor that a shell hands over blocks its writer when the pipe is full: the
// write goes on in pieces the pipe takes, so that a cancel request is still heard.
TEST(OrvPathsTest, WriteIntoABlockingFullPipeHearsTheCancelRequest)
{
    const ForkedResult run = RunForked(
        [&]
        {
            alarm(Scaled(20));
            int ends[2];
            if (pipe(ends) != 0)
                return 2;
            std::atomic<bool> cancel{false};
            std::thread canceller(
                [&]
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    cancel = true;
                });
            const int result = WriteIntoDescriptor(ends[1], std::string(1 << 20, 'x'), &cancel);
            canceller.join();
            return result == ECANCELED ? 0 : 1;
        });
    EXPECT_EQ(run.status, 0) << "ECANCELED, not blocked until the alarm (" << 128 + SIGALRM << ")";
}

// A link stays a link. One that leads nowhere yet gets its target made, as a shell's
// redirection makes it, relative to the link's own folder; one that can lead to no
// file is refused and stays as it is.
TEST(OrvPathsTest, ReplaceFileContentsMakesTheTargetOfALinkThatLeadsNowhereYet)
{
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir(scratch.File("sub").c_str(), 0700), 0);
    const struct
    {
        const char* link;
        const char* text;
        const char* made; // the file the save makes; null when it is refused
        int error;
    } cases[] = {
        {"sub/up", "../made.hex", "made.hex", 0},   {"chain", "sub/up", "made.hex", 0},
        {"absolute", "", "absolute-target.hex", 0}, {"in-missing-folder", "missing/x.hex", nullptr, ENOENT},
        {"loop", "loop", nullptr, ELOOP},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(scratch.File("made.hex"));
        const std::string text = *c.text ? c.text : scratch.File("absolute-target.hex");
        ASSERT_EQ(symlink(text.c_str(), scratch.File(c.link).c_str()), 0) << c.link;
        int error = 0;
        EXPECT_EQ(ReplaceFileContents(scratch.File(c.link), std::string("image of ") + c.link, error),
                  c.made != nullptr)
            << c.link;
        EXPECT_EQ(error, c.error) << c.link;
        EXPECT_TRUE(std::filesystem::is_symlink(scratch.File(c.link))) << c.link;
        if (c.made)
        {
            EXPECT_EQ(ReadFile(scratch.File(c.made)), std::string("image of ") + c.link);
        }
    }
    int error = 0;
    EXPECT_FALSE(ReplaceFileContents("", "image", error));
    EXPECT_EQ(error, ENOENT);
}

// No other user can plant a link in a shared sticky folder that leads a save onto the
// user's own file: the system's own rule for following links there holds.
TEST(OrvPathsTest, ReplaceFileContentsFollowsNoLinkAnotherUserPlantedInASharedFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may plant a link of another user";
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir(scratch.File("shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod(scratch.File("shared").c_str(), 01777), 0);
    const std::string mine = WriteFile(scratch.File("mine.txt"), "mine");
    const std::string planted = scratch.File("shared/out.hex");
    ASSERT_EQ(symlink(mine.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    int error = 0;
    EXPECT_FALSE(ReplaceFileContents(planted, "image", error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadFile(mine), "mine");

    // The folder's owner may keep links there.
    ASSERT_EQ(chown(scratch.File("shared").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    EXPECT_TRUE(ReplaceFileContents(planted, "image", error)) << error;
    EXPECT_EQ(ReadFile(mine), "image");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST(OrvPathsTest, SpawnProcessReturnsTheExitStatus)
{
    char sh[] = "sh", dashC[] = "-c", exit3[] = "exit 3", kill[] = "kill -TERM $$";
    char* exitArgv[] = {sh, dashC, exit3, nullptr};
    char* killArgv[] = {sh, dashC, kill, nullptr};
    EXPECT_EQ(SpawnProcess("true", nullptr), 0);
    EXPECT_EQ(SpawnProcess("sh", exitArgv), 3);
    EXPECT_EQ(SpawnProcess("sh", killArgv), 128 + SIGTERM);
    EXPECT_EQ(SpawnProcess("ferro-no-such-program", nullptr), -1);
    EXPECT_EQ(SpawnProcess(nullptr, nullptr), -1);
}

TEST(OrvPathsTest, ProcessInfoNamesThisProcessAndThread)
{
    const COrvProcessInfo info;
    EXPECT_EQ(info.m_iProcessId, getpid());
    EXPECT_EQ(info.m_iThreadId, gettid());
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_NE(info.m_sCommandLine.find(program), std::string::npos) << info.m_sCommandLine;
}
} // namespace
