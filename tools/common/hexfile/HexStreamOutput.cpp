#include "HexStreamOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "CHexInput.h"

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

bool IsStreamTarget(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

int WriteIntoStream(const char* path, std::string_view content, const std::atomic<bool>* cancel)
{
    const int descriptor = OpenForWriting(path, cancel);
    if (descriptor < 0)
        return -descriptor;
    int error = 0;
    size_t done = 0;
    while (done < content.size() && error == 0)
    {
        if (cancel && cancel->load())
        {
            error = ECANCELED;
            break;
        }
        const ssize_t written = ::write(descriptor, content.data() + done, content.size() - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written == 0)
            error = EIO;
        else if (errno == EAGAIN)
            error = CHexInput::Wait(descriptor, POLLOUT, cancel);
        else if (errno != EINTR)
            error = errno;
    }
    if (::close(descriptor) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}
