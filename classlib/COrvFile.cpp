/*
 * Wraps a POSIX descriptor. Open maps the access, create and share flags onto open, fstat, flock
 * and ftruncate, keeping the new descriptor in a COrvDescriptor until those steps pass, and only
 * then takes ownership. Read and Write both run through Transfer, which loops over partial
 * transfers and EINTR. Failures leave errno in the last-error field. The owned flag makes the
 * destructor close only what Open opened.
 */
#include "COrvFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OrvPaths.h"
#include "COrvDescriptor.h"

namespace
{
// The low two bits select read, write or read-write; the value 3 reaches the default case in Open
// and is refused with EINVAL.
constexpr unsigned kAccessMask = 0x0003;
// A value of 0 here, meaning no sharing flag, is not among the shared modes in Open and so takes
// the exclusive lock, as shareExclusive does.
constexpr unsigned kShareMask = 0x0070;
} // namespace

COrvFile::COrvFile(Handle handle) : m_hFile(handle) {}

COrvFile::COrvFile(const char* path, unsigned flags)
{
    Open(path, flags);
}

COrvFile::~COrvFile()
{
    if (m_bOwned)
        Close();
}

bool COrvFile::Open(const char* path, unsigned flags)
{
    // Reopening closes an owned descriptor first. A wrapped, unowned descriptor is only forgotten,
    // not closed.
    if (m_bOwned)
        Close();
    m_hFile = InvalidHandle;
    m_bOwned = false;
    m_sPath.clear();
    if (!path)
    {
        m_iLastError = EINVAL;
        return false;
    }

    int openFlags = 0;
    switch (flags & kAccessMask)
    {
    case modeRead:
        openFlags = O_RDONLY;
        break;
    case modeWrite:
        openFlags = O_WRONLY;
        break;
    case modeReadWrite:
        openFlags = O_RDWR;
        break;
    default:
        m_iLastError = EINVAL;
        return false;
    }
    if (flags & modeNoInherit)
        openFlags |= O_CLOEXEC;
    const bool create = (flags & modeCreate) != 0;
    // Truncation needs modeCreate. modeWrite alone opens an existing file without emptying it and
    // fails with ENOENT when the file is missing.
    const bool truncate = create && !(flags & modeNoTruncate);
    if (create)
        openFlags |= O_CREAT;

    int opened;
    do
        opened = ::open(path, openFlags, 0666);
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
    {
        m_iLastError = errno;
        return false;
    }
    // The guard closes the descriptor on each of the early returns below, so a refused open leaves
    // no descriptor open.
    COrvDescriptor fd(opened);

    // A directory opens for reading on POSIX; as a file it is of no use.
    struct stat st;
    if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        m_iLastError = EISDIR;
        return false;
    }

    // Sharing among cooperating openers: exclusive takes the lock alone, every
    // other sharing mode shares it. Truncation waits until the lock is held,
    // so a refused opener cannot empty a file that someone holds exclusively.
    const unsigned share = flags & kShareMask;
    // For example, shareDenyWrite takes LOCK_SH, so two such openers both succeed. shareExclusive
    // takes LOCK_EX and, because of LOCK_NB, fails at once with EWOULDBLOCK while anyone else
    // holds either lock.
    const int lock = (share == shareDenyWrite || share == shareDenyRead || share == shareDenyNone) ? LOCK_SH : LOCK_EX;
    int rc;
    do
        rc = ::flock(fd.Get(), lock | LOCK_NB);
    while (rc < 0 && errno == EINTR);
    if (rc == 0 && truncate)
        rc = ::ftruncate(fd.Get(), 0);
    if (rc < 0)
    {
        m_iLastError = errno;
        return false;
    }
    m_hFile = fd.Release();
    m_bOwned = true;
    return true;
}

bool COrvFile::Close()
{
    bool ok = true;
    if (m_hFile != InvalidHandle)
    {
        // Linux releases the descriptor even when close reports EINTR, so it
        // is never retried.
        if (::close(m_hFile) != 0)
        {
            ok = false;
            m_iLastError = errno;
        }
    }
    // The handle and path are reset even when close failed, because the descriptor is released
    // either way.
    m_hFile = InvalidHandle;
    m_bOwned = false;
    m_sPath.clear();
    return ok;
}

template <typename Step>
int COrvFile::Transfer(int count, bool hasBuffer, Step step)
{
    if (!IsOpen())
    {
        m_iLastError = EBADF;
        return 0;
    }
    int done = 0;
    while (hasBuffer && done < count)
    {
        const ssize_t n = step(done);
        // EINTR repeats the same step without counting any bytes.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_iLastError = errno;
        // A zero result means end of file for read, so the loop returns the bytes moved so far; a
        // real error does the same after keeping errno.
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

int COrvFile::Read(void* buffer, int count)
{
    return Transfer(count, buffer != nullptr,
                    [&](int done)
                    { return ::read(m_hFile, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done)); });
}

bool COrvFile::Write(const void* buffer, int count)
{
    return Transfer(count, buffer != nullptr,
                    [&](int done) {
                        // A short write is retried for the rest. Only the full count is success,
                        // and a count of 0 or less returns false although nothing failed.
                        return ::write(m_hFile, static_cast<const char*>(buffer) + done,
                                       static_cast<size_t>(count - done));
                    }) == count &&
           count > 0;
}

int64_t COrvFile::Seek(int64_t offset, int origin)
{
    if (!IsOpen())
    {
        m_iLastError = EBADF;
        return 0;
    }
    const int whence = origin == current ? SEEK_CUR : origin == end ? SEEK_END : SEEK_SET;
    const off_t position = ::lseek(m_hFile, static_cast<off_t>(offset), whence);
    if (position < 0)
    {
        m_iLastError = errno;
        return -1;
    }
    return position;
}

int64_t COrvFile::GetPosition()
{
    return Seek(0, current);
}

int64_t COrvFile::GetLength()
{
    if (!IsOpen())
    {
        m_iLastError = EBADF;
        return 0;
    }
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
    {
        m_iLastError = errno;
        return -1;
    }
    return st.st_size;
}

bool COrvFile::SetLength(int64_t length)
{
    // The position moves to the new length before truncating, so later writes continue at the new
    // end; a seek that fails or lands elsewhere returns false.
    if (Seek(length, begin) != length)
        return false;
    if (::ftruncate(m_hFile, static_cast<off_t>(length)) != 0)
    {
        m_iLastError = errno;
        return false;
    }
    return true;
}

bool COrvFile::Flush()
{
    if (!IsOpen())
    {
        m_iLastError = EBADF;
        return false;
    }
    // fsync returns only after the file's data and metadata have been handed to the storage
    // device, not merely to the kernel cache.
    if (::fsync(m_hFile) != 0)
    {
        m_iLastError = errno;
        return false;
    }
    return true;
}

std::string COrvFile::GetFilePath() const
{
    return m_sPath;
}

void COrvFile::SetFilePath(const char* path)
{
    // Only records the path and opens nothing; GetFileName and GetFileDir split this stored text,
    // not the open file.
    m_sPath = path ? path : "";
}

std::string COrvFile::GetFileName() const
{
    return GetFileNamePart(m_sPath.c_str());
}

std::string COrvFile::GetFileDir() const
{
    return GetDirectoryPart(m_sPath.c_str());
}

bool COrvFile::Rename(const char* from, const char* to)
{
    // This helper is static and independent of any open file; a null path returns false without
    // calling the system.
    return from && to && std::rename(from, to) == 0;
}

bool COrvFile::Remove(const char* path)
{
    return path && ::unlink(path) == 0;
}
