#pragma once

#include <utility>

#include "CEEPromCommandSet.h"
#include "CEEPromType.h"
#include "CHexfile.h"
#include "CNexbridClientSPI.h"
#include "COrvLocalTime.h"
#include "COrvTrace.h"
#include "OrvTraceIf.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The user's choice of how to erase before writing.
enum EraseType
{
    ERASE_TYPE_AUTOMATIC = 0,
    ERASE_TYPE_FULL = 1,
    ERASE_TYPE_NONE = 2,
    ERASE_TYPE_VALUE = 3,
};

// The engine's choice: which erase command prepares the memory for the image.
enum EraseMode
{
    ERASE_MODE_NONE = 0,
    ERASE_MODE_BULK = 1,
    ERASE_MODE_SECTOR = 2,
    ERASE_MODE_BLOCK = 3,
    ERASE_MODE_PAGE = 4, // DataFlash: each page is erased by its own program command
};

// The engine's own result codes; any other non-zero value is a device client code.
enum ProgrammerResult : int
{
    PROGRAMMER_OK = 0,
    PROGRAMMER_NOT_READ = 0x1000000,
    PROGRAMMER_VERIFY_FAILED = 0x2000000,
    PROGRAMMER_CANCELLED = 0x3000000,
    PROGRAMMER_STEP_TIMEOUT = 0x4000000,
    PROGRAMMER_OUT_OF_RANGE = 0x5000000,
    PROGRAMMER_INVALID_TYPE = 0x6000000,
};

// The programming engine: reads, writes, erases and verifies one SPI memory through
// its own gateway client, for one image and one memory type. One object serves one
// operation on one worker thread; only Cancel comes from another thread.
class CHexProgrammer
{
public:
    // The step time-out when the settings and the command line give none.
    static constexpr int DefaultStepTimeoutMs = 300000;
    // The CLOSE after a request that timed out: a gateway that did not answer then is
    // unlikely to answer now, and the user should not wait a second client time-out for it.
    static constexpr int CloseAfterTimeoutMs = 1000;

    explicit CHexProgrammer(CHexfile* image);
    virtual void SetName(const char* name);
    virtual ~CHexProgrammer();
    CHexProgrammer(const CHexProgrammer&) = delete;
    CHexProgrammer& operator=(const CHexProgrammer&) = delete;

    // Notifications; bytes -1 in OnProgress carries a text only.
    virtual void OnStart(int totalBytes);
    virtual void OnFinish(const char* text, int result);
    virtual void OnProgress(int bytes, const char* text);

    // Set-up, in this order; SetDevice last, since it looks at the image and the erase type.
    void SetConnection(const char* address, uint16_t port);
    void SetSpiParameters(int baudRate, uint8_t signalLevel, uint8_t auxVoltage, uint8_t clockMode, int eraseType);
    void SetStepTimeout(int ms);
    // Read: the image becomes one block of every byte of the memory in the page mode the
    // part is in, sized once the part has told its page mode.
    void SetWholeMemory() { m_bWholeMemory = true; }
    // Clear with the erase type "write value" and no image: the byte written over the whole
    // memory, in an image sized once the part has told its page mode.
    void SetFillValue(uint8_t value) { m_nFillValue = value; }
    int SetDevice(const CEEPromType& type);

    // The most bytes a part of this type can hold (a part with page modes in its largest):
    // no image beyond it can ever be written.
    static uint64_t LargestMemoryBytes(const CEEPromType& type);
    // False for a type every operation refuses with PROGRAMMER_INVALID_TYPE before anything
    // is allocated or sent: so a caller need not allocate for it either.
    static bool AcceptsType(const CEEPromType& type);

    int GetEraseType() const { return m_nEraseType; }
    int GetEraseMode() const { return m_nEraseMode; }
    int GetPageSize() const { return static_cast<int>(m_nPageSize); }
    void SetExitWhenDone() { m_bExitWhenDone = true; }
    bool IsExitWhenDone() const { return m_bExitWhenDone; }
    void Cancel() { m_bCancel = true; }
    bool IsCancelled() const { return m_bCancel; }

    int Connect();
    int ReadStatusRegister(uint8_t* status);
    // Sets the write-enable latch of a family that has one.
    int WriteEnable();
    // Polls the family's status register until the part is ready; a cancel ends the wait
    // with 0, the step time-out with PROGRAMMER_STEP_TIMEOUT.
    int WaitReady(int delayMs);

    // The erase mode for the erase type and the image, with the units it touches.
    int ComputeEraseMode();
    int EraseBulk();
    int EraseSector(unsigned index);
    int EraseBlock(unsigned index);
    const std::vector<unsigned>& GetSectorList() const { return m_oSectors; }
    const std::vector<unsigned>& GetBlockList() const { return m_oBlocks; }
    const std::vector<unsigned>& GetPageList() const { return m_oPages; }
    bool GetSector0a() const { return m_bSector0a; }
    bool GetSector0b() const { return m_bSector0b; }

    // The operations; each connects first.
    int Write();
    // Fills the blocks the caller has put into the image, the range to read; after
    // SetWholeMemory, the one block of the whole memory.
    int Read();
    int Verify();
    // A full erase is a chip erase where the type has one; otherwise the erase type's image
    // is written and verified: 0xFF over the whole memory for a full erase, the fill value
    // over it for "write value" without an image.
    int Clear();
    int WriteBlock(const CHexBlock& block);
    int ReadBlock(CHexBlock& target, const CHexBlock* compare);

    // DataFlash page bits and offset of a byte address at the given page size.
    static void SplitDataFlashAddress(int pageSize, int64_t address, uint32_t& pageBits, uint32_t& offset);

    void ResetTimes();
    static std::string ErrorText(int code);
    // Builds the final report and hands it to OnFinish.
    void Finish(int result);
    const std::string& GetResultText() const { return m_sResultText; }

private:
    class CTrace : public COrvTrace
    {
    public:
        CTrace() : COrvTrace("CHexProgrammer") {}
    };

    template <typename Compose>
    void Trace(int level, Compose&& compose)
    {
        TraceIf(m_oTrace, level, std::forward<Compose>(compose));
    }

    // commands: the type's family, null for a family the engine lacks.
    static bool IsTypeUsable(const CEEPromType& type, const CEEPromCommandSet* commands);
    // Standard page of a part with page modes: 33/32 of the type's (256 -> 264).
    static uint32_t StandardPage(uint32_t typePage);
    // The largest page the part may use; the memory is largest with it.
    static uint32_t LargestPage(const CEEPromType& type, const CEEPromCommandSet* commands);
    // The memory's size in bytes with pages of that size; without an argument, in its
    // current page mode. The one size that reading, writing and clearing all use.
    static uint64_t MemoryBytes(const CEEPromType& type, const CEEPromCommandSet* commands, uint32_t pageSize);
    uint64_t MemoryBytes() const;
    bool IsTypeUsable() const { return IsTypeUsable(m_oType, m_pCommands); }
    int RefuseType(const char* reason);
    int CheckImageFits(uint64_t memoryBytes);
    // Refuses an unusable or oversized type and an image with bytes outside the memory
    // before anything is allocated or sent.
    int CheckSetup();
    // Connects and learns the page size of a part with page modes.
    int ConnectToPart();
    // Checks, connects, learns the page size, sizes a whole-memory image, checks the image
    // against the memory and reports the total.
    int BeginOperation(bool wholeMemory = false);
    // Runs step on each block of the image, then on each packet of a block, while every
    // step succeeds and no cancel came; a cancel gives PROGRAMMER_CANCELLED.
    template <typename Step>
    int ForEachBlock(int result, Step&& step);
    // step(packet number, address, offset in the block, out length) -> result.
    template <typename Step>
    int ForEachPacket(const CHexBlock& block, Step&& step);
    int ReadPacket(int64_t address, uint8_t* target, uint32_t length);
    int WaitStatus(int delayMs, uint8_t* lastStatus);
    // The page size follows the status register's page-mode bit; the erase units follow
    // the page size.
    int ReadPageSize();
    // The cheapest erase mode for the image's units.
    int ChooseEraseUnits();
    int EraseStep();
    // Waits for the part and sets its write-enable latch.
    int PrepareErase();
    // typeAddress: the unit's first byte in the type's geometry.
    int SendEraseCommand(uint8_t opcode, int64_t typeAddress);
    std::string EraseAddressBytes(int64_t typeAddress) const;
    int ProgramPacket(int64_t address, const uint8_t* data, uint32_t length);
    // Every SPI transfer goes through here; rx null sends without receiving.
    int Transfer(const char* tx, int length, char* rx);
    int Send(const std::string& bytes);
    // Remembers that a request timed out, so that the closing CLOSE does not wait long.
    int Noted(int result);
    std::string AddressBytes(uint32_t address) const;
    std::string Command(uint8_t opcode, uint32_t address) const;
    uint8_t Opcode(uint8_t opcode, int64_t address) const;
    // The address in the type's geometry (differs only for DataFlash standard-mode pages).
    int64_t TypeAddress(int64_t address) const;
    uint32_t ReadPacketLength(int64_t address, uint32_t remaining) const;
    static void AddUnique(std::vector<unsigned>& list, unsigned index);
    static const char* EraseModeText(int mode);

    CTrace m_oTrace;
    CHexfile* m_pHexfile;
    CNexbridClientSPI m_oClient;
    std::string m_sAddress;
    uint16_t m_nPort = 0;
    int m_nFamily = EEPROM_FAMILY_ST;
    const CEEPromCommandSet* m_pCommands = nullptr;
    int m_nBaudRate = 0;
    uint8_t m_nSignalLevel = 0;
    uint8_t m_nAuxVoltage = 0;
    uint8_t m_nClockMode = 0;
    int m_nStepTimeout = DefaultStepTimeoutMs;
    uint32_t m_nPageSize = 0;
    uint16_t m_nAddressBytes = 1;
    int m_nEraseType = ERASE_TYPE_AUTOMATIC;
    int m_nEraseMode = ERASE_MODE_NONE;
    std::string m_sResultText;
    std::atomic<bool> m_bCancel{false};
    std::optional<COrvLocalTime> m_oStartTime;
    std::optional<COrvLocalTime> m_oBulkEraseTime;
    std::optional<COrvLocalTime> m_oWriteTime;
    std::optional<COrvLocalTime> m_oVerifyTime;
    std::optional<COrvLocalTime> m_oReadTime;
    const std::string m_sReadPrefix;
    const std::string m_sWritePrefix;
    CEEPromType m_oType;
    bool m_bSector0a = false;
    bool m_bSector0b = false;
    bool m_bExitWhenDone = false;
    bool m_bWholeMemory = false;
    uint8_t m_nFillValue = 0xFF;
    bool m_bRequestTimedOut = false;
    std::vector<unsigned> m_oSectors;
    std::vector<unsigned> m_oBlocks;
    std::vector<unsigned> m_oPages;
    // The 0xFF image of a clear without chip erase.
    std::unique_ptr<CHexfile> m_poFillImage;
    // Transmit and receive buffer of the reads: command, address, dummy and data bytes.
    std::vector<char> m_oTransfer;
};
