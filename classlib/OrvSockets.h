#pragma once

// Socket helpers of the connection classes: descriptor ownership, options,
// waits and the process-wide set-up of the socket layer.

#include <netinet/in.h>

#include <cstdint>
#include <string_view>

namespace OrvSockets
{
// Longest socket wait before a thread looks at its stop and cancel flags
// again. shutdown wakes waits on the connection's own socket at once; this
// bounds the others (listening turns, shared datagram sockets).
constexpr int kWakeSliceMs = 250;

// Descriptors and error codes print as unsigned 32-bit hex, so none (-1)
// reads ffffffff.
inline unsigned Hex(int value)
{
    return static_cast<unsigned>(value);
}

// Switches a boolean option on; 0 or -1 with errno set.
int SetOption(int socket, int level, int name);

// A connected stream socket blocks in recv, for at most one wake slice: the
// read thread then takes each block in one call rather than poll and recv,
// and still looks at its flags in time. Sends pass MSG_DONTWAIT and stay
// non-blocking. On failure the socket stays non-blocking, which the read
// thread handles as well.
void BlockReceives(int socket);

// Closes through COrvDescriptor::Close, the one place that closes.
void CloseDescriptor(int socket);

// 1 ready (which includes an error or hang-up that the next call reports),
// 0 time-out, -1 failure with errno set. timeoutMs -1 waits without limit.
int PollFor(int socket, short events, int timeoutMs);

// socket() type of a connection type, non-blocking and close-on-exec.
int SocketKind(int type);

uint16_t LocalPortOf(int socket);

// Whether text could name a host: at most 255 characters, none of them a
// blank or a control character. A text that fails can reach no gateway, and
// a settings file must not keep it.
bool IsPossibleHostAddress(std::string_view text);

// The socket layer needs SIGPIPE ignored process-wide: a send on a socket
// that the peer reset must fail, not end the process. 0 or the errno.
int StartSocketLayer();
} // namespace OrvSockets
