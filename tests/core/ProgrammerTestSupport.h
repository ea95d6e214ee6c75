#pragma once
// Shared ground of the engine tests: a simulated gateway with one memory part, an
// engine that records its progress, and images that exercise page and unit edges.

#include "CEEPromBuiltinTypes.h"
#include "CHexProgrammer.h"
#include "SimGateway.h"
#include "SimPartFactory.h"
#include "SimPartTransport.h"
#include "TestDeadline.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

// An engine that records what it reports and lets a test act on a progress text.
class RecordingProgrammer : public CHexProgrammer
{
public:
    using CHexProgrammer::CHexProgrammer;

    void OnStart(int totalBytes) override
    {
        CHexProgrammer::OnStart(totalBytes);
        m_oTotals.push_back(totalBytes);
    }
    void OnProgress(int bytes, const char* text) override
    {
        CHexProgrammer::OnProgress(bytes, text);
        m_oTexts.push_back(text);
        if (bytes > 0)
            m_nBytes += bytes;
        if (m_fOnProgress)
            m_fOnProgress(*this, text);
    }
    void OnFinish(const char* text, int result) override
    {
        CHexProgrammer::OnFinish(text, result);
        m_sReport = text;
    }

    bool SawText(const std::string& part) const
    {
        for (const auto& text : m_oTexts)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::vector<int> m_oTotals;
    std::vector<std::string> m_oTexts;
    long long m_nBytes = 0;
    std::string m_sReport;
    std::function<void(RecordingProgrammer&, const std::string&)> m_fOnProgress;
};

inline CEEPromType BuiltinType(const std::string& name)
{
    for (const CEEPromType& type : BuiltinEEPromTypes())
        if (type.GetName() == name)
            return type;
    ADD_FAILURE() << "no built-in type " << name;
    return CEEPromType();
}

// The type without block and page erase, so that sectors are the cheapest unit.
inline CEEPromType SectorOnly(CEEPromType type)
{
    type.blockErase = false;
    type.pageErase = false;
    type.blockEraseTime = -1;
    type.pageEraseTime = -1;
    return type;
}

inline std::vector<uint8_t> Pattern(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// The bytes of every DATA REQ the gateway received, in order.
inline std::vector<std::vector<uint8_t>> SpiTransfers(const SimGateway& gateway)
{
    std::vector<std::vector<uint8_t>> transfers;
    for (const SimTelegram& telegram : gateway.Received())
        if (telegram.command == SimCommand::kSpiDataReq)
            transfers.push_back(telegram.data);
    return transfers;
}

// Transfers that start with opcode, each cut to its first `keep` bytes.
inline std::vector<std::vector<uint8_t>> Commands(const std::vector<std::vector<uint8_t>>& transfers, uint8_t opcode,
                                                  size_t keep)
{
    std::vector<std::vector<uint8_t>> result;
    for (auto& transfer : transfers)
        if (!transfer.empty() && transfer[0] == opcode)
            result.emplace_back(transfer.begin(), transfer.begin() + std::min(keep, transfer.size()));
    return result;
}

inline std::vector<std::vector<uint8_t>> Commands(const SimGateway& gateway, uint8_t opcode, size_t keep)
{
    return Commands(SpiTransfers(gateway), opcode, keep);
}

// One simulated part that the engine reaches in process, without a gateway or a socket.
class PartInProcess : public ::testing::Test
{
protected:
    SimMemoryPart& Attach(const std::string& name, SimPageMode mode = SimPageMode::Standard)
    {
        m_poPart = SimCreatePart(name, mode);
        EXPECT_NE(m_poPart, nullptr) << name;
        m_pPart = m_poPart.get();
        return *m_pPart;
    }

    std::unique_ptr<RecordingProgrammer> MakeEngine(CHexfile* image, const CEEPromType& type, EraseType eraseType)
    {
        auto engine =
            std::make_unique<RecordingProgrammer>(image, std::make_unique<SimPartTransport>(*m_pPart, m_poLog));
        engine->SetSpiParameters(1000000, 2, 0, 0, eraseType);
        engine->SetStepTimeout(Scaled(10000));
        engine->SetDevice(type);
        return engine;
    }

    std::vector<std::vector<uint8_t>> Transfers() const { return m_poLog->Transfers(); }
    std::vector<std::vector<uint8_t>> Commands(uint8_t opcode, size_t keep) const
    {
        return ::Commands(Transfers(), opcode, keep);
    }
    void ClearTransfers() { m_poLog->Clear(); }

    std::shared_ptr<SimTransferLog> m_poLog = std::make_shared<SimTransferLog>();
    std::unique_ptr<SimMemoryPart> m_poPart;
    SimMemoryPart* m_pPart = nullptr;
};

// A gateway on its own loopback address with one simulated part.
class SimulatedPart : public ::testing::Test
{
protected:
    SimMemoryPart& Attach(const std::string& name, SimPageMode mode = SimPageMode::Standard)
    {
        m_pPart = &m_oGateway.SetMemoryPart(name, mode);
        if (!m_oGateway.IsRunning())
        {
            EXPECT_TRUE(m_oGateway.StartOnFreeLoopback(0)) << m_oGateway.LastError();
        }
        return *m_pPart;
    }

    std::unique_ptr<RecordingProgrammer> MakeEngine(CHexfile* image, const CEEPromType& type, EraseType eraseType)
    {
        auto engine = std::make_unique<RecordingProgrammer>(image);
        engine->SetConnection(m_oGateway.Address().c_str(), m_oGateway.Port());
        engine->SetSpiParameters(1000000, 2, 0, 0, eraseType);
        engine->SetStepTimeout(Scaled(10000));
        engine->SetDevice(type);
        return engine;
    }

    SimGateway m_oGateway;
    SimMemoryPart* m_pPart = nullptr;
};
