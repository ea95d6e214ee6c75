#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

class COrvMutex;

// The process's listening sockets. Passive connections on the same address
// text, port and type share one listening socket, counted by reference, and
// take turns at accepting under the accept mutex, so that a pool of them
// serves several clients on one port.
class COrvServerSocketTable
{
public:
    // The listening (or, for datagrams, bound) socket for address, port and
    // type with one more reference; -1 when it could not be made.
    static int Register(const std::string& address, uint16_t port, const sockaddr_in& target, int type);
    // Whether socket is the one registered for address, port and type.
    static bool IsRegisteredAs(int socket, const std::string& address, uint16_t port, int type);
    // Drops one reference; the last one closes the socket.
    static void Release(int socket);
    // Held by a passive connection for each listen-and-accept turn, and over
    // the notification of what the turn brought.
    static COrvMutex& AcceptMutex();
};
