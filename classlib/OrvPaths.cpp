#include "OrvPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "COrvFileStatus.h"
#include "COrvDescriptor.h"
#include "OrvStandardError.h"

extern char** environ;

namespace
{
std::string WithTrailingSeparator(std::string path)
{
    if (path.empty() || !IsPathSeparator(path.back()))
        path += '/';
    return path;
}

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

COrvTime UtcTime(const struct statx_timestamp& stamp)
{
    const time_t seconds = static_cast<time_t>(stamp.tv_sec);
    struct tm fields;
    if (!gmtime_r(&seconds, &fields) || fields.tm_year < -1900)
        return COrvTime();
    return COrvTime(static_cast<uint32_t>(fields.tm_mday), static_cast<uint32_t>(fields.tm_mon + 1),
                    static_cast<uint32_t>(fields.tm_year + 1900), static_cast<uint32_t>(fields.tm_hour),
                    static_cast<uint32_t>(fields.tm_min), static_cast<uint32_t>(fields.tm_sec), stamp.tv_nsec / 1000000,
                    0, 0);
}

bool StatPath(const char* path, struct statx& st)
{
    return statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &st) == 0;
}

// The first entry, in name order, that a wildcard pattern matches.
std::string FirstMatch(const char* pattern)
{
    glob_t matches{};
    std::string first;
    if (glob(pattern, 0, nullptr, &matches) == 0 && matches.gl_pathc > 0)
        first = matches.gl_pathv[0];
    globfree(&matches);
    return first;
}

// How long a wait for room in a pipe or device lasts before a cancel request is heard.
constexpr int kWaitSliceMs = 100;

// As many links as the system follows in one path.
constexpr int kMostLinks = 40;

// A number as /proc spells it in a name: decimal digits without a leading zero; -1 for
// any other text.
int ProcNumber(std::string_view text)
{
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0'))
        return -1;
    int number = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// The process whose descriptor folder in /proc folder is: /proc/<id>/fd, or that of one
// of its threads, /proc/<id>/task/<thread>/fd, which shares it. -1 for any other folder.
int DescriptorFolderOwner(const std::string& folder)
{
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!resolved)
        return -1;
    const std::string real(resolved);
    std::free(resolved);
    std::string_view rest(real);
    // The number up to the next '/', taken off rest.
    const auto takeNumber = [&rest]
    {
        const size_t end = std::min(rest.find('/'), rest.size());
        const int number = ProcNumber(rest.substr(0, end));
        rest.remove_prefix(end);
        return number;
    };
    const auto takePrefix = [&rest](std::string_view prefix)
    {
        const bool found = rest.starts_with(prefix);
        if (found)
            rest.remove_prefix(prefix.size());
        return found;
    };
    if (!takePrefix("/proc/"))
        return -1;
    const int owner = takeNumber();
    if (owner < 0 || (takePrefix("/task/") && takeNumber() < 0))
        return -1;
    return rest == "/fd" ? owner : -1;
}

// A descriptor the process was given, open for writing: what a shell hands over survives
// the program's start, while every descriptor the program opens for itself is
// close-on-exec (a display connection, a pipe of its own, a file being read).
bool IsGivenForWriting(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFD);
    const int status = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || status < 0 || (flags & FD_CLOEXEC) || (status & O_PATH))
        return false;
    const int access = status & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

// The kernel's rule for links in shared folders, which a link followed by hand would
// pass by: a link in a sticky folder that all may write is followed only when it
// belongs to the user or to the folder's owner, so that no other user can plant one
// that leads a save onto the user's own files.
bool MayFollow(const struct stat& linkStatus, const std::string& folder)
{
    struct stat folderStatus;
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderStatus) != 0)
        return true;
    const bool shared = (folderStatus.st_mode & S_ISVTX) && (folderStatus.st_mode & S_IWOTH);
    return !shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folderStatus.st_uid;
}

// Whether path leads to what the descriptor link leads to; also where the link cannot be
// followed, so that its text is taken as it stands.
bool NamesTheSameObject(const std::string& path, const std::string& link)
{
    struct stat reached;
    if (::stat(link.c_str(), &reached) != 0)
        return true;
    struct stat named;
    return path.front() == '/' && ::stat(path.c_str(), &named) == 0 && named.st_dev == reached.st_dev &&
           named.st_ino == reached.st_ino;
}

// The text of a link; empty with errno when it cannot be read.
std::string LinkText(const std::string& link, size_t size)
{
    std::vector<char> buffer(size + 1);
    for (;;)
    {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// Writes the size bytes that source hands over into an existing file, a pipe or a device
// as it stands, never emptying it first. A regular file first gets room for all of them,
// so that a full disk or a file-size limit fails before a byte changes, and is cut to
// their length at the end. A pipe without a reader is refused at once, not waited for.
bool WriteInPlace(const std::string& target, uint64_t size, const ContentSource& source, int& error)
{
    COrvDescriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
    {
        error = errno;
        return false;
    }
    struct stat st;
    const bool regular = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
    int rc = 0;
    if (regular && size > 0)
        rc = ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(size));
    uint64_t written = 0;
    if (rc == 0)
        rc = source(
            [&](std::string_view piece)
            {
                written += piece.size();
                return WriteIntoDescriptor(fd.Get(), piece, nullptr);
            });
    if (rc == 0 && regular && ::ftruncate(fd.Get(), static_cast<off_t>(written)) != 0)
        rc = errno;
    if (rc == 0 && regular && ::fsync(fd.Get()) != 0)
        rc = errno;
    if (::close(fd.Release()) != 0 && rc == 0)
        rc = errno;
    error = rc;
    return rc == 0;
}

// Content written in place without a file that holds it is made in full first: room
// for all of it is made before a byte of the file changes.
bool WriteInPlace(const std::string& target, const ContentSource& source, int& error)
{
    std::string content;
    const int rc = source(
        [&](std::string_view piece)
        {
            content.append(piece);
            return 0;
        });
    if (rc != 0)
    {
        error = rc;
        return false;
    }
    return WriteInPlace(
        target, content.size(), [&](const ContentSink& put) { return put(content); }, error);
}

// Copies the finished temporary file into target in place; 0 or the errno of a failure.
int CopyInPlace(const std::string& temporary, const std::string& target)
{
    COrvDescriptor fd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0)
        return errno;
    const auto copy = [&](const ContentSink& put)
    {
        std::vector<char> buffer(1 << 16);
        for (;;)
        {
            const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : 0;
            if (const int rc = put(std::string_view(buffer.data(), static_cast<size_t>(n))); rc != 0)
                return rc;
        }
    };
    int error = 0;
    WriteInPlace(target, static_cast<uint64_t>(st.st_size), copy, error);
    return error;
}

// An existing file that cannot be opened for writing is not to be replaced, even
// where its folder would allow it.
bool MayWrite(const std::string& target, int& error)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

// The temporary file beside target; its name is cut to what the folder takes, so
// that a target whose own name is as long as allowed can still be replaced.
std::string TemporaryName(const std::string& target, const std::string& unique)
{
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = nameStart == 0 ? "." : target.substr(0, nameStart);
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
    const std::string suffix = "." + unique + ".tmp";
    const size_t keep = limit > suffix.size() ? limit - suffix.size() : 0;
    return target.substr(0, nameStart) + target.substr(nameStart, keep) + suffix;
}

} // namespace

bool IsPathSeparator(char c)
{
    return c == '/';
}

void SplitPath(const char* path, std::string* drive, std::string* dir, std::string* name, std::string* ext)
{
    std::string driveText, dirText(path ? path : ""), nameText, extText;
    if (StartsWith(dirText, "//"))
    {
        const size_t p = dirText.find('/', 2);
        if (p == std::string::npos)
        {
            driveText = dirText;
            dirText.clear();
        }
        else
        {
            driveText = dirText.substr(0, p + 1);
            dirText.erase(0, p + 1);
        }
    }
    if (dirText.empty() || !IsPathSeparator(dirText.back()))
    {
        const size_t p = dirText.rfind('/');
        if (p == std::string::npos)
        {
            nameText = dirText;
            dirText.clear();
        }
        else
        {
            nameText = dirText.substr(p + 1);
            dirText.erase(p + 1);
        }
        const size_t dot = nameText.rfind('.');
        if (dot != std::string::npos && dot > 0)
        {
            extText = nameText.substr(dot);
            nameText.erase(dot);
        }
    }
    if (drive)
        *drive = driveText;
    if (dir)
        *dir = dirText;
    if (name)
        *name = nameText;
    if (ext)
        *ext = extText;
}

std::string GetDirectoryPart(const char* path)
{
    std::string drive, dir;
    SplitPath(path, &drive, &dir, nullptr, nullptr);
    return drive + dir;
}

std::string GetFileNamePart(const char* path)
{
    std::string name, ext;
    SplitPath(path, nullptr, nullptr, &name, &ext);
    return name + ext;
}

std::string StripTrailingSeparator(const std::string& path)
{
    if (!path.empty() && IsPathSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string MakeAbsolutePath(const char* relative, const char* baseDirectory)
{
    std::string rest(relative ? relative : "");
    // Without a base the path stays relative to the working directory; it
    // must not be moved to the root.
    if ((!rest.empty() && IsPathSeparator(rest.front())) || !baseDirectory || !*baseDirectory)
        return rest;

    std::string drive, dir;
    SplitPath(WithTrailingSeparator(baseDirectory).c_str(), &drive, &dir, nullptr, nullptr);
    dir = StripTrailingSeparator(dir);

    while (!rest.empty())
    {
        bool stripped = false;
        if (IsPathSeparator(rest.front()))
        {
            rest.erase(0, 1);
            stripped = true;
        }
        if (StartsWith(rest, "../"))
        {
            rest.erase(0, 3);
            const size_t p = dir.rfind('/');
            if (p != std::string::npos)
                dir.erase(p);
            stripped = true;
        }
        else if (StartsWith(rest, "./"))
        {
            rest.erase(0, 2);
            stripped = true;
        }
        if (!stripped)
            break;
    }
    return drive + dir + "/" + rest;
}

std::string GetProgramDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;)
    {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return "./";
        if (static_cast<size_t>(n) < buffer.size())
            return WithTrailingSeparator(GetDirectoryPart(std::string(buffer.data(), n).c_str()));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetWorkingDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size()))
    {
        if (errno != ERANGE)
            return "./";
        buffer.resize(buffer.size() * 2);
    }
    const std::string directory(buffer.data());
    return WithTrailingSeparator(directory.empty() ? "." : directory);
}

std::string GetBaseDirectory(int location)
{
    return location == 2 ? GetProgramDirectory() : GetWorkingDirectory();
}

bool FileExists(const char* path)
{
    return path && ::access(path, F_OK) == 0;
}

OwnFileRead ReadOwnFile(const std::string& path, size_t maxBytes, std::string& content, std::string& problem)
{
    content.clear();
    // Only a name that leads nowhere is missing: a file that is there but cannot be
    // read must not be taken for none and written over.
    const auto unreadable = [&]
    {
        const int error = errno;
        content.clear();
        if (error == ENOENT || error == ENOTDIR)
            return OwnFileRead::missing;
        problem = std::error_code(error, std::generic_category()).message();
        return OwnFileRead::unreadable;
    };
    // Without O_NONBLOCK the open of a named pipe waits for a writer.
    COrvDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return unreadable();
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0)
        return unreadable();
    if (!S_ISREG(st.st_mode))
    {
        problem = "not a regular file; read as missing";
        return OwnFileRead::refused;
    }
    const auto tooLarge = [&]
    {
        content.clear();
        problem = "larger than " + std::to_string(maxBytes >> 20) + " MB; read as missing";
        return OwnFileRead::refused;
    };
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return tooLarge();
    // The file may grow while it is read: never more than maxBytes.
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable();
        if (n == 0)
            break;
        if (content.size() + static_cast<size_t>(n) > maxBytes)
            return tooLarge();
        content.append(buffer, static_cast<size_t>(n));
    }
    return OwnFileRead::read;
}

int WriteAll(int fd, std::string_view content, size_t* written)
{
    size_t done = 0;
    int error = 0;
    while (done < content.size() && error == 0)
    {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (written)
        *written = done;
    return error;
}

void WarnOwnFile(const std::string& path, const std::string& problem)
{
    ReportWarning(path + ": " + problem);
}

bool GetFileStatus(const char* path, COrvFileStatus& status)
{
    if (!path)
        return false;
    std::string found(path);
    struct statx st;
    if (!StatPath(found.c_str(), st))
    {
        found = FirstMatch(path);
        if (found.empty() || !StatPath(found.c_str(), st))
            return false;
    }

    unsigned char attributes = 0;
    if (S_ISDIR(st.stx_mode))
        attributes |= COrvFileStatus::attrDirectory;
    if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= COrvFileStatus::attrReadOnly;
    const std::string name = GetFileNamePart(StripTrailingSeparator(found).c_str());
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= COrvFileStatus::attrHidden;
    status.m_uAttributes = attributes;
    status.m_uSize = st.stx_size;

    status.m_oLastWritten = UtcTime(st.stx_mtime);
    status.m_oLastAccessed = UtcTime(st.stx_atime);
    status.m_oCreated = (st.stx_mask & STATX_BTIME) ? UtcTime(st.stx_btime) : COrvTime();
    if (!status.m_oCreated.IsValid())
        status.m_oCreated = status.m_oLastWritten;
    if (!status.m_oLastAccessed.IsValid())
        status.m_oLastAccessed = status.m_oLastWritten;
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& content, int& error)
{
    return ReplaceFileContents(
        path, [&](const ContentSink& put) { return put(content); }, error);
}

SaveTarget FindSaveTarget(const std::string& path)
{
    SaveTarget target;
    if (path.empty())
    {
        target.error = ENOENT;
        return target;
    }
    std::string current = path;
    for (int links = 0;; ++links)
    {
        const size_t slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : current.substr(0, slash + 1);
        // Checked before the link is read: a descriptor's link in /proc names a file the
        // descriptor was opened on, or no file at all.
        const int number = ProcNumber(std::string_view(current).substr(folder.size()));
        const int owner = number >= 0 ? DescriptorFolderOwner(folder) : -1;
        if (owner == ::getpid())
        {
            if (IsGivenForWriting(number))
                target.descriptor = number;
            else
                target.error = EBADF;
            return target;
        }
        struct stat st;
        // A name that is missing, or no link, ends the way: it is the file to write.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (links == kMostLinks)
        {
            target.error = ELOOP;
            return target;
        }
        if (!MayFollow(st, folder))
        {
            target.error = EACCES;
            return target;
        }
        const std::string text = LinkText(current, static_cast<size_t>(st.st_size));
        if (text.empty())
        {
            target.error = errno != 0 ? errno : ENOENT;
            return target;
        }
        // Another process's descriptor: the system follows its link to the object itself.
        // The link's text names it only while that name still leads there; a pipe, a
        // socket or a deleted file is reached through the link alone.
        if (owner > 0 && !NamesTheSameObject(text, current))
        {
            struct stat reached;
            target.nameless = ::stat(current.c_str(), &reached) == 0 && S_ISREG(reached.st_mode);
            break;
        }
        // A relative link leads on from its own folder.
        current = text.front() == '/' ? text : folder + text;
    }
    target.path = current;
    return target;
}

int WaitForDescriptor(int descriptor, short events, const std::atomic<bool>* cancel)
{
    for (;;)
    {
        if (cancel && cancel->load())
            return ECANCELED;
        pollfd entry = {descriptor, events, 0};
        const int ready = ::poll(&entry, 1, kWaitSliceMs);
        if (ready > 0)
            return (entry.revents & POLLNVAL) ? EBADF : 0;
        if (ready < 0 && errno != EINTR)
            return errno;
    }
}

int WriteIntoDescriptor(int descriptor, std::string_view content, const std::atomic<bool>* cancel)
{
    // A pipe with room takes PIPE_BUF bytes at once even when it blocks; a file takes all.
    struct stat st;
    const size_t piece = ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) ? content.size() : PIPE_BUF;
    size_t done = 0;
    while (done < content.size())
    {
        // A pipe without a reader is ready: the write says why it fails.
        if (const int waited = WaitForDescriptor(descriptor, POLLOUT, cancel); waited != 0)
            return waited;
        const ssize_t n = ::write(descriptor, content.data() + done, std::min(piece, content.size() - done));
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0)
            return EIO;
        else if (errno != EINTR && errno != EAGAIN)
            return errno;
    }
    return 0;
}

bool ReplaceFileContents(const std::string& path, const ContentSource& source, int& error)
{
    static std::atomic<unsigned> s_uCounter{0};
    const SaveTarget found = FindSaveTarget(path);
    if (found.error != 0)
    {
        error = found.error;
        return false;
    }
    if (found.descriptor >= 0)
    {
        // As it stands: what a shell appended before stays, and nothing is renamed over
        // the file behind the descriptor.
        error = source([&](std::string_view piece) { return WriteIntoDescriptor(found.descriptor, piece, nullptr); });
        return error == 0;
    }
    const std::string& target = found.path;

    // A pipe or device cannot be replaced by renaming, nor can a file that no name
    // leads to: the data goes into it.
    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if ((exists && !S_ISREG(existing.st_mode)) || found.nameless)
        return WriteInPlace(target, source, error);
    if (exists && !MayWrite(target, error))
        return false;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = TemporaryName(target, std::to_string(::getpid()) + "." + std::to_string(s_uCounter++));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (fd < 0)
    {
        // A folder that takes no new file: a file that may be written is written in place.
        if (exists && (errno == EACCES || errno == EPERM))
            return WriteInPlace(target, source, error);
        error = errno;
        return false;
    }

    // The replacement keeps the owner, where the process may give it (root, or the
    // group alone to a member), and then the permissions of the file it replaces:
    // a change of owner may clear the set-user and set-group bits.
    struct stat original;
    if (::stat(target.c_str(), &original) == 0)
    {
        if (::fchown(fd, original.st_uid, original.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), original.st_gid);
        (void)::fchmod(fd, original.st_mode & 07777);
    }

    int rc;
    try
    {
        rc = source([fd](std::string_view piece) { return WriteIntoDescriptor(fd, piece, nullptr); });
    }
    catch (...)
    {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (rc == 0 && ::fsync(fd) != 0)
        rc = errno;
    if (::close(fd) != 0 && rc == 0)
        rc = errno;
    bool renamed = false;
    if (rc == 0)
    {
        renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
        rc = renamed ? 0 : errno;
        // A folder that takes new files but keeps another user's from being replaced (a
        // sticky one): a file the user may write is written in place, as a shell does.
        if (rc == EPERM && exists)
            rc = CopyInPlace(temporary, target);
    }
    if (!renamed)
        ::unlink(temporary.c_str());
    error = rc;
    return rc == 0;
}

int SpawnProcess(const char* program, char** argv)
{
    if (!program || !*program)
        return -1;
    char* defaultArgv[] = {const_cast<char*>(program), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv ? argv : defaultArgv, environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
