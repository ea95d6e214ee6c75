#pragma once
// The engine's transport to a simulated memory part in the same process: every DATA REQ
// is one chip-select cycle of the part, recorded for the test to look at. No socket.

#include "ISpiTransport.h"
#include "SimGateway.h"
#include "SimSpiTarget.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The values of the engine's last connection.
struct SimConnection
{
    std::string address;
    uint16_t port = 0;
    SimSpiGlobals globals;

    bool operator==(const SimConnection&) const = default;
};

// What the engine sent, shared between the transport that the engine owns and the test.
class SimTransferLog
{
public:
    void Add(std::vector<uint8_t> transfer)
    {
        std::lock_guard lock(m_oMutex);
        m_oTransfers.push_back(std::move(transfer));
    }
    std::vector<std::vector<uint8_t>> Transfers() const
    {
        std::lock_guard lock(m_oMutex);
        return m_oTransfers;
    }
    void Clear()
    {
        std::lock_guard lock(m_oMutex);
        m_oTransfers.clear();
    }
    void AddConnect(SimConnection connection)
    {
        std::lock_guard lock(m_oMutex);
        m_oConnection = std::move(connection);
        ++m_nConnects;
    }
    size_t Connects() const { return m_nConnects; }
    SimConnection LastConnection() const
    {
        std::lock_guard lock(m_oMutex);
        return m_oConnection;
    }

private:
    mutable std::mutex m_oMutex;
    std::vector<std::vector<uint8_t>> m_oTransfers;
    SimConnection m_oConnection;
    std::atomic<size_t> m_nConnects{0};
};

class SimPartTransport : public ISpiTransport
{
public:
    SimPartTransport(SimSpiTarget& part, std::shared_ptr<SimTransferLog> log) : m_rPart(part), m_poLog(std::move(log))
    {
    }

    void SetName(const char*) override {}
    int ConnectAndSetGlobals(const char* address, uint16_t port, uint32_t baudRate, uint8_t signalLevel,
                             uint8_t voltage, uint8_t clockMode) override
    {
        m_poLog->AddConnect({address ? address : "", port, {baudRate, signalLevel, voltage, clockMode}});
        m_bConnected = true;
        return 0;
    }
    int DataReq(const char* tx, int txLength, char* rx, int rxLength) override
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(txLength, rxLength)), 0);
        std::memcpy(bytes.data(), tx, static_cast<size_t>(txLength));
        m_poLog->Add(bytes);
        const std::vector<uint8_t> received = m_rPart.Transfer(bytes);
        if (rx)
            std::memcpy(rx, received.data(), std::min(received.size(), static_cast<size_t>(rxLength)));
        return 0;
    }
    bool IsConnected() const override { return m_bConnected; }
    void AbandonWaits() override {}
    void CloseSession(int) override { m_bConnected = false; }

private:
    SimSpiTarget& m_rPart;
    std::shared_ptr<SimTransferLog> m_poLog;
    bool m_bConnected = false;
};
