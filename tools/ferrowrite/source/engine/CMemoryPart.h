#pragma once

#include "CEEPromCommandSet.h"
#include "CEEPromType.h"
#include "CErasePlan.h"
#include "CMemoryGeometry.h"
#include "ISpiTransport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The memory part as the engine talks to it: each command of the family's row, composed for
// the type in the part's current page mode, goes out through the transport, with the status
// waits between commands. A cancel ends a wait with 0; the caller notices it itself.
class CMemoryPart
{
public:
    // The CLOSE after a request that timed out: a gateway that did not answer then is
    // unlikely to answer now, and the user should not wait a second client time-out for it.
    static constexpr int CloseAfterTimeoutMs = 1000;
    // The pause between the status polls of a wait that the family's row does not time
    // (before an erase, before the first read): a part that stays busy is asked a few
    // hundred times a second rather than as fast as the gateway answers.
    static constexpr int PollPauseMs = 5;
    // Shown while a status wait lasts longer than half a second.
    using WaitText = std::function<void(const char* text)>;

    CMemoryPart(std::unique_ptr<ISpiTransport> transport, const std::atomic<bool>& cancel, WaitText waitText);
    // Ends the session; after a request that timed out without waiting long for the answer.
    ~CMemoryPart();
    CMemoryPart(const CMemoryPart&) = delete;
    CMemoryPart& operator=(const CMemoryPart&) = delete;

    void SetName(const char* name) { m_poTransport->SetName(name); }
    void SetType(const CEEPromType& type);
    void SetGeometry(const CMemoryGeometry& geometry) { m_oGeometry = geometry; }
    const CMemoryGeometry& GetGeometry() const { return m_oGeometry; }
    const CEEPromCommandSet& Commands() const { return *m_pCommands; }
    void SetStepTimeout(int ms) { m_nStepTimeout = ms; }

    bool IsConnected() const { return m_poTransport->IsConnected(); }
    void AbandonWaits() { m_poTransport->AbandonWaits(); }
    int Connect(const char* address, uint16_t port, uint32_t baudRate, uint8_t signalLevel, uint8_t auxVoltage,
                uint8_t clockMode);
    // Polls the status register until the part is ready; the step time-out gives
    // PROGRAMMER_STEP_TIMEOUT.
    int WaitReady(int delayMs, uint8_t* lastStatus = nullptr);
    // Waits for the part and sets the write-enable latch of a family that has one.
    int PrepareErase();
    // The family's chip erase, if it has one, and its wait.
    int EraseChip();
    int EraseUnit(const CEraseUnit& unit, int64_t typeStart);
    // One packet within one page; pageErase: a buffer program erases its page first.
    int Program(int64_t address, const uint8_t* data, uint32_t length, bool pageErase);
    // Once the last program is done: the write-enable latch cleared.
    int EndWrite();
    // The longest read packet from that address.
    uint32_t ReadPacketLength(int64_t address, uint32_t remaining) const;
    int Read(int64_t address, uint8_t* target, uint32_t length);

private:
    // Every SPI transfer goes through here; rx null sends without receiving.
    int Transfer(const char* tx, int length, char* rx);
    int Send(const std::string& bytes);
    int ReadStatusRegister(uint8_t* status);
    int WriteEnable();
    int ProgramThroughBuffer(int64_t address, const std::string& data, bool pageErase);
    // Opcode and address bytes; with one address byte, address bit 8 travels in the opcode.
    std::string Command(uint8_t opcode, int64_t address, uint32_t wireAddress) const;

    std::unique_ptr<ISpiTransport> m_poTransport;
    const std::atomic<bool>& m_rCancel;
    WaitText m_fWaitText;
    const CEEPromCommandSet* m_pCommands = nullptr;
    unsigned m_nAddressBytes = 1;
    CMemoryGeometry m_oGeometry;
    int m_nStepTimeout = 0;
    bool m_bRequestTimedOut = false;
    // Transmit and receive buffer of the reads: command, address, dummy and data bytes.
    std::vector<char> m_oTransfer;
};
