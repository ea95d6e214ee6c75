#include "CHexProgrammer.h"

#include "COrvThread.h"
#include "COrvTimeSpan.h"
#include "NexbridResultCodes.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
constexpr uint32_t MAX_READ_PACKET = 4096;
// Largest page the engine accepts: a program packet must fit one telegram.
constexpr int MAX_PAGE_SIZE = 16384;
// Largest memory the engine works on: a whole-memory read or a clear without chip erase
// holds all of it at once, and a catalogue entry may claim 4 GiB.
constexpr uint64_t MAX_MEMORY_BYTES = uint64_t{256} << 20;
constexpr uint64_t UNSUPPORTED_COST = 0xFFFFFF;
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

std::string Duration(const COrvLocalTime& to, const COrvLocalTime& from)
{
    std::ostringstream text;
    text << SetTimeFormat(3) << (to - from);
    return text.str();
}
} // namespace

CHexProgrammer::CHexProgrammer(CHexfile* image)
    : m_pHexfile(image), m_oClient(CNexbridClientSPI::DefaultTimeoutMs), m_sReadPrefix(gettext("Reading at address ")),
      m_sWritePrefix(gettext("Data written at address "))
{
    ResetTimes();
}

void CHexProgrammer::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    m_oClient.SetName(COrvTrace::ComposeTraceName("m_oClient", &m_oTrace).c_str());
    if (m_pHexfile)
        m_pHexfile->SetName(COrvTrace::ComposeTraceName("m_pHexfile", &m_oTrace).c_str());
}

CHexProgrammer::~CHexProgrammer()
{
    Trace(TRACE_DEBUG, [&](std::ostream& text) { text << "Network client wird beendet" << ORV_TRACE_LOCATION; });
    if (!m_oClient.IsConnected())
        return;
    if (m_bRequestTimedOut)
        m_oClient.CloseWithin(CloseAfterTimeoutMs);
    else
        m_oClient.Close();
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
    m_nFamily = type.GetFamily();
    m_pCommands = CEEPromCommandSet::ForFamily(m_nFamily);
    m_nAddressBytes = static_cast<uint16_t>(type.GetAddressBytes());
    m_nPageSize = type.GetPageSize() > 0 ? static_cast<uint32_t>(type.GetPageSize()) : 0;
    m_nEraseMode = ComputeEraseMode();
    return m_nEraseMode;
}

// ---------------------------------------------------------------------------------------------
// Connection and status

int CHexProgrammer::Connect()
{
    // The cancel flag stays: one engine runs one operation, and a cancel that came before
    // a later connect (the verify after a write) must not be lost.
    if (m_oClient.IsConnected())
        return 0;
    Trace(TRACE_DEBUG,
          [&](std::ostream& text) {
              text << "Network client fuer SPI wird gestartet, IP=" << m_sAddress << ", Port=" << m_nPort
                   << ORV_TRACE_LOCATION;
          });
    return Noted(m_oClient.ConnectAndSetGlobals(m_sAddress.c_str(), m_nPort, static_cast<uint32_t>(m_nBaudRate),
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
    return Noted(m_oClient.DataReq(tx, length, rx, rx ? length : 0));
}

int CHexProgrammer::ReadStatusRegister(uint8_t* status)
{
    if (!m_pCommands)
        return PROGRAMMER_INVALID_TYPE;
    // The second byte only clocks the status out.
    char buffer[2] = {static_cast<char>(m_pCommands->statusOpcode), 0};
    const int result = Transfer(buffer, 2, buffer);
    if (result == 0 && status)
        *status = static_cast<uint8_t>(buffer[1]);
    return result;
}

int CHexProgrammer::WriteEnable()
{
    if (!m_pCommands || m_pCommands->writeEnableOpcode == 0)
        return 0;
    return Send(std::string(1, static_cast<char>(m_pCommands->writeEnableOpcode)));
}

int CHexProgrammer::WaitReady(int delayMs)
{
    return WaitStatus(delayMs, nullptr);
}

int CHexProgrammer::WaitStatus(int delayMs, uint8_t* lastStatus)
{
    if (!m_pCommands)
        return PROGRAMMER_INVALID_TYPE;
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

int CHexProgrammer::ReadPageSize()
{
    uint8_t status = 0;
    const int result = WaitStatus(0, &status);
    if (result != 0 || m_bCancel)
        return result;
    const uint32_t typePage = static_cast<uint32_t>(m_oType.GetPageSize());
    const uint32_t pageSize = (status & m_pCommands->binaryPagesMask) ? typePage : StandardPage(typePage);
    if (pageSize != m_nPageSize)
    {
        m_nPageSize = pageSize;
        m_nEraseMode = ComputeEraseMode();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Checks before anything is sent

uint32_t CHexProgrammer::StandardPage(uint32_t typePage)
{
    return typePage / 32 * 33;
}

uint32_t CHexProgrammer::LargestPage(const CEEPromType& type, const CEEPromCommandSet* commands)
{
    const uint32_t typePage = static_cast<uint32_t>(std::max(type.GetPageSize(), 0));
    return commands && commands->HasPageModes() ? StandardPage(typePage) : typePage;
}

uint64_t CHexProgrammer::MemoryBytes(const CEEPromType& type, const CEEPromCommandSet* commands, uint32_t pageSize)
{
    // A part with page modes holds the type's number of pages, of whatever size they are now.
    const uint64_t typePage = static_cast<uint64_t>(type.GetPageSize());
    if (!commands || !commands->HasPageModes() || typePage == 0)
        return type.GetSize();
    return type.GetSize() / typePage * pageSize;
}

uint64_t CHexProgrammer::MemoryBytes() const
{
    return MemoryBytes(m_oType, m_pCommands, m_nPageSize);
}

uint64_t CHexProgrammer::LargestMemoryBytes(const CEEPromType& type)
{
    const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(type.GetFamily());
    return MemoryBytes(type, commands, LargestPage(type, commands));
}

bool CHexProgrammer::AcceptsType(const CEEPromType& type)
{
    return IsTypeUsable(type, CEEPromCommandSet::ForFamily(type.GetFamily())) &&
           LargestMemoryBytes(type) <= MAX_MEMORY_BYTES;
}

bool CHexProgrammer::IsTypeUsable(const CEEPromType& t, const CEEPromCommandSet* commandSet)
{
    if (!commandSet || t.GetPageSize() <= 0 || t.GetPageSize() > MAX_PAGE_SIZE || t.GetAddressBytes() < 1 ||
        t.GetAddressBytes() > 4)
        return false;
    const CEEPromCommandSet& commands = *commandSet;
    if (t.HasSectorErase() && t.GetSectorSize() <= 0)
        return false;
    if (t.HasBlockErase() && t.GetBlockSize() <= 0)
        return false;
    if (commands.fixedAddressBytes != 0 && t.GetAddressBytes() != commands.fixedAddressBytes)
        return false;
    // Standard pages are 33/32 of the type's.
    if (commands.HasPageModes() && t.GetPageSize() % 32 != 0)
        return false;
    // Sector 0 is erased as its first block and the rest.
    if (commands.sectorZeroInParts && t.HasSectorErase() &&
        (t.GetBlockSize() <= 0 || t.GetSectorSize() <= t.GetBlockSize() || t.GetSectorSize() % t.GetBlockSize() != 0))
        return false;
    const uint64_t page = static_cast<uint64_t>(t.GetPageSize());
    uint64_t lastAddress = t.GetSize() - 1;
    uint64_t reach = uint64_t{1} << (8 * t.GetAddressBytes());
    if (commands.ninthAddressBit != 0 && t.GetAddressBytes() == 1)
        reach *= 2;
    if (commands.addressForm == CEEPromCommandSet::ADDRESS_PAGE_AND_OFFSET)
    {
        // Erase units are addressed by their first page: they must be whole pages.
        for (int unit : {t.GetSectorSize(), t.GetBlockSize()})
            if (unit > 0 && unit % t.GetPageSize() != 0)
                return false;
        const uint32_t largest = LargestPage(t, commandSet);
        lastAddress =
            CEEPromCommandSet::DataFlashAddress(largest, static_cast<uint32_t>(lastAddress / page), largest - 1);
    }
    // A memory larger than its addresses reach would wrap its upper part onto its start.
    return lastAddress < reach;
}

int CHexProgrammer::RefuseType(const char* reason)
{
    OnProgress(-1, (gettext(reason) + m_oType.GetName() + "\n").c_str());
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
    if (!IsTypeUsable())
        return RefuseType(gettext_noop("The memory type cannot be used: "));
    // Checked before anything is allocated for the memory or sent to it.
    if (LargestMemoryBytes(m_oType) > MAX_MEMORY_BYTES)
        return RefuseType(gettext_noop("The memory type is larger than the 256 MiB the program can hold: "));
    // The page mode is not known yet: the largest memory the part can be.
    return CheckImageFits(LargestMemoryBytes(m_oType));
}

// ---------------------------------------------------------------------------------------------
// Erasing

void CHexProgrammer::AddUnique(std::vector<unsigned>& list, unsigned index)
{
    if (std::find(list.begin(), list.end(), index) == list.end())
        list.push_back(index);
}

int64_t CHexProgrammer::TypeAddress(int64_t address) const
{
    const int64_t typePage = m_oType.GetPageSize();
    const int64_t page = m_nPageSize;
    if (page == typePage || page <= 0 || typePage <= 0)
        return address;
    return address / page * typePage + std::min(address % page, typePage - 1);
}

int CHexProgrammer::ComputeEraseMode()
{
    // A fill over the whole memory without chip erase: erase by the units the type has, if
    // any, but never by a chip erase it lacks.
    if (m_poFillImage)
    {
        const int mode = ChooseEraseUnits();
        return mode == ERASE_MODE_BULK ? ERASE_MODE_NONE : mode;
    }
    if (m_nEraseType == ERASE_TYPE_FULL)
        return ERASE_MODE_BULK;
    if (m_nEraseType != ERASE_TYPE_AUTOMATIC)
        return ERASE_MODE_NONE;
    if (!m_pHexfile)
        return ERASE_MODE_BULK;
    return ChooseEraseUnits();
}

int CHexProgrammer::ChooseEraseUnits()
{
    m_oSectors.clear();
    m_oBlocks.clear();
    m_oPages.clear();
    m_bSector0a = m_bSector0b = false;
    // Nothing to write leaves the memory alone; a type the operations refuse as well.
    if (m_pHexfile->GetTotalSize() == 0 || !IsTypeUsable())
        return ERASE_MODE_NONE;

    // Only units that the family has a command for count: anything else would leave the
    // memory unerased under the image.
    const CEEPromType& t = m_oType;
    const bool pageErase = t.HasPageErase() && m_pCommands->HasPageErase();
    const bool blockErase = t.HasBlockErase() && m_pCommands->blockEraseOpcode != 0;
    const bool sectorErase = t.HasSectorErase() && m_pCommands->sectorEraseOpcode != 0;
    const int64_t blockSize = t.GetBlockSize();
    const int64_t sectorSize = t.GetSectorSize();
    for (const auto& block : m_pHexfile->GetBlocks())
    {
        const int64_t start = block->GetStart();
        const int64_t length = block->GetLength();
        if (length == 0 || start < 0)
            continue;
        // Every unit from the one holding the first byte through the one holding the last.
        const int64_t first = TypeAddress(start);
        const int64_t last = TypeAddress(start + length - 1);
        if (pageErase)
        {
            // Page erase happens in the program command; whole pages of data set its cost.
            const int64_t firstPage = start / m_nPageSize;
            for (int64_t i = 0; i < length / m_nPageSize; ++i)
                AddUnique(m_oPages, static_cast<unsigned>(firstPage + i));
        }
        if (blockErase)
            for (int64_t i = first / blockSize; i <= last / blockSize; ++i)
                AddUnique(m_oBlocks, static_cast<unsigned>(i));
        if (sectorErase)
        {
            if (first < sectorSize && blockSize > 0)
            {
                m_bSector0a = m_bSector0a || first < blockSize;
                m_bSector0b = m_bSector0b || last >= blockSize;
            }
            for (int64_t i = first / sectorSize; i <= last / sectorSize; ++i)
                AddUnique(m_oSectors, static_cast<unsigned>(i));
        }
    }

    const auto cost = [](bool supported, int time, size_t units)
    { return supported ? static_cast<uint64_t>(static_cast<uint32_t>(time)) * units : UNSUPPORTED_COST; };
    const uint64_t bulk = cost(t.HasBulkErase(), t.GetBulkEraseTime(), 1);
    const uint64_t sector = cost(sectorErase, t.GetSectorEraseTime(), m_oSectors.size());
    const uint64_t blocks = cost(blockErase, t.GetBlockEraseTime(), m_oBlocks.size());
    const uint64_t page = cost(pageErase, t.GetPageEraseTime(), m_oPages.size());
    // Strict comparisons: on a tie the larger unit wins.
    if (page > 0 && page < blocks && page < sector && page < bulk)
        return ERASE_MODE_PAGE;
    if (blocks > 0 && blocks < sector && blocks < bulk)
        return ERASE_MODE_BLOCK;
    if (sector > 0 && sector < bulk)
        return ERASE_MODE_SECTOR;
    return ERASE_MODE_BULK;
}

std::string CHexProgrammer::EraseAddressBytes(int64_t typeAddress) const
{
    const CEEPromCommandSet& commands = *m_pCommands;
    uint32_t address = static_cast<uint32_t>(typeAddress);
    // Units of a part with page addresses start on a page of its current page size.
    if (commands.addressForm == CEEPromCommandSet::ADDRESS_PAGE_AND_OFFSET)
        address = CEEPromCommandSet::DataFlashAddress(m_nPageSize,
                                                      static_cast<uint32_t>(typeAddress / m_oType.GetPageSize()), 0);
    const unsigned bytes = std::max<unsigned>(commands.minEraseAddressBytes, m_nAddressBytes);
    return IntToBigEndianBytes(static_cast<int>(address), static_cast<int>(bytes));
}

int CHexProgrammer::SendEraseCommand(uint8_t opcode, int64_t typeAddress)
{
    int result = Send(static_cast<char>(opcode) + EraseAddressBytes(typeAddress));
    if (result == 0)
        result = WaitReady(m_pCommands->eraseWaitMs);
    return result;
}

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
    m_oBulkEraseTime = COrvLocalTime::GetLocalNow();
    OnProgress(0, gettext("Bulk erasing memory chip, waiting for completion ..."));
    int result = PrepareErase();
    if (result == 0 && !m_bCancel && m_pCommands->HasChipErase())
    {
        result = Send(std::string(m_pCommands->chipErase));
        if (result == 0)
            result = WaitReady(m_pCommands->eraseWaitMs);
    }
    return result;
}

int CHexProgrammer::EraseSector(unsigned index)
{
    int result = PrepareErase();
    OnProgress(0, (gettext("Sector erasing memory chip, waiting for completion ...") + std::to_string(index)).c_str());
    const uint8_t opcode = m_pCommands->sectorEraseOpcode;
    if (result != 0 || m_bCancel || opcode == 0)
        return result;
    if (index != 0 || !m_pCommands->sectorZeroInParts)
        return SendEraseCommand(opcode, static_cast<int64_t>(index) * m_oType.GetSectorSize());
    // Part 0a is block 0, part 0b the rest of the sector from block 1 on.
    if (m_bSector0a)
        result = SendEraseCommand(opcode, 0);
    if (result == 0 && m_bSector0b)
        result = SendEraseCommand(opcode, m_oType.GetBlockSize());
    return result;
}

int CHexProgrammer::EraseBlock(unsigned index)
{
    const int result = PrepareErase();
    if (result != 0 || m_bCancel || m_pCommands->blockEraseOpcode == 0)
        return result;
    OnProgress(0, gettext("Block erasing memory chip, waiting for completion ..."));
    return SendEraseCommand(m_pCommands->blockEraseOpcode, static_cast<int64_t>(index) * m_oType.GetBlockSize());
}

int CHexProgrammer::EraseStep()
{
    if (m_bCancel)
        return 0;
    int result = 0;
    switch (m_nEraseMode)
    {
    case ERASE_MODE_BULK:
        return EraseBulk();
    case ERASE_MODE_SECTOR:
        for (size_t i = 0; i < m_oSectors.size() && result == 0 && !m_bCancel; ++i)
            result = EraseSector(m_oSectors[i]);
        return result;
    case ERASE_MODE_BLOCK:
        for (size_t i = 0; i < m_oBlocks.size() && result == 0 && !m_bCancel; ++i)
            result = EraseBlock(m_oBlocks[i]);
        return result;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing, reading, verifying

int CHexProgrammer::Send(const std::string& bytes)
{
    return Transfer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

uint8_t CHexProgrammer::Opcode(uint8_t opcode, int64_t address) const
{
    // With one address byte, address bit 8 travels in the opcode; wider addresses carry it
    // themselves.
    if (m_nAddressBytes == 1 && address >= 256)
        return opcode | m_pCommands->ninthAddressBit;
    return opcode;
}

std::string CHexProgrammer::AddressBytes(uint32_t address) const
{
    return IntToBigEndianBytes(static_cast<int>(address), m_nAddressBytes);
}

std::string CHexProgrammer::Command(uint8_t opcode, uint32_t address) const
{
    return static_cast<char>(opcode) + AddressBytes(address);
}

void CHexProgrammer::SplitDataFlashAddress(int pageSize, int64_t address, uint32_t& pageBits, uint32_t& offset)
{
    const int64_t size = pageSize > 0 ? pageSize : 1;
    offset = static_cast<uint32_t>(address % size);
    pageBits =
        CEEPromCommandSet::DataFlashAddress(static_cast<uint32_t>(size), static_cast<uint32_t>(address / size), 0);
}

int CHexProgrammer::ProgramPacket(int64_t address, const uint8_t* data, uint32_t length)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    // Opcode and address, then the data: built in one buffer, as a packet goes out per page.
    const auto withData = [data, length](std::string command)
    {
        command.append(reinterpret_cast<const char*>(data), length);
        return command;
    };
    if (commands.program == CEEPromCommandSet::PROGRAM_PAGE)
    {
        int result = WaitReady(commands.programWaitMs);
        if (result != 0 || m_bCancel)
            return result;
        result = WriteEnable();
        if (result != 0)
            return result;
        return Send(withData(Command(Opcode(commands.programOpcode, address), static_cast<uint32_t>(address))));
    }
    if (commands.program != CEEPromCommandSet::PROGRAM_BUFFER)
        return 0;

    uint32_t pageBits = 0;
    uint32_t offset = 0;
    SplitDataFlashAddress(static_cast<int>(m_nPageSize), address, pageBits, offset);
    int result = 0;
    if (offset != 0 || length < m_nPageSize)
    {
        // The page goes through the buffer whole: fetch it first so the rest of it survives.
        result = Send(Command(commands.pageToBufferOpcode, pageBits));
        if (result == 0)
            result = WaitReady(commands.pageToBufferWaitMs);
        if (result != 0 || m_bCancel)
            return result;
    }
    result = Send(withData(Command(commands.bufferWriteOpcode, offset)));
    if (result != 0)
        return result;
    const uint8_t program =
        m_nEraseMode == ERASE_MODE_PAGE ? commands.bufferToPageEraseOpcode : commands.bufferToPageOpcode;
    result = Send(Command(program, pageBits));
    if (result == 0)
        result = WaitReady(commands.programWaitMs);
    return result;
}

const char* CHexProgrammer::EraseModeText(int mode)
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
                             n = std::min<uint32_t>(m_nPageSize - static_cast<uint32_t>(address % m_nPageSize),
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
                             text += EraseModeText(m_nEraseMode);
                             OnProgress(static_cast<int>(n), text.c_str());
                             return result;
                         });
}

uint32_t CHexProgrammer::ReadPacketLength(int64_t address, uint32_t remaining) const
{
    uint32_t n = std::min(remaining, MAX_READ_PACKET);
    if (m_pCommands->maxReadPacket > 0)
        n = std::min(n, static_cast<uint32_t>(m_pCommands->maxReadPacket));
    if (m_pCommands->readWithinPage)
        n = std::min(n, m_nPageSize - static_cast<uint32_t>(address % m_nPageSize));
    return n;
}

int CHexProgrammer::ReadPacket(int64_t address, uint8_t* target, uint32_t n)
{
    const CEEPromCommandSet& commands = *m_pCommands;
    uint32_t wireAddress = static_cast<uint32_t>(address);
    if (commands.addressForm == CEEPromCommandSet::ADDRESS_PAGE_AND_OFFSET)
    {
        uint32_t pageBits = 0;
        uint32_t offset = 0;
        SplitDataFlashAddress(static_cast<int>(m_nPageSize), address, pageBits, offset);
        wireAddress = pageBits | offset;
    }
    const std::string command = Command(Opcode(commands.readOpcode, address), wireAddress);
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
        result = ReadPageSize();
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
        m_pHexfile->AddBlock(0, nullptr, static_cast<uint32_t>(MemoryBytes()));
    }
    // Now that the page mode is known, the image must fit the memory as the part holds it.
    result = CheckImageFits(MemoryBytes());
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
    m_oWriteTime = COrvLocalTime::GetLocalNow();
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
    m_oVerifyTime = COrvLocalTime::GetLocalNow();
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
    m_oReadTime = COrvLocalTime::GetLocalNow();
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
        m_poFillImage->AddBlock(std::make_unique<CHexBlock>(0, std::vector<uint8_t>(MemoryBytes(), fill)));
        m_pHexfile = m_poFillImage.get();
        m_nEraseMode = ComputeEraseMode();
    }
    result = Write();
    if (result == 0)
        result = Verify();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Report

void CHexProgrammer::ResetTimes()
{
    m_oStartTime = COrvLocalTime::GetLocalNow();
}

std::string CHexProgrammer::ErrorText(int code)
{
    switch (code)
    {
    case PROGRAMMER_NOT_READ:
        return gettext("Requested number of bytes could not be read.");
    case PROGRAMMER_VERIFY_FAILED:
        return gettext("Verify of written data failed.");
    case PROGRAMMER_CANCELLED:
        return gettext("Operation cancelled.");
    case PROGRAMMER_STEP_TIMEOUT:
        return gettext("Step timeout.");
    case PROGRAMMER_OUT_OF_RANGE:
        return gettext("The image holds data beyond the end of the memory; nothing was written.");
    case PROGRAMMER_INVALID_TYPE:
        return gettext("The memory type definition is not usable.");
    default:
        return ErrorCodeToText(code);
    }
}

void CHexProgrammer::Finish(int result)
{
    const COrvLocalTime now = COrvLocalTime::GetLocalNow();
    const COrvLocalTime start = m_oStartTime.value_or(now);
    std::string report;
    if (result == 0)
    {
        std::string lines;
        const auto line = [&lines](const char* label, const COrvLocalTime& to, const COrvLocalTime& from)
        { lines += gettext(label) + Duration(to, from) + "\n"; };
        if (m_oWriteTime)
        {
            const COrvLocalTime verify = m_oVerifyTime.value_or(now);
            line(gettext_noop("Erase time: "), *m_oWriteTime, start);
            line(gettext_noop("Write time: "), verify, *m_oWriteTime);
            line(gettext_noop("Verify time: "), now, verify);
            line(gettext_noop("Sum time: "), now, start);
        }
        else
        {
            if (m_oBulkEraseTime)
                line(gettext_noop("Erase time: "), now, *m_oBulkEraseTime);
            if (m_oVerifyTime)
            {
                lines.clear();
                line(gettext_noop("Verify time: "), now, *m_oVerifyTime);
            }
        }
        if (m_oReadTime)
            line(gettext_noop("Read time: "), now, *m_oReadTime);
        report = std::string(gettext("EEPPROM data successful transferred:")) + "\n" + lines;
    }
    else
    {
        report = m_sResultText + "\n" + gettext("Error occured: ") + ErrorText(result);
    }
    m_sResultText = report;
    OnFinish(report.c_str(), result);
}
