/*
 * Makes a non-blocking, close-on-exec pipe, writes single bytes into it to wake a poller, and
 * drains whatever bytes are pending.
 */
#include "COrvWakePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace
{
std::pair<int, int> OpenPipe()
{
    int ends[2];
    // On failure both ends are -1, so IsOpen reports false.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return {-1, -1};
    return {ends[0], ends[1]};
}
} // namespace

COrvWakePipe::COrvWakePipe() : COrvWakePipe(OpenPipe()) {}

void COrvWakePipe::Wake() const
{
    // errno is restored so that a call from a signal handler leaves the interrupted code's errno
    // unchanged.
    const int saved = errno;
    const char wake = 1;
    if (m_oWriteEnd.Get() >= 0)
        (void)!::write(m_oWriteEnd.Get(), &wake, 1);
    errno = saved;
}

bool COrvWakePipe::Drain(int readDescriptor)
{
    char drain[64];
    bool woken = false;
    for (;;)
    {
        const ssize_t got = ::read(readDescriptor, drain, sizeof drain);
        if (got < 0 && errno == EINTR)
            continue;
        // Either end of data or EAGAIN ends the loop.
        if (got <= 0)
            return woken;
        woken = true;
    }
}
