#pragma once
// Socket addresses for tests that talk TCP over the loopback interface.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

// address is a dotted IPv4 address; port 0 asks bind for a free one.
inline sockaddr_in SocketAddress(const std::string& address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &result.sin_addr);
    return result;
}

inline sockaddr_in Loopback(uint16_t port)
{
    return SocketAddress("127.0.0.1", port);
}

// The local port of a bound socket; 0 when it has none.
inline uint16_t PortOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}
