/*
 * Runs a one-client TCP server on a free loopback port, whose thread answers each decoded request
 * frame with the bytes a responder callback returns. The serving thread starts only once the
 * listener is bound and its port is known. The destructor shuts the listener down, which wakes
 * that thread from its poll, joins it and only then closes the sockets the thread used.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FuzzSeeds.h"
#include "Loopback.h"
#include "SimFrameReader.h"

ScriptedPeer::ScriptedPeer(Responder responder) : m_oResponder(std::move(responder))
{
    m_iListener = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(0);
    // When socket, bind or listen fail, no thread starts and Port stays 0.
    if (m_iListener < 0 || bind(m_iListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_iListener, 1) != 0)
        return;
    m_wPort = PortOf(m_iListener);
    if (m_wPort != 0)
        m_oThread = std::thread(&ScriptedPeer::Serve, this);
}

ScriptedPeer::~ScriptedPeer()
{
    // Wakes the accept or the receive of the serving thread.
    shutdown(m_iListener, SHUT_RDWR);
    if (m_oThread.joinable())
        m_oThread.join();
    if (m_iClient >= 0)
        close(m_iClient);
    if (m_iListener >= 0)
        close(m_iListener);
}

std::vector<uint8_t> ScriptedPeer::Confirm(const SimTelegram& request, std::vector<uint8_t> data)
{
    return SimTelegram::Make(request.command | SimTelegram::kConfirmationBit, request.number, std::move(data)).Encode();
}

void ScriptedPeer::Serve()
{
    pollfd listening{m_iListener, POLLIN, 0};
    if (poll(&listening, 1, -1) <= 0 || (listening.revents & POLLIN) == 0)
        return;
    m_iClient = accept(m_iListener, nullptr, nullptr);
    if (m_iClient < 0)
        return;
    SimFrameReader reader;
    uint8_t buffer[4096];
    for (;;)
    {
        pollfd fds[2] = {{m_iClient, POLLIN, 0}, {m_iListener, POLLIN, 0}};
        // An event on the listener means the destructor shut it down, so serving ends.
        if (poll(fds, 2, -1) <= 0 || fds[1].revents != 0)
            return;
        const ssize_t got = recv(m_iClient, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        reader.Append(buffer, static_cast<size_t>(got));
        // One receive may carry several frames or part of one; the reader keeps the rest for the
        // next receive.
        while (auto frame = reader.Next())
        {
            const auto request = SimTelegram::Decode(*frame);
            if (!request)
                continue;
            const std::vector<uint8_t> reply = m_oResponder(*request);
            KeepFuzzSeed("telegrams", std::string(reply.begin(), reply.end()));
            // MSG_NOSIGNAL turns a client that has gone into a send error instead of a SIGPIPE
            // that would end the test process.
            if (!reply.empty() && send(m_iClient, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                return;
        }
    }
}
