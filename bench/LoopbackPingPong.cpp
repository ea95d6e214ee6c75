/*
 * Times blocking request and reply round trips over TCP, either between the two ends of one
 * loopback connection inside this process or against an outside server. Both entry points set up a
 * connected socket with Nagle's algorithm off and hand it to MeasurePingPong, which runs a warm-up
 * and then counts completed round trips until the duration is over. In the loopback case an echo
 * thread serves the accepted end, and shutting down the client end is what lets that thread
 * finish. Any setup failure returns default figures with zero round trips.
 */
#include "LoopbackPingPong.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace
{
// Closes its descriptor when it goes out of scope, so each early return below releases what was
// already opened. Copying is deleted so that two owners never close the same descriptor.
class Socket
{
public:
    explicit Socket(int fd = -1) : m_iFd(fd) {}
    ~Socket()
    {
        if (m_iFd >= 0)
            close(m_iFd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Get() const { return m_iFd; }
    bool Valid() const { return m_iFd >= 0; }

private:
    int m_iFd;
};

void NoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// send may take only part of the buffer, so the loop moves on by what was sent: for 4096 bytes, a
// send of 1000 leaves 3096 for the next call. EINTR is retried, and zero or an error gives false.
// MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// A return of 0 from recv means the peer closed, and it is reported as failure; that failure is
// what ends Echo.
bool ReceiveAll(int fd, char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Reads the whole request before it answers, so each round trip carries both sizes in full. The
// loop ends at the first failed read or write.
void Echo(int fd, size_t requestSize, size_t replySize)
{
    std::vector<char> request(requestSize);
    const std::vector<char> reply(replySize, '\x5A');
    while (ReceiveAll(fd, request.data(), request.size()) && SendAll(fd, reply.data(), reply.size()))
    {
    }
}

PingPongFigures MeasurePingPong(int socket, const std::vector<char>& request, size_t replySize,
                                std::chrono::milliseconds duration)
{
    constexpr int WarmUpRoundTrips = 200;
    PingPongFigures figures;
    std::vector<char> reply(replySize);
    const auto roundTrip = [&]
    { return SendAll(socket, request.data(), request.size()) && ReceiveAll(socket, reply.data(), reply.size()); };

    bool ok = true;
    // If the warm-up fails, ok stays false, timing is skipped and the figures keep zero round
    // trips.
    for (int i = 0; i < WarmUpRoundTrips && ok; ++i)
        ok = roundTrip();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + duration;
    while (ok && Clock::now() < end)
    {
        ok = roundTrip();
        if (ok)
            ++figures.roundTrips;
    }
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return figures;
}
} // namespace

PingPongFigures MeasureLoopbackPingPong(size_t requestSize, size_t replySize, std::chrono::milliseconds duration)
{
    PingPongFigures figures;
    Socket listener(socket(AF_INET, SOCK_STREAM, 0));
    // The port is left 0 so that bind picks a free one; getsockname then writes it back into
    // address for connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener.Valid() || bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.Get(), 1) != 0 ||
        getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return figures;

    Socket client(socket(AF_INET, SOCK_STREAM, 0));
    // connect can complete before accept because listen queued the connection.
    if (!client.Valid() || connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return figures;
    Socket server(accept(listener.Get(), nullptr, nullptr));
    if (!server.Valid())
        return figures;
    NoDelay(client.Get());
    NoDelay(server.Get());

    std::thread echo(Echo, server.Get(), requestSize, replySize);
    figures = MeasurePingPong(client.Get(), std::vector<char>(requestSize, '\xA5'), replySize, duration);
    // Must come before join: the echo thread's recv then returns 0, Echo stops, and join no longer
    // blocks.
    shutdown(client.Get(), SHUT_RDWR);
    echo.join();
    return figures;
}

PingPongFigures MeasureServerPingPong(const char* address, uint16_t port, const std::vector<char>& request,
                                      size_t replySize, std::chrono::milliseconds duration)
{
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    Socket client(socket(AF_INET, SOCK_STREAM, 0));
    // inet_pton accepts only a dotted IPv4 address, so a host name fails here.
    if (inet_pton(AF_INET, address, &server.sin_addr) != 1 || !client.Valid() ||
        connect(client.Get(), reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
        return {};
    NoDelay(client.Get());
    return MeasurePingPong(client.Get(), request, replySize, duration);
}
