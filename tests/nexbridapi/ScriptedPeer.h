#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "SimTelegram.h"

// A gateway stand-in whose answers a test writes byte for byte: it accepts
// one client on 127.0.0.1 and sends, for every request frame, the bytes the
// responder returns (nothing when they are empty). For replies the simulated
// gateway never gives: short payloads, duplicates, garbage frames.
class ScriptedPeer
{
public:
    using Responder = std::function<std::vector<uint8_t>(const SimTelegram& request)>;

    explicit ScriptedPeer(Responder responder);
    ~ScriptedPeer();

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t Port() const { return m_wPort; }

    // The encoded confirmation of request with the given data.
    static std::vector<uint8_t> Confirm(const SimTelegram& request, std::vector<uint8_t> data);

private:
    void Serve();

    Responder m_oResponder;
    int m_iListener = -1;
    int m_iClient = -1;
    uint16_t m_wPort = 0;
    std::thread m_oThread;
};
