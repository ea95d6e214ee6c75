#pragma once

// Loopback helpers for the connection tests: raw BSD sockets as the far end,
// and a connection that records what reaches its notifications.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "COrvTCPIPBase.h"
#include "Loopback.h"
#include "TestDeadline.h"

namespace tcptest
{
constexpr int kWaitMs = Scaled(5000);

// A raw descriptor of the test, closed with its owner.
class CFd
{
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Reset(); }
    CFd(CFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CFd& operator=(CFd&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int Get() const { return m_fd; }
    void Reset()
    {
        if (m_fd >= 0)
        {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

// A TCP socket bound to a free loopback port; listening unless listen is
// false (then connects to it are refused).
class CRawServer
{
public:
    explicit CRawServer(bool doListen = true, int backlog = 5) : m_oSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const sockaddr_in address = Loopback(0);
        bind(m_oSocket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (doListen)
        {
            listen(m_oSocket.Get(), backlog);
        }
    }
    uint16_t Port() const { return PortOf(m_oSocket.Get()); }
    int Get() const { return m_oSocket.Get(); }

    // The next client, or an empty CFd after timeoutMs.
    CFd Accept(int timeoutMs = kWaitMs)
    {
        pollfd waiter{m_oSocket.Get(), POLLIN, 0};
        if (poll(&waiter, 1, timeoutMs) <= 0)
        {
            return CFd();
        }
        return CFd(accept(m_oSocket.Get(), nullptr, nullptr));
    }

private:
    CFd m_oSocket;
};

inline CFd RawConnect(uint16_t port)
{
    CFd oSocket(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address = Loopback(port);
    if (connect(oSocket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        return CFd();
    }
    const int one = 1;
    setsockopt(oSocket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return oSocket;
}

inline bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
        {
            return false;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Reads until count bytes arrived, the peer closed or timeoutMs passed.
inline std::string ReadBytes(int fd, std::size_t count, int timeoutMs = kWaitMs)
{
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<char> block(65536);
    while (bytes.size() < count && std::chrono::steady_clock::now() < end)
    {
        pollfd waiter{fd, POLLIN, 0};
        if (poll(&waiter, 1, 50) <= 0)
        {
            continue;
        }
        const ssize_t got = recv(fd, block.data(), std::min(block.size(), count - bytes.size()), 0);
        if (got <= 0)
        {
            break;
        }
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

// A loopback listener whose accept queue is full, so that a connect to it
// stays pending: Linux drops the SYN of a listener whose queue is full.
class CHangingServer
{
public:
    CHangingServer() : m_oServer(true, 0)
    {
        // Fill the queue until the listener counts it full. A connect that is slow to
        // complete on a loaded machine is waited for, not taken for a dropped one.
        for (int i = 0; i < 16 && !QueueFull(); ++i)
        {
            CFd oClient(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            const sockaddr_in address = Loopback(m_oServer.Port());
            connect(oClient.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
            pollfd waiter{oClient.Get(), POLLOUT, 0};
            poll(&waiter, 1, kWaitMs);
            m_oFillers.push_back(std::move(oClient));
        }
    }
    uint16_t Port() const { return m_oServer.Port(); }
    // Takes every connection that arrives within timeMs, so that a pending
    // connect completes with its next SYN (the first one is resent after 1 s).
    void AcceptFor(int timeMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeMs);
        while (std::chrono::steady_clock::now() < end)
        {
            m_oServer.Accept(20);
        }
    }

private:
    // For a listener, Linux reports the accept queue's length as tcpi_unacked and its
    // limit as tcpi_sacked; a SYN is dropped once the length exceeds the limit.
    bool QueueFull() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        return getsockopt(m_oServer.Get(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
               info.tcpi_unacked > info.tcpi_sacked;
    }

    CRawServer m_oServer;
    std::vector<CFd> m_oFillers;
};

// Records frames and connection changes; every wait ends after kWaitMs.
class CRecordingConnection : public COrvTCPIPBase
{
public:
    using COrvTCPIPBase::HandleData;

    ~CRecordingConnection() override { StopConnection(); }

    // Runs on the read thread for every frame before it is recorded.
    std::function<void(const std::string&)> onFrame;

    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        return m_oChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }
    bool WaitForFrames(std::size_t count)
    {
        return WaitUntil([&] { return m_oFrames.size() >= count; });
    }
    bool WaitForUps(int count)
    {
        return WaitUntil([&] { return m_iUps >= count; });
    }
    bool WaitForDowns(int count)
    {
        return WaitUntil([&] { return m_iDowns >= count; });
    }

    std::vector<std::string> Frames()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_oFrames;
    }
    std::string Received()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        std::string all;
        for (const std::string& frame : m_oFrames)
        {
            all += frame;
        }
        return all;
    }
    int Ups()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_iUps;
    }
    int Downs()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_iDowns;
    }
    // TCP_NODELAY as the socket had it when the connection came up.
    bool NoDelayAtUp()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_bNoDelay;
    }
    int LastDownSocket()
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        return m_iLastDownSocket;
    }

protected:
    void OnReceive(const char* data, int length) override
    {
        const std::string frame(data, static_cast<std::size_t>(length));
        if (onFrame)
        {
            onFrame(frame);
        }
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_oFrames.push_back(frame);
        m_oChanged.notify_all();
    }
    void OnConnectionChanged(bool up, int socket) override
    {
        COrvTCPIPBase::OnConnectionChanged(up, socket);
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        if (up)
        {
            getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
        }
        std::lock_guard<std::mutex> lock(m_oMutex);
        if (up)
        {
            ++m_iUps;
            m_bNoDelay = noDelay != 0;
        }
        else
        {
            ++m_iDowns;
            m_iLastDownSocket = socket;
        }
        m_oChanged.notify_all();
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    std::vector<std::string> m_oFrames;
    int m_iUps = 0;
    int m_iDowns = 0;
    bool m_bNoDelay = false;
    int m_iLastDownSocket = 0;
};

// A client connected to a raw peer socket (without delayed sends, so small
// writes of the peer arrive apart).
struct ClientAndPeer
{
    CRawServer server;
    std::unique_ptr<CRecordingConnection> client = std::make_unique<CRecordingConnection>();
    CFd peer;

    bool Connect()
    {
        if (client->ConnectToServer("127.0.0.1", server.Port(), kWaitMs) != TCPIP_RESULT_OK)
        {
            return false;
        }
        peer = server.Accept();
        if (peer.Get() < 0)
        {
            return false;
        }
        const int one = 1;
        setsockopt(peer.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return client->WaitForUps(1);
    }
};

// A frame with a prefixSize-byte length prefix (byteOrder 2: most
// significant byte first) and length bytes of payload.
inline std::string MakeFrame(int prefixSize, int byteOrder, std::size_t length, char fill = 'a')
{
    std::string frame;
    for (int i = 0; i < prefixSize; ++i)
    {
        const int shift = byteOrder == 2 ? 8 * (prefixSize - 1 - i) : 8 * i;
        frame += static_cast<char>((static_cast<uint64_t>(length) >> shift) & 0xFF);
    }
    for (std::size_t i = 0; i < length; ++i)
    {
        frame += static_cast<char>(fill + static_cast<char>(i % 23));
    }
    return frame;
}
} // namespace tcptest
