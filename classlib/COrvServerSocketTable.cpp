/*
 * Keeps a process-wide table of bound server sockets keyed by address text, port and type, so that
 * several passive connections can share one socket. Register looks the key up under TableMutex and
 * either adds a reference or opens, binds and, for TCP, listens on a new socket; it writes its
 * trace only after the lock is released. Release drops a reference and closes the socket when the
 * count reaches zero. The table and both mutexes are function-local statics, built on first use.
 */
#include "COrvServerSocketTable.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <vector>

#include "COrvLock.h"
#include "COrvTCPIPBase.h"
#include "COrvDescriptor.h"
#include "OrvSockets.h"
#include "OrvTraceIf.h"

using OrvSockets::Hex;

namespace
{
constexpr int kListenBacklog = 5;

struct ServerSocketEntry
{
    std::string address;
    uint16_t port;
    int socket;
    int references;
    int type;
};

COrvMutex& TableMutex()
{
    static COrvMutex oMutex;
    return oMutex;
}

std::vector<ServerSocketEntry>& Entries()
{
    static std::vector<ServerSocketEntry> oTable;
    return oTable;
}

// A new socket bound (and for TCP listening) at target, or -1 with the
// reason in error.
int OpenServerSocket(const sockaddr_in& target, int type, std::ostringstream& error)
{
    COrvDescriptor oSocket(::socket(AF_INET, OrvSockets::SocketKind(type), 0));
    const int hNew = oSocket.Get();
    error << std::hex;
    if (hNew < 0)
    {
        error << "Error creating server socket, WSA-RC=0x" << Hex(errno);
        return -1;
    }
    // Only TCP sets SO_REUSEADDR, so that a listener can bind its port again while earlier
    // connections on it linger in TIME_WAIT.
    if (type == TCPIP_TYPE_TCP && OrvSockets::SetOption(hNew, SOL_SOCKET, SO_REUSEADDR) != 0)
    {
        const int iError = errno;
        error << "socket options REUSEADDR failed for socket=0x" << Hex(hNew) << ", WSA-RC=0x" << Hex(iError);
        return -1;
    }
    if (bind(hNew, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    {
        const int iError = errno;
        error << "Error binding socket 0x" << Hex(hNew) << ", WSA-RC=0x" << Hex(iError);
        return -1;
    }
    // Datagram sockets are only bound; TCP also listens, with a queue of kListenBacklog pending
    // connections.
    if (type == TCPIP_TYPE_TCP && listen(hNew, kListenBacklog) != 0)
    {
        const int iError = errno;
        error << "Error listen for socket 0x" << Hex(hNew) << ", WSA-RC=0x" << Hex(iError);
        return -1;
    }
    return oSocket.Release();
}
} // namespace

int COrvServerSocketTable::Register(const std::string& address, uint16_t port, const sockaddr_in& target, int type)
{
    // Texts are written after the table is unlocked.
    std::ostringstream oError;
    int hSocket = -1;
    {
        COrvLock oLock(TableMutex());
        for (ServerSocketEntry& roEntry : Entries())
        {
            // The key is the address text, not the resolved target, so two spellings of one
            // address get separate entries and the second bind may fail.
            if (roEntry.address == address && roEntry.port == port && roEntry.type == type)
            {
                ++roEntry.references;
                // A hit returns with oError empty and writes no trace.
                return roEntry.socket;
            }
        }
        // Opening under the lock keeps two callers with the same key from both creating a socket.
        hSocket = OpenServerSocket(target, type, oError);
        if (hSocket != -1)
        {
            Entries().push_back({address, port, hSocket, 1, type});
        }
    }
    COrvTrace& roTrace = GetGlobalTrace();
    if (hSocket != -1)
    {
        TraceIf(roTrace, TRACE_DEBUG2,
                [&](std::ostream& o) {
                    o << "Added new socket in socket table: socket=0x" << std::hex << Hex(hSocket)
                      << ORV_TRACE_LOCATION;
                });
    }
    else
    {
        roTrace.WriteText(TRACE_ERROR, oError.str().c_str(), nullptr);
    }
    return hSocket;
}

bool COrvServerSocketTable::IsRegisteredAs(int socket, const std::string& address, uint16_t port, int type)
{
    COrvLock oLock(TableMutex());
    return std::any_of(Entries().begin(), Entries().end(),
                       [&](const ServerSocketEntry& entry) {
                           return entry.socket == socket && entry.address == address && entry.port == port &&
                                  entry.type == type;
                       });
}

void COrvServerSocketTable::Release(int socket)
{
    COrvLock oLock(TableMutex());
    std::vector<ServerSocketEntry>& roTable = Entries();
    const auto it = std::find_if(roTable.begin(), roTable.end(),
                                 [socket](const ServerSocketEntry& entry) { return entry.socket == socket; });
    // An unknown socket is ignored. The close happens under the lock, so a Register for the same
    // key cannot find the entry once its socket is closed.
    if (it != roTable.end() && --it->references == 0)
    {
        OrvSockets::CloseDescriptor(it->socket);
        roTable.erase(it);
    }
}

COrvMutex& COrvServerSocketTable::AcceptMutex()
{
    static COrvMutex oMutex;
    return oMutex;
}
