#pragma once
// A TCP listener whose backlog is full: it holds one connection that it never accepts, and
// every further connect to it waits for an answer that never comes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Loopback.h"

class SilentListener
{
public:
    SilentListener(const std::string& address, uint16_t port) : m_oAddress(SocketAddress(address, port))
    {
        const auto* target = reinterpret_cast<const sockaddr*>(&m_oAddress);
        m_iListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_iListener < 0 || ::bind(m_iListener, target, sizeof m_oAddress) != 0 || ::listen(m_iListener, 0) != 0)
            return;
        m_iFiller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_iFiller >= 0)
            (void)::connect(m_iFiller, target, sizeof m_oAddress);
    }
    ~SilentListener()
    {
        for (const int fd : {m_iFiller, m_iListener})
            if (fd >= 0)
                ::close(fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool IsListening() const { return m_iFiller >= 0; }

    // Whether a connect to the listener waits for its answer now, in this network
    // namespace.
    bool HasConnectWaiting() const
    {
        char waiting[32];
        // The remote address and port as the kernel lists them, then the state SYN_SENT.
        std::snprintf(waiting, sizeof waiting, "%08X:%04X 02", m_oAddress.sin_addr.s_addr, ntohs(m_oAddress.sin_port));
        std::ifstream table("/proc/net/tcp");
        std::ostringstream text;
        text << table.rdbuf();
        return text.str().find(waiting) != std::string::npos;
    }

private:
    sockaddr_in m_oAddress;
    int m_iListener = -1;
    int m_iFiller = -1;
};
