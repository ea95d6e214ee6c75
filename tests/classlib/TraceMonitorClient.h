#pragma once

// A remote trace monitor as a user would write one from the protocol
// description: frames "effe" + length + payload + "feef", little-endian
// integers, strings as length and bytes, the password sent scrambled. It
// shares no code with the program's side.

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSeeds.h"
#include "TcpIpTestSupport.h"

namespace monitortest
{
constexpr int32_t kLogin = 0x01000100;
constexpr int32_t kStart = 0x01000200;
constexpr int32_t kStop = 0x01000300;
constexpr int32_t kApplicationInfo = 0x01000400;
constexpr int32_t kTraceLine = 0x01000500;
constexpr int32_t kSetIdFilters = 0x01000600;
constexpr int32_t kClientList = 0x01000700;
constexpr int32_t kSetNameFilter = 0x01000800;
constexpr int32_t kClientName = 0x01000900;
constexpr int32_t kAnswer = 0x01000000;
constexpr int32_t kAcknowledge = kTraceLine + kAnswer;

// How long a test waits to be sure that no answer comes.
constexpr int kSilenceMs = 400;

// How many lines a monitor was told it was left out, from the text of the trace line
// that says so; -1 for any other line.
inline long LeftOutCount(const std::string& line)
{
    const std::size_t at = line.find(" lines were left out for this monitor");
    return at == std::string::npos || at == 0 ? -1 : std::atol(line.c_str() + line.rfind(' ', at - 1) + 1);
}

inline std::string Int(int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    return std::string{static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                       static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
}

inline std::string Str(const std::string& text)
{
    return Int(static_cast<int32_t>(text.size())) + text;
}

inline int32_t IntAt(const std::string& bytes, std::size_t offset)
{
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
    {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return static_cast<int32_t>(bits);
}

// One frame around payload.
inline std::string Frame(const std::string& payload)
{
    std::string frame = "effe" + Int(static_cast<int32_t>(payload.size())) + payload + "feef";
    KeepFuzzSeed("monitor", frame);
    return frame;
}

// The password as the monitor sends it.
inline std::string Scramble(const std::string& clear)
{
    std::string out = clear;
    if (clear.empty())
    {
        return out;
    }
    unsigned char previous = static_cast<unsigned char>(clear.back());
    const unsigned char key = static_cast<unsigned char>(clear.size() & 0xFF);
    for (std::size_t i = 0; i < clear.size(); ++i)
    {
        previous = static_cast<unsigned char>(clear[i]) ^ previous ^ key;
        out[i] = static_cast<char>(previous);
    }
    return out;
}

// A received payload with a cursor after its code.
struct Packet
{
    std::string payload;
    std::size_t cursor = 4;

    int32_t Code() const { return payload.size() >= 4 ? IntAt(payload, 0) : 0; }
    int32_t NextInt()
    {
        const int32_t value = payload.size() >= cursor + 4 ? IntAt(payload, cursor) : INT32_MIN;
        cursor += 4;
        return value;
    }
    std::string NextString()
    {
        const int32_t length = NextInt();
        if (length < 0 || payload.size() < cursor + static_cast<std::size_t>(length))
        {
            return "<bad string>";
        }
        std::string text = payload.substr(cursor, static_cast<std::size_t>(length));
        cursor += static_cast<std::size_t>(length);
        return text;
    }
};

class Client
{
public:
    // Connects to the monitor service at address and port; receiveBuffer,
    // when not 0, is the size of the socket's receive buffer in bytes.
    bool Connect(const std::string& address, uint16_t port, int receiveBuffer = 0)
    {
        m_oSocket = tcptest::CFd(::socket(AF_INET, SOCK_STREAM, 0));
        if (receiveBuffer != 0 &&
            setsockopt(m_oSocket.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0)
        {
            return false;
        }
        const sockaddr_in target = SocketAddress(address, port);
        return connect(m_oSocket.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
    }
    void Close() { m_oSocket.Reset(); }
    // To wait for several clients at once.
    int Descriptor() const { return m_oSocket.Get(); }
    // The client's own port, by which the program knows it.
    uint16_t LocalPort() const { return PortOf(m_oSocket.Get()); }

    bool SendRaw(const std::string& bytes) { return tcptest::WriteAll(m_oSocket.Get(), bytes); }
    bool SendPacket(int32_t code, const std::string& arguments = "") { return SendRaw(Frame(Int(code) + arguments)); }

    // The next frame's payload within timeoutMs; nothing on silence, close
    // or a broken frame.
    std::optional<Packet> Receive(int timeoutMs = tcptest::kWaitMs)
    {
        const std::string header = tcptest::ReadBytes(m_oSocket.Get(), 8, timeoutMs);
        if (header.size() < 8 || header.compare(0, 4, "effe") != 0 || IntAt(header, 4) < 0)
        {
            return std::nullopt;
        }
        const std::size_t length = static_cast<std::size_t>(IntAt(header, 4));
        const std::string rest = tcptest::ReadBytes(m_oSocket.Get(), length + 4, timeoutMs);
        if (rest.size() < length + 4 || rest.compare(length, 4, "feef") != 0)
        {
            return std::nullopt;
        }
        return Packet{rest.substr(0, length)};
    }

    // The next packet that is not a trace line (lines are acknowledged).
    std::optional<Packet> ReceiveAnswer(int timeoutMs = tcptest::kWaitMs)
    {
        for (;;)
        {
            std::optional<Packet> packet = Receive(timeoutMs);
            if (!packet || packet->Code() != kTraceLine)
            {
                return packet;
            }
            Acknowledge();
        }
    }

    // The answer to a request of code with arguments, or nothing.
    std::optional<Packet> Ask(int32_t code, const std::string& arguments = "", int timeoutMs = tcptest::kWaitMs)
    {
        if (!SendPacket(code, arguments))
        {
            return std::nullopt;
        }
        std::optional<Packet> answer = ReceiveAnswer(timeoutMs);
        if (answer && answer->Code() != code + kAnswer)
        {
            return std::nullopt;
        }
        return answer;
    }

    // The login result, or -1 without an answer.
    int32_t Login(const std::string& user, const std::string& clearPassword)
    {
        std::optional<Packet> answer = Ask(kLogin, Str(user) + Str(Scramble(clearPassword)));
        return answer ? answer->NextInt() : -1;
    }

    void Acknowledge() { SendPacket(kAcknowledge, Int(0)); }

    // Whether something waits to be read within timeoutMs; reads nothing.
    bool WaitForData(int timeoutMs = tcptest::kWaitMs) const
    {
        pollfd waiter{m_oSocket.Get(), POLLIN, 0};
        return poll(&waiter, 1, timeoutMs) > 0;
    }

    // Whether the service has closed the connection; reads nothing.
    bool IsClosed() const
    {
        pollfd waiter{m_oSocket.Get(), POLLIN, 0};
        char byte;
        return poll(&waiter, 1, 0) > 0 && recv(m_oSocket.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    // Whether the service closed the connection within timeoutMs.
    bool WaitForClose(int timeoutMs = tcptest::kWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char byte;
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd waiter{m_oSocket.Get(), POLLIN, 0};
            if (poll(&waiter, 1, 50) > 0)
            {
                const ssize_t got = recv(m_oSocket.Get(), &byte, 1, 0);
                if (got <= 0)
                {
                    return true;
                }
            }
        }
        return false;
    }

private:
    tcptest::CFd m_oSocket;
};

// A port that was free on address a moment ago.
inline uint16_t FreePort(const std::string& address)
{
    tcptest::CFd probe(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in local = SocketAddress(address, 0);
    if (bind(probe.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    {
        return 0;
    }
    return PortOf(probe.Get());
}
} // namespace monitortest
