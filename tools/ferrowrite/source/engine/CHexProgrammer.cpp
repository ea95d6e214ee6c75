#include "CHexProgrammer.h"

#include "CMemoryGeometry.h"
#include "CNexbridClientSPI.h"
#include "COrvThread.h"
#include "EEPromTypeCheck.h"
#include "COrvTimeSpan.h"
#include "NexbridResultCodes.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace
{
constexpr uint32_t MAX_READ_PACKET = 4096;
// The CLOSE after a request that timed out: a gateway that did not answer then is unlikely
// to answer now, and the user should not wait a second client time-out for it.
constexpr int CLOSE_AFTER_TIMEOUT_MS = 1000;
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

// The packet line of the progress texts: prefix, the address in eight hex digits, "(", the
// byte count and rest, with room for a short addition; one goes out per packet.
std::string PacketText(const std::string& prefix, int64_t address, uint32_t count, const char* rest)
{
    const std::string digits = std::to_string(count);
    std::string text;
    text.reserve(prefix.size() + 9 + digits.size() + std::strlen(rest) + 32);
    text += prefix;
    text += CHexfile::HexString(static_cast<uint64_t>(address), 8);
    text += '(';
    text += digits;
    text += rest;
    return text;
}

const char* EraseModeText(EraseMode mode)
{
    switch (mode)
    {
    case ERASE_MODE_BULK:
        return " EraseMode=BULK ";
    case ERASE_MODE_SECTOR:
        return " EraseMode=SECTOR ";
    case ERASE_MODE_BLOCK:
        return " EraseMode=BLOCK ";
    case ERASE_MODE_PAGE:
        return " EraseMode=PAGE ";
    default:
        return " EraseMode=NONE ";
    }
}
} // namespace

CHexProgrammer::CHexProgrammer(CHexfile* image, std::unique_ptr<ISpiTransport> transport)
    : m_pHexfile(image), m_poTransport(transport ? std::move(transport)
                                                 : std::make_unique<CNexbridClientSPI>(CNexbridClientSPI::DefaultTimeoutMs)),
      m_sReadPrefix(gettext("Reading at address ")), m_sWritePrefix(gettext("Data written at address "))
{
}

void CHexProgrammer::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    m_poTransport->SetName(COrvTrace::ComposeTraceName("m_oClient", &m_oTrace).c_str());
    if (m_pHexfile)
        m_pHexfile->SetName(COrvTrace::ComposeTraceName("m_pHexfile", &m_oTrace).c_str());
}

CHexProgrammer::~CHexProgrammer()
{
    Trace(TRACE_DEBUG, [&](std::ostream& text) { text << "Network client wird beendet" << ORV_TRACE_LOCATION; });
    if (m_poTransport->IsConnected())
        m_poTransport->CloseSession(m_bRequestTimedOut ? CLOSE_AFTER_TIMEOUT_MS : CNexbridClientSPI::DefaultTimeoutMs);
}

void CHexProgrammer::OnStart(int)
{
    m_sResultText.clear();
}

void CHexProgrammer::OnFinish(const char*, int) {}

void CHexProgrammer::OnProgress(int, const char* text)
{
    m_sResultText = text ? text : "";
}

void CHexProgrammer::SetConnection(const char* address, uint16_t port)
{
    m_sAddress = address ? address : "";
    m_nPort = port;
}

void CHexProgrammer::SetSpiParameters(int baudRate, uint8_t signalLevel, uint8_t auxVoltage, uint8_t clockMode,
                                      int eraseType)
{
    m_nBaudRate = baudRate;
    m_nSignalLevel = signalLevel;
    m_nAuxVoltage = auxVoltage;
    m_nClockMode = clockMode;
    m_nEraseType = eraseType;
}

void CHexProgrammer::SetStepTimeout(int ms)
{
    m_nStepTimeout = ms;
}

int CHexProgrammer::SetDevice(const CEEPromType& type)
{
    m_oType = type;
    m_pCommands = CEEPromCommandSet::ForFamily(type.GetFamily());
    m_oGeometry = CMemoryGeometry(type);
    PlanErase();
    return m_oPlan.GetMode();
}

uint64_t CHexProgrammer::LargestMemoryBytes(const CEEPromType& type)
{
    return CMemoryGeometry::Largest(type).MemoryBytes();
}

bool CHexProgrammer::AcceptsType(const CEEPromType& type)
{
    return EEPromTypeProblem(type) == nullptr;
}

void CHexProgrammer::PlanErase()
{
    m_oPlan = CErasePlan::Choose(m_nEraseType, m_oType, m_oGeometry, m_pHexfile, m_poFillImage != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Connection and status

int CHexProgrammer::Connect()
{
    // The cancel flag stays: one engine runs one operation, and a cancel that came before
    // a later connect (the verify after a write) must not be lost.
    if (m_poTransport->IsConnected())
        return 0;
    Trace(TRACE_DEBUG,
          [&](std::ostream& text) {
              text << "Network client fuer SPI wird gestartet, IP=" << m_sAddress << ", Port=" << m_nPort
                   << ORV_TRACE_LOCATION;
          });
    return Noted(m_poTransport->ConnectAndSetGlobals(m_sAddress.c_str(), m_nPort, static_cast<uint32_t>(m_nBaudRate),
                                                     m_nSignalLevel, m_nAuxVoltage, m_nClockMode));
}

int CHexProgrammer::Noted(int result)
{
    if ((result & 0xFF0000) == NexbridResult::Timeout)
        m_bRequestTimedOut = true;
    return result;
}

int CHexProgrammer::Transfer(const char* tx, int length, char* rx)
{
    return Noted(m_poTransport->DataReq(tx, length, rx, rx ? length : 0));
}

int CHexProgrammer::Send(const std::string& bytes)
{
    return Transfer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

int CHexProgrammer::ReadStatusRegister(uint8_t* status)
{
    // The second byte only clocks the status out.
    char buffer[2] = {static_cast<char>(m_pCommands->statusOpcode), 0};
    const int result = Transfer(buffer, 2, buffer);
    if (result == 0 && status)
        *status = static_cast<uint8_t>(buffer[1]);
    return result;
}

int CHexProgrammer::WriteEnable()
{
    if (m_pCommands->writeEnableOpcode == 0)
        return 0;
    return Send(std::string(1, static_cast<char>(m_pCommands->writeEnableOpcode)));
}

int CHexProgrammer::WaitReady(int delayMs, uint8_t* lastStatus)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    const auto start = std::chrono::steady_clock::now();
    uint8_t status = commands.BusyStatus();
    int result = 0;
    // The first poll goes out at once: a part is mostly ready by the time the next request
    // reaches it, and a sleep per packet would dominate the transfer time.
    bool first = true;
    while (!commands.IsReady(status) && result == 0 && !m_bCancel)
    {
        if (!first && delayMs > 0)
            SleepFor(0, delayMs);
        first = false;
        result = ReadStatusRegister(&status);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Translated only when shown: a lookup on every poll would cost more than the poll's own work.
        if (elapsed > WAIT_TEXT_AFTER)
            OnProgress(-1, WithStatus(gettext(commands.waitText), status).c_str());
        if (result == 0 && !commands.IsReady(status) && elapsed > std::chrono::milliseconds(m_nStepTimeout))
            result = PROGRAMMER_STEP_TIMEOUT;
    }
    if (lastStatus)
        *lastStatus = status;
    return result;
}

int CHexProgrammer::ReadPageMode()
{
    uint8_t status = 0;
    const int result = WaitReady(0, &status);
    if (result != 0 || m_bCancel)
        return result;
    const CMemoryGeometry geometry = CMemoryGeometry(m_oType).ForStatus(status);
    if (geometry.GetPageSize() != m_oGeometry.GetPageSize())
    {
        m_oGeometry = geometry;
        PlanErase();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Checks before anything is sent

int CHexProgrammer::RefuseType()
{
    const char* problem = EEPromTypeProblem(m_oType);
    if (!problem)
        return 0;
    std::string text;
    if (problem == EEPromTypeTooLarge)
        text = gettext("The memory type is larger than the 256 MiB the program can hold: ") + m_oType.GetName();
    else
        text = gettext("The memory type cannot be used: ") + m_oType.GetName() + " (" + gettext(problem) + ")";
    OnProgress(-1, (text + "\n").c_str());
    return PROGRAMMER_INVALID_TYPE;
}

int CHexProgrammer::CheckImageFits(uint64_t memoryBytes)
{
    if (!m_pHexfile)
        return 0;
    const int64_t size = static_cast<int64_t>(memoryBytes);
    for (const auto& block : m_pHexfile->GetBlocks())
    {
        if (block->GetLength() == 0)
            continue;
        if (block->GetStart() < 0 || block->GetEnd() >= size)
        {
            const int64_t outside = block->GetStart() < 0 ? block->GetStart() : std::max(block->GetStart(), size);
            const std::string text = gettext("Data outside of the memory at address ") +
                                     CHexfile::HexString(static_cast<uint64_t>(outside), 8) +
                                     gettext(", memory size ") + CHexfile::HexString(static_cast<uint64_t>(size), 8) +
                                     ".\n";
            OnProgress(-1, text.c_str());
            return PROGRAMMER_OUT_OF_RANGE;
        }
    }
    return 0;
}

int CHexProgrammer::CheckSetup()
{
    // Checked before anything is allocated for the memory or sent to it.
    if (const int result = RefuseType())
        return result;
    // The page mode is not known yet: the largest memory the part can be.
    return CheckImageFits(LargestMemoryBytes(m_oType));
}

// ---------------------------------------------------------------------------------------------
// Erasing

int CHexProgrammer::PrepareErase()
{
    // The write-enable latch is ignored while the part is busy: wait for it first.
    int result = WaitReady(0);
    if (result == 0 && !m_bCancel)
        result = WriteEnable();
    return result;
}

int CHexProgrammer::EraseBulk()
{
    m_oReport.MarkBulkErase();
    OnProgress(0, gettext("Bulk erasing memory chip, waiting for completion ..."));
    int result = PrepareErase();
    const CEEPromCommandSet::EraseCommand* chip = m_pCommands->Erase(ERASE_MODE_BULK);
    if (result == 0 && !m_bCancel && chip)
    {
        result = Send(std::string(chip->bytes));
        if (result == 0)
            result = WaitReady(m_pCommands->eraseWaitMs);
    }
    return result;
}

int CHexProgrammer::EraseUnit(const CEraseUnit& unit, int64_t typeStart)
{
    int result = PrepareErase();
    if (unit.mode == ERASE_MODE_SECTOR)
        OnProgress(0, (gettext("Sector erasing memory chip, waiting for completion ...") +
                       std::to_string(typeStart / unit.size))
                          .c_str());
    else
        OnProgress(0, gettext("Block erasing memory chip, waiting for completion ..."));
    if (result != 0 || m_bCancel)
        return result;
    // Erase addresses take the family's least number of bytes, whatever the type's width.
    const unsigned bytes = std::max<unsigned>(m_pCommands->minEraseAddressBytes, m_oType.GetAddressBytes());
    result = Send(std::string(unit.command) + IntToBigEndianBytes(static_cast<int>(m_oGeometry.UnitAddress(typeStart)),
                                                                  static_cast<int>(bytes)));
    if (result == 0)
        result = WaitReady(m_pCommands->eraseWaitMs);
    return result;
}

int CHexProgrammer::EraseStep()
{
    if (m_bCancel)
        return 0;
    if (m_oPlan.GetMode() == ERASE_MODE_BULK)
        return EraseBulk();
    const CEraseUnit* unit = m_oPlan.GetUnit();
    // PAGE erases in the program command.
    if (!unit || unit->mode == ERASE_MODE_PAGE)
        return 0;
    int result = 0;
    for (int64_t start : m_oPlan.Starts(unit->mode))
    {
        if (result != 0 || m_bCancel)
            break;
        result = EraseUnit(*unit, start);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Writing, reading, verifying

std::string CHexProgrammer::Command(uint8_t opcode, int64_t address, uint32_t wireAddress) const
{
    // With one address byte, address bit 8 travels in the opcode; wider addresses carry it
    // themselves.
    const unsigned addressBytes = m_oType.GetAddressBytes();
    if (addressBytes == 1 && address >= 256)
        opcode |= m_pCommands->ninthAddressBit;
    return static_cast<char>(opcode) + IntToBigEndianBytes(static_cast<int>(wireAddress), static_cast<int>(addressBytes));
}

int CHexProgrammer::ProgramPacket(int64_t address, const uint8_t* data, uint32_t length)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    // Opcode and address, then the data: built in one buffer, as a packet goes out per page.
    const std::string bytes(reinterpret_cast<const char*>(data), length);
    if (commands.program == CEEPromCommandSet::PROGRAM_BUFFER)
        return ProgramThroughBuffer(address, bytes);
    if (commands.program != CEEPromCommandSet::PROGRAM_PAGE)
        return 0;
    int result = WaitReady(commands.programWaitMs);
    if (result != 0 || m_bCancel)
        return result;
    result = WriteEnable();
    if (result != 0)
        return result;
    return Send(Command(commands.programOpcode, address, static_cast<uint32_t>(address)) + bytes);
}

int CHexProgrammer::ProgramThroughBuffer(int64_t address, const std::string& data)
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
        if (result != 0 || m_bCancel)
            return result;
    }
    result = Send(Command(commands.bufferWriteOpcode, 0, offset) + data);
    if (result != 0)
        return result;
    const uint8_t program =
        m_oPlan.GetMode() == ERASE_MODE_PAGE ? commands.bufferToPageEraseOpcode : commands.bufferToPageOpcode;
    result = Send(Command(program, 0, pageBits));
    if (result == 0)
        result = WaitReady(commands.programWaitMs);
    return result;
}

template <typename Step>
int CHexProgrammer::ForEachPacket(const CHexBlock& block, Step&& step)
{
    int result = 0;
    int number = 0;
    for (uint32_t done = 0, n = 0; result == 0 && done < block.GetLength() && !m_bCancel; done += n)
        result = step(++number, block.GetStart() + done, done, n);
    return m_bCancel ? PROGRAMMER_CANCELLED : result;
}

template <typename Step>
int CHexProgrammer::ForEachBlock(int result, Step&& step)
{
    if (m_pHexfile)
        for (const auto& block : m_pHexfile->GetBlocks())
        {
            if (result != 0 || m_bCancel)
                break;
            result = step(*block);
        }
    return m_bCancel ? PROGRAMMER_CANCELLED : result;
}

int CHexProgrammer::WriteBlock(const CHexBlock& block)
{
    Trace(TRACE_INFO,
          [&](std::ostream& text)
          {
              text << "Writing data block at Offset 0x" << std::hex << block.GetStart() << std::dec
                   << ", length= " << block.GetLength();
          });
    return ForEachPacket(block,
                         [&](int packet, int64_t address, uint32_t done, uint32_t& n)
                         {
                             // Up to the end of the page: a program packet never crosses a page boundary.
                             const uint32_t page = m_oGeometry.GetPageSize();
                             n = std::min<uint32_t>(page - static_cast<uint32_t>(address % page),
                                                    block.GetLength() - done);
                             const int result = ProgramPacket(address, block.GetData() + done, n);
                             Trace(TRACE_DEBUG,
                                   [&](std::ostream& text)
                                   {
                                       text << "Packet # " << packet << " written at Offset 0x" << std::hex << address
                                            << std::dec << ", length= " << n << ", RC=" << std::hex << result
                                            << ORV_TRACE_LOCATION;
                                   });
                             std::string text = PacketText(m_sWritePrefix, address, n, " bytes).  \n");
                             text += EraseModeText(m_oPlan.GetMode());
                             OnProgress(static_cast<int>(n), text.c_str());
                             return result;
                         });
}

uint32_t CHexProgrammer::ReadPacketLength(int64_t address, uint32_t remaining) const
{
    uint32_t n = std::min(remaining, MAX_READ_PACKET);
    if (m_pCommands->maxReadPacket > 0)
        n = std::min(n, static_cast<uint32_t>(m_pCommands->maxReadPacket));
    const uint32_t page = m_oGeometry.GetPageSize();
    if (m_pCommands->readWithinPage)
        n = std::min(n, page - static_cast<uint32_t>(address % page));
    return n;
}

int CHexProgrammer::ReadPacket(int64_t address, uint8_t* target, uint32_t n)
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

int CHexProgrammer::ReadBlock(CHexBlock& target, const CHexBlock* compare)
{
    Trace(TRACE_INFO,
          [&](std::ostream& text)
          {
              text << "Reading data at Offset 0x" << std::hex << target.GetStart() << std::dec
                   << ", length= " << target.GetLength();
          });
    const int result =
        ForEachPacket(target,
                      [&](int packet, int64_t address, uint32_t done, uint32_t& n)
                      {
                          n = ReadPacketLength(address, target.GetLength() - done);
                          // A part still busy with a program or erase would answer with garbage.
                          int result = packet == 1 ? WaitReady(0) : 0;
                          if (result != 0 || m_bCancel)
                          {
                              n = 0;
                              return result;
                          }
                          uint8_t* received = target.GetData() + done;
                          result = ReadPacket(address, received, n);
                          int64_t mismatch = -1;
                          // memcmp first: the byte-wise search runs only where something differs.
                          if (result == 0 && compare && std::memcmp(received, compare->GetData() + done, n) != 0)
                          {
                              const auto diff = std::mismatch(received, received + n, compare->GetData() + done);
                              if (diff.first != received + n)
                              {
                                  mismatch = address + (diff.first - received);
                                  result = PROGRAMMER_VERIFY_FAILED;
                              }
                          }
                          Trace(TRACE_DEBUG,
                                [&](std::ostream& text)
                                {
                                    text << "Packet #" << packet << " read from Offset 0x" << std::hex << address
                                         << std::dec << ", length= " << n << ", RC=" << std::hex << result
                                         << ORV_TRACE_LOCATION;
                                });
                          std::string text = PacketText(m_sReadPrefix, address, n, "bytes).  \n");
                          if (mismatch >= 0)
                              text += gettext("Mismatch at address ") +
                                      CHexfile::HexString(static_cast<uint64_t>(mismatch), 8) + ".\n";
                          OnProgress(static_cast<int>(n), text.c_str());
                          return result;
                      });
    if (result == PROGRAMMER_CANCELLED)
        Trace(TRACE_WARNING,
              [](std::ostream& text) { text << "Operation is cancelled, no longer transferring data."; });
    return result;
}

int CHexProgrammer::ConnectToPart()
{
    int result = Connect();
    // Without the page size every address of a part with page modes would be wrong: its
    // failure counts.
    if (result == 0 && m_pCommands->HasPageModes())
        result = ReadPageMode();
    return result;
}

int CHexProgrammer::BeginOperation(bool wholeMemory)
{
    int result = CheckSetup();
    if (result == 0)
        result = ConnectToPart();
    if (result != 0)
        return result;
    if (wholeMemory && m_pHexfile)
    {
        m_pHexfile->Clear();
        m_pHexfile->AddBlock(0, nullptr, static_cast<uint32_t>(m_oGeometry.MemoryBytes()));
    }
    // Now that the page mode is known, the image must fit the memory as the part holds it.
    result = CheckImageFits(m_oGeometry.MemoryBytes());
    if (result == 0)
        OnStart(m_pHexfile ? static_cast<int>(m_pHexfile->GetTotalSize()) : 0);
    return result;
}

int CHexProgrammer::Write()
{
    int result = BeginOperation();
    if (result != 0)
        return result;
    result = EraseStep();
    if (m_bCancel)
        result = PROGRAMMER_CANCELLED;
    m_oReport.MarkWrite();
    result = ForEachBlock(result, [this](const CHexBlock& block) { return WriteBlock(block); });
    if (result == 0 && m_pCommands->writeDisableOpcode != 0)
    {
        // Write disable only once the last program is done; it is ignored while the part is busy.
        result = WaitReady(m_pCommands->programWaitMs);
        if (result == 0)
            result = Send(std::string(1, static_cast<char>(m_pCommands->writeDisableOpcode)));
        if (m_bCancel)
            result = PROGRAMMER_CANCELLED;
    }
    if (result == PROGRAMMER_CANCELLED)
        Trace(TRACE_WARNING,
              [](std::ostream& text) { text << "Operation is cancelled, no longer transferring data."; });
    return result;
}

int CHexProgrammer::Verify()
{
    m_oReport.MarkVerify();
    return ForEachBlock(BeginOperation(),
                        [this](const CHexBlock& block)
                        {
                            CHexBlock copy(block.GetStart(), block.GetData(), block.GetLength());
                            const int result = ReadBlock(copy, &block);
                            if (result != 0)
                                Trace(TRACE_ERROR,
                                      [](std::ostream& text) { text << "Verify of memory block failed."; });
                            else
                                Trace(TRACE_DEBUG, [](std::ostream& text)
                                      { text << "Verify of memory block okay." << ORV_TRACE_LOCATION; });
                            return result;
                        });
}

int CHexProgrammer::Read()
{
    m_oReport.MarkRead();
    const int result =
        ForEachBlock(BeginOperation(m_bWholeMemory), [this](CHexBlock& block) { return ReadBlock(block, nullptr); });
    if (result != 0)
    {
        Trace(TRACE_ERROR, [](std::ostream& text) { text << "Reading of memory block failed."; });
        // Half a memory must never pass for a copy of it.
        if (m_pHexfile)
            m_pHexfile->Clear();
    }
    return result;
}

int CHexProgrammer::Clear()
{
    int result = CheckSetup();
    if (result != 0)
        return result;
    if (m_nEraseType == ERASE_TYPE_FULL && m_oType.HasBulkErase() && m_pCommands->HasChipErase())
    {
        result = Connect();
        if (result == 0)
            result = EraseBulk();
        if (m_bCancel)
            result = PROGRAMMER_CANCELLED;
        return result;
    }
    if (m_nEraseType == ERASE_TYPE_FULL || (m_nEraseType == ERASE_TYPE_VALUE && !m_pHexfile))
    {
        // No chip erase: the erased value 0xFF (or the fill value) is written over the whole
        // memory and verified. The memory's size may follow its page mode, so the part is
        // asked first.
        result = ConnectToPart();
        if (m_bCancel)
            result = PROGRAMMER_CANCELLED;
        if (result != 0)
            return result;
        const uint8_t fill = m_nEraseType == ERASE_TYPE_FULL ? 0xFF : m_nFillValue;
        m_poFillImage = std::make_unique<CHexfile>();
        m_poFillImage->AddBlock(std::make_unique<CHexBlock>(0, std::vector<uint8_t>(m_oGeometry.MemoryBytes(), fill)));
        m_pHexfile = m_poFillImage.get();
        PlanErase();
    }
    result = Write();
    if (result == 0)
        result = Verify();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Report

void CHexProgrammer::Finish(int result)
{
    m_sResultText = m_oReport.Text(result, m_sResultText);
    OnFinish(m_sResultText.c_str(), result);
}
