/*
 * Drives one SPI memory part through CMemoryPart: it checks the type and image, connects, learns
 * the page mode, erases by the erase plan, then writes, reads or verifies the image block by block
 * and packet by packet. Each operation begins with BeginOperation, which runs CheckSetup,
 * ConnectToPart, a size check against the real geometry and OnStart. Where a full erase has no
 * chip erase, Clear writes and then verifies a fill image. The part's geometry, the erase plan
 * (rebuilt by PlanErase when the geometry or image changes) and the atomic cancel flag are shared
 * by every step, and the flag is tested between packets.
 */
#include "CHexProgrammer.h"

#include "CNexbridClientSPI.h"
#include "EEPromTypeCheck.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>

namespace
{
// The packet line of the progress texts: prefix, the address in eight hex digits, "(", the
// byte count and rest, with room for a short addition; one goes out per packet.
std::string PacketText(const std::string& prefix, int64_t address, uint32_t count, const char* rest)
{
    // The reserve counts nine for the eight hex digits and "(", and 32 for the erase mode text a
    // write appends. For example, prefix "Data written at address ", address 0x100, count 256 and
    // rest " bytes).  \n" give "Data written at address 00000100(256 bytes).  \n".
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

// Appended to every write packet's progress line, so each packet shows the plan's mode; any mode
// without its own case reads as NONE.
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

// The part gets the cancel flag and a callback that forwards its texts with byte count -1, so they
// stand as text only. Without a transport, a gateway client with its default time-out is made.
// Both prefixes are translated once here, not once per packet.
CHexProgrammer::CHexProgrammer(CHexfile* image, std::unique_ptr<ISpiTransport> transport)
    : m_pHexfile(image), m_oPart(transport ? std::move(transport)
                                           : std::make_unique<CNexbridClientSPI>(CNexbridClientSPI::DefaultTimeoutMs),
                                 m_bCancel, [this](const char* text) { OnProgress(-1, text); }),
      m_sReadPrefix(gettext("Reading at address ")), m_sWritePrefix(gettext("Data written at address "))
{
    // This step time-out holds until SetStepTimeout sets another.
    m_oPart.SetStepTimeout(DefaultStepTimeoutMs);
}

void CHexProgrammer::SetName(const char* name)
{
    // The part's and the image's trace names are composed from this instance name, so it is set
    // first; the image is named only when one was given.
    m_oTrace.SetInstanceName(name);
    m_oPart.SetName(COrvTrace::ComposeTraceName("m_oClient", &m_oTrace).c_str());
    if (m_pHexfile)
        m_pHexfile->SetName(COrvTrace::ComposeTraceName("m_pHexfile", &m_oTrace).c_str());
}

CHexProgrammer::~CHexProgrammer()
{
    // The part closes the session as it goes.
    Trace(TRACE_DEBUG, [&](std::ostream& text) { text << "Network client wird beendet" << ORV_TRACE_LOCATION; });
}

void CHexProgrammer::OnStart(int)
{
    // The last operation's text is dropped so the next report starts empty.
    m_sResultText.clear();
}

void CHexProgrammer::OnFinish(const char*, int) {}

void CHexProgrammer::OnProgress(int, const char* text)
{
    // Only the latest text is kept, and Finish builds the report from it; a null text becomes
    // empty.
    m_sResultText = text ? text : "";
}

void CHexProgrammer::SetConnection(const char* address, uint16_t port)
{
    m_sAddress = address ? address : "";
    m_nPort = port;
}

void CHexProgrammer::SetSpiParameters(int baudRate, uint8_t signalLevel, uint8_t auxVoltage, uint8_t clockMode,
                                      EraseType eraseType)
{
    m_nBaudRate = baudRate;
    m_nSignalLevel = signalLevel;
    m_nAuxVoltage = auxVoltage;
    m_nClockMode = clockMode;
    m_eEraseType = eraseType;
}

void CHexProgrammer::SetStepTimeout(int ms)
{
    m_oPart.SetStepTimeout(ms);
}

EraseMode CHexProgrammer::SetDevice(const CEEPromType& type)
{
    // The type goes both to this engine, for checks and planning, and to the part, for its
    // geometry and commands. The plan made here uses the part's geometry before any page mode is
    // read, so ReadPageMode may still change the mode returned.
    m_oType = type;
    m_oPart.SetType(type);
    PlanErase();
    return m_oPlan.GetMode();
}

uint64_t CHexProgrammer::LargestMemoryBytes(const CEEPromType& type)
{
    return CMemoryGeometry::Largest(type).MemoryBytes();
}

bool CHexProgrammer::AcceptsType(const CEEPromType& type)
{
    // EEPromTypeProblem gives null for a usable type and a reason text otherwise; RefuseType uses
    // the same test.
    return EEPromTypeProblem(type) == nullptr;
}

void CHexProgrammer::PlanErase()
{
    // The fill flag is true only after Clear has built a fill image, and it keeps Choose from
    // planning a chip erase for that image.
    m_oPlan = CErasePlan::Choose(m_eEraseType, m_oType, m_oPart.GetGeometry(), m_pHexfile, m_poFillImage != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Connection and status

int CHexProgrammer::Connect()
{
    // The cancel flag stays: one engine runs one operation, and a cancel that came before
    // a later connect (the verify after a write) must not be lost.
    if (m_oPart.IsConnected())
        return 0;
    Trace(TRACE_DEBUG,
          [&](std::ostream& text) {
              text << "Network client fuer SPI wird gestartet, IP=" << m_sAddress << ", Port=" << m_nPort
                   << ORV_TRACE_LOCATION;
          });
    // An open connection is reused, so a Verify after a Write on the same engine connects only
    // once; the result is the part's code, 0 on success.
    return m_oPart.Connect(m_sAddress.c_str(), m_nPort, static_cast<uint32_t>(m_nBaudRate), m_nSignalLevel,
                           m_nAuxVoltage, m_nClockMode);
}

int CHexProgrammer::ReadPageMode()
{
    uint8_t status = 0;
    // WaitReady waits for the part to be idle and hands back its status byte, whose page-mode bit
    // picks the geometry; on error or cancel the geometry stays as it was.
    const int result = m_oPart.WaitReady(CMemoryPart::PollPauseMs, &status);
    if (result != 0 || m_bCancel)
        return result;
    const CMemoryGeometry geometry = CMemoryGeometry(m_oType).ForStatus(status);
    // Only a page size that differs from the one in use replaces the geometry and replans; an
    // equal size leaves both untouched.
    if (geometry.GetPageSize() != m_oPart.GetGeometry().GetPageSize())
    {
        m_oPart.SetGeometry(geometry);
        PlanErase();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Checks before anything is sent

int CHexProgrammer::RefuseType()
{
    // The problem is compared by pointer with EEPromTypeTooLarge, which gets its own sentence; any
    // other reason is translated and shown in brackets after the type name.
    const char* problem = EEPromTypeProblem(m_oType);
    if (!problem)
        return 0;
    std::string text;
    if (problem == EEPromTypeTooLarge)
        text = gettext("The memory type is larger than the 256 MiB the program can hold: ") + m_oType.GetName();
    else
        text = gettext("The memory type cannot be used: ") + m_oType.GetName() + " (" + gettext(problem) + ")";
    // Byte count -1 makes this a message only, and the newline ends it.
    OnProgress(-1, (text + "\n").c_str());
    return PROGRAMMER_INVALID_TYPE;
}

int CHexProgrammer::CheckImageFits(uint64_t memoryBytes)
{
    // With no image there is nothing to place, so the check passes.
    if (!m_pHexfile)
        return 0;
    const int64_t size = static_cast<int64_t>(memoryBytes);
    for (const auto& block : m_pHexfile->GetBlocks())
    {
        // Empty blocks are skipped, so their start may lie anywhere.
        if (block->GetLength() == 0)
            continue;
        // A block fails when it starts below 0 or its end reaches the size. The address reported
        // is the negative start, or else the larger of start and size: a memory of 0x10000 and a
        // block from 0xFF00 running past the end report 0x10000.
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

int CHexProgrammer::EraseBulk()
{
    // The report records the bulk erase before it is sent.
    m_oReport.MarkBulkErase();
    OnStep(ProgrammerStep::Erasing);
    OnProgress(0, gettext("Bulk erasing memory chip, waiting for completion ..."));
    return m_oPart.EraseChip();
}

int CHexProgrammer::EraseUnit(const CEraseUnit& unit, int64_t typeStart)
{
    OnStep(ProgrammerStep::Erasing);
    // Sector progress shows the sector number as the unit start divided by the unit size: start
    // 0x20000 with 0x10000-byte sectors shows 2.
    if (unit.mode == ERASE_MODE_SECTOR)
        OnProgress(0, (gettext("Sector erasing memory chip, waiting for completion ...") +
                       std::to_string(typeStart / unit.size))
                          .c_str());
    else
        OnProgress(0, gettext("Block erasing memory chip, waiting for completion ..."));
    return m_oPart.EraseUnit(unit, typeStart);
}

int CHexProgrammer::EraseStep()
{
    // A cancel before erasing returns 0; the callers test the flag themselves afterwards.
    if (m_bCancel)
        return 0;
    if (m_oPlan.GetMode() == ERASE_MODE_BULK)
        return EraseBulk();
    // Every mode but BULK goes by the plan's unit, and a null unit means no erase is sent.
    const CEraseUnit* unit = m_oPlan.GetUnit();
    // PAGE erases in the program command.
    if (!unit || unit->mode == ERASE_MODE_PAGE)
        return 0;
    int result = 0;
    // Units are erased in the plan's order, and the loop stops at the first failure or cancel with
    // that result.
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

template <typename Step>
int CHexProgrammer::ForEachPacket(const CHexBlock& block, Step&& step)
{
    // The step sets n, the packet length, and done grows by it after each call. Numbers start at 1
    // so a step can tell the first packet, and a cancel overrides any result.
    int result = 0;
    int number = 0;
    for (uint32_t done = 0, n = 0; result == 0 && done < block.GetLength() && !m_bCancel; done += n)
        result = step(++number, block.GetStart() + done, done, n);
    return m_bCancel ? PROGRAMMER_CANCELLED : result;
}

template <typename Step>
int CHexProgrammer::ForEachBlock(int result, Step&& step)
{
    // The loop starts from an earlier result, so a failed erase skips every block but still
    // reaches the cancel test. Without an image, the result passes through unchanged.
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
    return ForEachPacket(
        block,
        [&](int packet, int64_t address, uint32_t done, uint32_t& n)
        {
            // Up to the end of the page: a program packet never crosses a page boundary.
            const uint32_t page = m_oPart.GetGeometry().GetPageSize();
            // With page 256, address 0x1F0 and 0x40 bytes left, n is 256 - 0xF0 = 16, and every
            // later packet starts on a page boundary.
            n = std::min<uint32_t>(page - static_cast<uint32_t>(address % page), block.GetLength() - done);
            // The last argument has the program command erase its page when the plan is PAGE,
            // which is why EraseStep sends nothing for PAGE.
            const int result =
                m_oPart.Program(address, block.GetData() + done, n, m_oPlan.GetMode() == ERASE_MODE_PAGE);
            Trace(TRACE_DEBUG,
                  [&](std::ostream& text)
                  {
                      text << "Packet # " << packet << " written at Offset 0x" << std::hex << address << std::dec
                           << ", length= " << n << ", RC=" << std::hex << result << ORV_TRACE_LOCATION;
                  });
            // Every packet reports its byte count, so the sink can count up to the total given to
            // OnStart.
            std::string text = PacketText(m_sWritePrefix, address, n, " bytes).  \n");
            text += EraseModeText(m_oPlan.GetMode());
            OnProgress(static_cast<int>(n), text.c_str());
            return result;
        });
}

int CHexProgrammer::ReadBlock(CHexBlock& target, const CHexBlock* compare)
{
    Trace(TRACE_INFO,
          [&](std::ostream& text)
          {
              text << "Reading data at Offset 0x" << std::hex << target.GetStart() << std::dec
                   << ", length= " << target.GetLength();
          });
    const int result = ForEachPacket(
        target,
        [&](int packet, int64_t address, uint32_t done, uint32_t& n)
        {
            // The part picks the packet length from the address and the bytes left in the block.
            n = m_oPart.ReadPacketLength(address, target.GetLength() - done);
            // A part still busy with a program or erase would answer with garbage.
            int result = packet == 1 ? m_oPart.WaitReady(CMemoryPart::PollPauseMs) : 0;
            if (result != 0 || m_bCancel)
            {
                // n becomes 0 so done does not move past bytes never read; the loop then ends on
                // the error or cancel.
                n = 0;
                return result;
            }
            // Bytes land directly in the target block at the packet's offset; for a verify, the
            // target is the copy Verify made.
            uint8_t* received = target.GetData() + done;
            result = m_oPart.Read(address, received, n);
            bool mismatch = false;
            // memcmp first: the byte-wise search runs only where something differs.
            if (result == 0 && compare && std::memcmp(received, compare->GetData() + done, n) != 0)
            {
                const auto diff = std::mismatch(received, received + n, compare->GetData() + done);
                if (diff.first != received + n)
                {
                    mismatch = true;
                    result = PROGRAMMER_VERIFY_FAILED;
                    // The address is the packet address plus the offset of the first difference: a
                    // packet at 0x1000 that differs at its fifth byte gives 0x1004.
                    const int64_t at = address + (diff.first - received);
                    m_sMismatch =
                        SubstituteText(gettext("Mismatch at address %s: memory %s, image %s."),
                                       {CHexfile::HexString(static_cast<uint64_t>(at), 8),
                                        CHexfile::HexString(*diff.first, 2), CHexfile::HexString(*diff.second, 2)});
                }
            }
            Trace(TRACE_DEBUG,
                  [&](std::ostream& text)
                  {
                      text << "Packet #" << packet << " read from Offset 0x" << std::hex << address << std::dec
                           << ", length= " << n << ", RC=" << std::hex << result << ORV_TRACE_LOCATION;
                  });
            std::string text = PacketText(m_sReadPrefix, address, n, "bytes).  \n");
            if (mismatch)
                text += m_sMismatch + "\n";
            OnProgress(static_cast<int>(n), text.c_str());
            return result;
        });
    // The cancel warning is traced once per block read.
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
    if (result == 0 && m_oPart.Commands().HasPageModes())
        result = ReadPageMode();
    return result;
}

int CHexProgrammer::BeginOperation(bool wholeMemory)
{
    // The checks run against the largest memory before connecting, so nothing is sent for a type
    // or image that can never fit.
    int result = CheckSetup();
    if (result == 0)
        result = ConnectToPart();
    // A cancel that came while connecting counts as a cancel even when the connect succeeded.
    if (result == 0 && m_bCancel)
        result = PROGRAMMER_CANCELLED;
    if (result != 0)
        return m_bCancel ? PROGRAMMER_CANCELLED : result;
    if (wholeMemory && m_pHexfile)
    {
        // A whole-memory read replaces the image's blocks with one block from address 0 with the
        // memory's byte count as the part reports it.
        m_pHexfile->Clear();
        m_pHexfile->AddBlock(0, nullptr, static_cast<uint32_t>(m_oPart.GetGeometry().MemoryBytes()));
    }
    // Now that the page mode is known, the image must fit the memory as the part holds it.
    result = CheckImageFits(m_oPart.GetGeometry().MemoryBytes());
    if (result == 0)
        OnStart(m_pHexfile ? static_cast<int>(m_pHexfile->GetTotalSize()) : 0);
    return result;
}

int CHexProgrammer::Write()
{
    int result = BeginOperation();
    if (result != 0)
        return result;
    // The erase result feeds ForEachBlock, so a failed erase skips every block, but the writing
    // step is still marked and announced.
    result = EraseStep();
    if (m_bCancel)
        result = PROGRAMMER_CANCELLED;
    m_oReport.MarkWrite();
    OnStep(ProgrammerStep::Writing);
    result = ForEachBlock(result, [this](const CHexBlock& block) { return WriteBlock(block); });
    if (result == 0)
    {
        // EndWrite runs only after every block has been written.
        result = m_oPart.EndWrite();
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
    // The verify is marked before the setup, so a failed setup still reports as a verify.
    m_oReport.MarkVerify();
    int result = BeginOperation();
    if (result == 0)
        OnStep(ProgrammerStep::Verifying);
    return ForEachBlock(result,
                        [this](const CHexBlock& block)
                        {
                            CHexBlock copy(block.GetStart(), block.GetData(), block.GetLength());
                            // Memory is read into copy and compared with the image's own block.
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
    // Data is read into the image's own blocks; after SetWholeMemory, into the one block
    // BeginOperation made.
    int result = BeginOperation(m_bWholeMemory);
    if (result == 0)
        OnStep(ProgrammerStep::Reading);
    result = ForEachBlock(result, [this](CHexBlock& block) { return ReadBlock(block, nullptr); });
    // Any failure, a cancel included, empties the image.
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
    // A chip erase needs bulk erase in the type and a chip-erase command in the family; it needs
    // only a connection, not the page mode.
    if (m_eEraseType == ERASE_TYPE_FULL && m_oType.HasBulkErase() && m_oPart.Commands().HasChipErase())
    {
        result = Connect();
        if (result == 0)
            result = EraseBulk();
        if (m_bCancel)
            result = PROGRAMMER_CANCELLED;
        return result;
    }
    // Any other choice falls through to write and verify the image as it is, including "write
    // value" with an image.
    if (m_eEraseType == ERASE_TYPE_FULL || (m_eEraseType == ERASE_TYPE_VALUE && !m_pHexfile))
    {
        // No chip erase: the erased value 0xFF (or the fill value) is written over the whole
        // memory and verified. The memory's size may follow its page mode, so the part is
        // asked first.
        result = ConnectToPart();
        if (m_bCancel)
            result = PROGRAMMER_CANCELLED;
        if (result != 0)
            return result;
        const uint8_t fill = m_eEraseType == ERASE_TYPE_FULL ? 0xFF : m_nFillValue;
        // The engine owns the fill image, and m_pHexfile points at it from here on in place of the
        // caller's image.
        m_poFillImage = std::make_unique<CHexfile>();
        m_poFillImage->AddBlock(
            std::make_unique<CHexBlock>(0, std::vector<uint8_t>(m_oPart.GetGeometry().MemoryBytes(), fill)));
        m_pHexfile = m_poFillImage.get();
        // The plan is remade for the whole-memory image, with the fill flag set so that Choose
        // never picks a chip erase.
        PlanErase();
    }
    // Write and Verify each run BeginOperation again, and both reuse the open connection.
    result = Write();
    if (result == 0)
        result = Verify();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Report

std::string CHexProgrammer::ResultLine(int result) const
{
    // The mismatch sentence is added only to a verify failure that recorded one.
    if (result == PROGRAMMER_VERIFY_FAILED && !m_sMismatch.empty())
        return ErrorText(result) + " " + m_sMismatch;
    return ErrorText(result);
}

void CHexProgrammer::Finish(int result)
{
    // The report is built from the last progress text and replaces it.
    m_sResultText = m_oReport.Text(result, m_sResultText);
    OnFinish(m_sResultText.c_str(), result);
}
