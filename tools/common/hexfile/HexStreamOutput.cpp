/*
 * Writes a save's content into a target that is written into rather than replaced. A descriptor
 * the target already carries is used as it stands. Otherwise the path is opened for writing
 * without blocking, retried on EINTR, and, for a named pipe that has no reader yet, retried every
 * 50 ms until a reader appears or cancel is set.
 */
#include "HexStreamOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "OrvStandardOutput.h"

namespace
{
// How often an open looks for a reader of a named pipe.
constexpr std::chrono::milliseconds ReaderPoll{50};

bool IsNamedPipe(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The descriptor, or -errno.
int OpenForWriting(const char* path, const std::atomic<bool>* cancel)
{
    for (;;)
    {
        if (cancel && cancel->load())
            return -ECANCELED;
        // O_NONBLOCK makes opening a FIFO without a reader fail at once with ENXIO instead of
        // hanging, so the loop can keep checking cancel between attempts.
        const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (descriptor >= 0)
            return descriptor;
        // A named pipe without a reader refuses a writer that does not wait.
        if (errno == ENXIO && IsNamedPipe(path))
            std::this_thread::sleep_for(ReaderPoll);
        else if (errno != EINTR)
            return -errno;
    }
}
} // namespace

bool IsStreamTarget(const SaveTarget& target)
{
    if (target.descriptor >= 0)
        return true;
    struct stat st;
    return target.error == 0 && ::stat(target.path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

int WriteIntoStream(const SaveTarget& target, std::string_view content, const std::atomic<bool>* cancel, bool& opened)
{
    opened = false;
    TakeStandardOutputFor(target);
    if (target.descriptor >= 0)
    {
        opened = true;
        return WriteIntoDescriptor(target.descriptor, content, cancel);
    }
    const int descriptor = OpenForWriting(target.path.c_str(), cancel);
    if (descriptor < 0)
        return -descriptor;
    opened = true;
    int error = WriteIntoDescriptor(descriptor, content, cancel);
    // A close failure is reported only when the write itself succeeded, so the first error wins;
    // EINTR from close does not count as a failure.
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}
