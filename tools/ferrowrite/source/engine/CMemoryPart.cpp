#include "CMemoryPart.h"

#include "CNexbridClientSPI.h"
#include "COrvThread.h"
#include "CProgrammerReport.h"
#include "NexbridResultCodes.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
constexpr uint32_t MAX_READ_PACKET = 4096;
constexpr auto WAIT_TEXT_AFTER = std::chrono::milliseconds(500);

// The status byte in place of the "%02X" of a translated text; the translation is
// never used as a format string.
std::string WithStatus(const char* text, uint8_t status)
{
    const std::string hex = {HexDigitsUpper[status >> 4], HexDigitsUpper[status & 0x0F]};
    std::string result = text;
    const size_t at = result.find("%02X");
    if (at == std::string::npos)
        return result + hex;
    return result.replace(at, 4, hex);
}
} // namespace

CMemoryPart::CMemoryPart(std::unique_ptr<ISpiTransport> transport, const std::atomic<bool>& cancel, WaitText waitText)
    : m_poTransport(std::move(transport)), m_rCancel(cancel), m_fWaitText(std::move(waitText)),
      m_pCommands(CEEPromCommandSet::ForFamily(EEPROM_FAMILY_ST))
{
}

CMemoryPart::~CMemoryPart()
{
    if (m_poTransport->IsConnected())
        m_poTransport->CloseSession(m_bRequestTimedOut ? CloseAfterTimeoutMs : CNexbridClientSPI::DefaultTimeoutMs);
}

void CMemoryPart::SetType(const CEEPromType& type)
{
    // An unknown family never reaches a command: every operation refuses its type first.
    if (const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(type.GetFamily()))
        m_pCommands = commands;
    m_nAddressBytes = type.GetAddressBytes();
    m_oGeometry = CMemoryGeometry(type);
}

int CMemoryPart::Connect(const char* address, uint16_t port, uint32_t baudRate, uint8_t signalLevel, uint8_t auxVoltage,
                         uint8_t clockMode)
{
    if (m_poTransport->IsConnected())
        return 0;
    const int result = m_poTransport->ConnectAndSetGlobals(address, port, baudRate, signalLevel, auxVoltage, clockMode);
    m_bRequestTimedOut = m_bRequestTimedOut || (result & 0xFF0000) == NexbridResult::Timeout;
    return result;
}

int CMemoryPart::Transfer(const char* tx, int length, char* rx)
{
    const int result = m_poTransport->DataReq(tx, length, rx, rx ? length : 0);
    m_bRequestTimedOut = m_bRequestTimedOut || (result & 0xFF0000) == NexbridResult::Timeout;
    return result;
}

int CMemoryPart::Send(const std::string& bytes)
{
    return Transfer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

int CMemoryPart::ReadStatusRegister(uint8_t* status)
{
    // The second byte only clocks the status out.
    char buffer[2] = {static_cast<char>(m_pCommands->statusOpcode), 0};
    const int result = Transfer(buffer, 2, buffer);
    if (result == 0 && status)
        *status = static_cast<uint8_t>(buffer[1]);
    return result;
}

int CMemoryPart::WriteEnable()
{
    if (m_pCommands->writeEnableOpcode == 0)
        return 0;
    return Send(std::string(1, static_cast<char>(m_pCommands->writeEnableOpcode)));
}

int CMemoryPart::WaitReady(int delayMs, uint8_t* lastStatus)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    const auto start = std::chrono::steady_clock::now();
    uint8_t status = commands.BusyStatus();
    int result = 0;
    // The first poll goes out at once: a part is mostly ready by the time the next request
    // reaches it, and a sleep per packet would dominate the transfer time.
    bool first = true;
    while (!commands.IsReady(status) && result == 0 && !m_rCancel)
    {
        if (!first && delayMs > 0)
            SleepFor(0, delayMs);
        first = false;
        result = ReadStatusRegister(&status);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Translated only when shown: a lookup on every poll would cost more than the poll's own work.
        if (elapsed > WAIT_TEXT_AFTER)
            m_fWaitText(WithStatus(gettext(commands.waitText), status).c_str());
        if (result == 0 && !commands.IsReady(status) && elapsed > std::chrono::milliseconds(m_nStepTimeout))
            result = PROGRAMMER_STEP_TIMEOUT;
    }
    if (lastStatus)
        *lastStatus = status;
    return result;
}

int CMemoryPart::PrepareErase()
{
    // The write-enable latch is ignored while the part is busy: wait for it first.
    int result = WaitReady(PollPauseMs);
    if (result == 0 && !m_rCancel)
        result = WriteEnable();
    return result;
}

int CMemoryPart::EraseChip()
{
    int result = PrepareErase();
    const CEEPromCommandSet::EraseCommand* chip = m_pCommands->Erase(ERASE_MODE_BULK);
    if (result == 0 && !m_rCancel && chip)
    {
        result = Send(std::string(chip->bytes));
        if (result == 0)
            result = WaitReady(m_pCommands->eraseWaitMs);
    }
    return result;
}

int CMemoryPart::EraseUnit(const CEraseUnit& unit, int64_t typeStart)
{
    int result = PrepareErase();
    if (result != 0 || m_rCancel)
        return result;
    // Erase addresses take the family's least number of bytes, whatever the type's width.
    const unsigned bytes = std::max<unsigned>(m_pCommands->minEraseAddressBytes, m_nAddressBytes);
    const int address = static_cast<int>(m_oGeometry.UnitAddress(typeStart));
    result = Send(std::string(unit.command) + IntToBigEndianBytes(address, static_cast<int>(bytes)));
    if (result == 0)
        result = WaitReady(m_pCommands->eraseWaitMs);
    return result;
}

std::string CMemoryPart::Command(uint8_t opcode, int64_t address, uint32_t wireAddress) const
{
    // With one address byte, address bit 8 travels in the opcode; wider addresses carry it
    // themselves.
    if (m_nAddressBytes == 1 && address >= 256)
        opcode |= m_pCommands->ninthAddressBit;
    return static_cast<char>(opcode) +
           IntToBigEndianBytes(static_cast<int>(wireAddress), static_cast<int>(m_nAddressBytes));
}

int CMemoryPart::Program(int64_t address, const uint8_t* data, uint32_t length, bool pageErase)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    // Opcode and address, then the data: built in one buffer, as a packet goes out per page.
    const std::string bytes(reinterpret_cast<const char*>(data), length);
    if (commands.program == CEEPromCommandSet::PROGRAM_BUFFER)
        return ProgramThroughBuffer(address, bytes, pageErase);
    if (commands.program != CEEPromCommandSet::PROGRAM_PAGE)
        return 0;
    int result = WaitReady(commands.programWaitMs);
    if (result != 0 || m_rCancel)
        return result;
    result = WriteEnable();
    if (result != 0)
        return result;
    return Send(Command(commands.programOpcode, address, static_cast<uint32_t>(address)) + bytes);
}

int CMemoryPart::ProgramThroughBuffer(int64_t address, const std::string& data, bool pageErase)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    uint32_t pageBits = 0;
    uint32_t offset = 0;
    m_oGeometry.SplitPageAddress(address, pageBits, offset);
    int result = 0;
    if (offset != 0 || data.size() < m_oGeometry.GetPageSize())
    {
        // The page goes through the buffer whole: fetch it first so the rest of it survives.
        result = Send(Command(commands.pageToBufferOpcode, 0, pageBits));
        if (result == 0)
            result = WaitReady(commands.pageToBufferWaitMs);
        if (result != 0 || m_rCancel)
            return result;
    }
    result = Send(Command(commands.bufferWriteOpcode, 0, offset) + data);
    if (result != 0)
        return result;
    const uint8_t program = pageErase ? commands.bufferToPageEraseOpcode : commands.bufferToPageOpcode;
    result = Send(Command(program, 0, pageBits));
    if (result == 0)
        result = WaitReady(commands.programWaitMs);
    return result;
}

int CMemoryPart::EndWrite()
{
    if (m_pCommands->writeDisableOpcode == 0)
        return 0;
    // Write disable only once the last program is done; it is ignored while the part is busy.
    const int result = WaitReady(m_pCommands->programWaitMs);
    return result != 0 ? result : Send(std::string(1, static_cast<char>(m_pCommands->writeDisableOpcode)));
}

uint32_t CMemoryPart::ReadPacketLength(int64_t address, uint32_t remaining) const
{
    uint32_t n = std::min(remaining, MAX_READ_PACKET);
    if (m_pCommands->maxReadPacket > 0)
        n = std::min(n, static_cast<uint32_t>(m_pCommands->maxReadPacket));
    const uint32_t page = m_oGeometry.GetPageSize();
    if (m_pCommands->readWithinPage)
        n = std::min(n, page - static_cast<uint32_t>(address % page));
    return n;
}

int CMemoryPart::Read(int64_t address, uint8_t* target, uint32_t n)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    const std::string command = Command(commands.readOpcode, address, m_oGeometry.WireAddress(address));
    const size_t header = command.size() + static_cast<size_t>(commands.readDummyBytes);
    m_oTransfer.assign(header + n, 0);
    std::memcpy(m_oTransfer.data(), command.data(), command.size());
    const int size = static_cast<int>(m_oTransfer.size());
    const int result = Transfer(m_oTransfer.data(), size, m_oTransfer.data());
    if (result == 0)
        std::memcpy(target, m_oTransfer.data() + header, n);
    return result;
}
