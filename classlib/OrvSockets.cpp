/*
 * Wraps the system calls behind the socket helpers: options, blocking mode, polling, address
 * checks and a one-time SIGPIPE set-up. PollFor restarts interrupted waits against one deadline,
 * so the whole call stays within timeoutMs. StartSocketLayer keeps its outcome in a static, so
 * every caller after the first gets the first result.
 */
#include "OrvSockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "COrvDescriptor.h"
#include "COrvTCPIPBase.h"
#include "OrvDeadline.h"

namespace OrvSockets
{
int SetOption(int socket, int level, int name)
{
    const int iOne = 1;
    return setsockopt(socket, level, name, &iOne, sizeof iOne);
}

void BlockReceives(int socket)
{
    // kWakeSliceMs of 250 gives {0, 250000}: zero seconds and 250000 microseconds.
    const timeval oSlice{0, kWakeSliceMs * 1000};
    const int iFlags = fcntl(socket, F_GETFL);
    // O_NONBLOCK is cleared only after the receive time-out is in place, so recv never blocks
    // without limit.
    if (iFlags != -1 && setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &oSlice, sizeof oSlice) == 0)
    {
        fcntl(socket, F_SETFL, iFlags & ~O_NONBLOCK);
    }
}

void CloseDescriptor(int socket)
{
    COrvDescriptor::Close(socket);
}

int PollFor(int socket, short events, int timeoutMs)
{
    // One deadline covers the whole loop: after an EINTR, poll waits only for the time left, not
    // for timeoutMs again.
    const COrvDeadline oDeadline(timeoutMs);
    for (;;)
    {
        pollfd oPoll{socket, events, 0};
        const int iResult = ::poll(&oPoll, 1, oDeadline.RemainingMs());
        if (iResult > 0)
        {
            // POLLNVAL means the descriptor is not open, so it is reported as a failure with EBADF
            // rather than as ready.
            if ((oPoll.revents & POLLNVAL) != 0)
            {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        if (iResult == 0)
        {
            return 0;
        }
        // A signal that interrupts poll restarts the loop; any other failure returns -1 with
        // poll's errno.
        if (errno != EINTR)
        {
            return -1;
        }
    }
}

int SocketKind(int type)
{
    // Any type other than TCP gives a datagram socket.
    return (type == TCPIP_TYPE_TCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
}

uint16_t LocalPortOf(int socket)
{
    sockaddr_in oLocal{};
    socklen_t iLength = sizeof oLocal;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&oLocal), &iLength) != 0)
    {
        // A failed lookup gives 0, the same value as an unbound port.
        return 0;
    }
    return ntohs(oLocal.sin_port);
}

bool IsPossibleHostAddress(std::string_view text)
{
    constexpr size_t kLongestHostName = 255;
    // Bytes up to and including the blank, and DEL, fail; bytes from 0x80 up pass.
    return text.size() <= kLongestHostName &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; });
}

int StartSocketLayer()
{
    // call_once runs sigaction once per process even when callers race, and iResult keeps that
    // first errno for every later call.
    static std::once_flag oOnce;
    static int iResult = 0;
    std::call_once(oOnce,
                   []
                   {
                       struct sigaction oIgnore
                       {
                       };
                       oIgnore.sa_handler = SIG_IGN;
                       sigemptyset(&oIgnore.sa_mask);
                       if (sigaction(SIGPIPE, &oIgnore, nullptr) != 0)
                       {
                           iResult = errno;
                       }
                   });
    return iResult;
}
} // namespace OrvSockets
