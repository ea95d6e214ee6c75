#pragma once

#include <utility>

#include "CEEPromCommandSet.h"
#include "CEEPromType.h"
#include "CErasePlan.h"
#include "CHexfile.h"
#include "CMemoryGeometry.h"
#include "CMemoryPart.h"
#include "COrvTrace.h"
#include "CProgrammerReport.h"
#include "IProgressSink.h"
#include "ISpiTransport.h"
#include "OrvTraceIf.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The programming engine: reads, writes, erases and verifies one SPI memory through
// its own gateway transport, for one image and one memory type. One object serves one
// operation on one worker thread; only Cancel comes from another thread. What it sends is
// composed from the family's row (CEEPromCommandSet), the memory's geometry in the part's
// page mode (CMemoryGeometry) and the erase plan (CErasePlan).
class CHexProgrammer
{
public:
    // The step time-out when the settings and the command line give none.
    static constexpr int DefaultStepTimeoutMs = 300000;

    // Without a transport the engine talks to the gateway over TCP.
    explicit CHexProgrammer(CHexfile* image, std::unique_ptr<ISpiTransport> transport = nullptr);
    virtual void SetName(const char* name);
    virtual ~CHexProgrammer();
    CHexProgrammer(const CHexProgrammer&) = delete;
    CHexProgrammer& operator=(const CHexProgrammer&) = delete;

    // Notifications; bytes -1 in OnProgress carries a text only.
    virtual void OnStart(int totalBytes);
    virtual void OnFinish(const char* text, int result);
    virtual void OnProgress(int bytes, const char* text);
    virtual void OnStep(ProgrammerStep) {}

    // Set-up, in this order; SetDevice last, since it looks at the image and the erase type.
    void SetConnection(const char* address, uint16_t port);
    void SetSpiParameters(int baudRate, uint8_t signalLevel, uint8_t auxVoltage, uint8_t clockMode,
                          EraseType eraseType);
    void SetStepTimeout(int ms);
    // Read: the image becomes one block of every byte of the memory in the page mode the
    // part is in, sized once the part has told its page mode.
    void SetWholeMemory() { m_bWholeMemory = true; }
    // Clear with the erase type "write value" and no image: the byte written over the whole
    // memory, in an image sized once the part has told its page mode.
    void SetFillValue(uint8_t value) { m_nFillValue = value; }
    // Returns the erase mode that the type's geometry and the image give before the part has
    // told its page mode.
    EraseMode SetDevice(const CEEPromType& type);

    // The most bytes a part of this type can hold (a part with page modes in its largest):
    // no image beyond it can ever be written.
    static uint64_t LargestMemoryBytes(const CEEPromType& type);
    // False for a type every operation refuses with PROGRAMMER_INVALID_TYPE before anything
    // is allocated or sent: so a caller need not allocate for it either.
    static bool AcceptsType(const CEEPromType& type);

    // From any thread: the operation ends at its next cancel test, and a request that
    // waits for the gateway, even to open, stops waiting.
    void Cancel()
    {
        m_bCancel = true;
        m_oPart.AbandonWaits();
    }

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

    void ResetTimes() { m_oReport.Start(); }
    static std::string ErrorText(int code) { return CProgrammerReport::ErrorText(code); }
    // The result in one line: its text, and for a verify that found a difference, the first
    // differing byte as the memory holds it and as the image has it.
    std::string ResultLine(int result) const;
    // Builds the final report and hands it to OnFinish.
    void Finish(int result);
    const std::string& GetResultText() const { return m_sResultText; }

private:
    template <typename Compose>
    void Trace(int level, Compose&& compose)
    {
        TraceIf(m_oTrace, level, std::forward<Compose>(compose));
    }

    // Reports why the type cannot be used and gives PROGRAMMER_INVALID_TYPE; 0 for a usable type.
    int RefuseType();
    int CheckImageFits(uint64_t memoryBytes);
    // Refuses an unusable or oversized type and an image with bytes outside the memory
    // before anything is allocated or sent.
    int CheckSetup();
    int Connect();
    // Connects and learns the page size of a part with page modes.
    int ConnectToPart();
    // Checks, connects, learns the page size, sizes a whole-memory image, checks the image
    // against the memory and reports the total.
    int BeginOperation(bool wholeMemory = false);
    // The plan for the image at the current geometry.
    void PlanErase();

    // The geometry follows the status register's page-mode bit; the erase plan follows it.
    int ReadPageMode();

    int EraseStep();
    int EraseBulk();
    int EraseUnit(const CEraseUnit& unit, int64_t typeStart);

    // Runs step on each block of the image, then on each packet of a block, while every
    // step succeeds and no cancel came; a cancel gives PROGRAMMER_CANCELLED.
    template <typename Step>
    int ForEachBlock(int result, Step&& step);
    // step(packet number, address, offset in the block, out length) -> result.
    template <typename Step>
    int ForEachPacket(const CHexBlock& block, Step&& step);
    int WriteBlock(const CHexBlock& block);
    int ReadBlock(CHexBlock& target, const CHexBlock* compare);

    COrvTrace m_oTrace{"CHexProgrammer"};
    CHexfile* m_pHexfile;
    // Before the part, which reads it until it is gone.
    std::atomic<bool> m_bCancel{false};
    CMemoryPart m_oPart;
    std::string m_sAddress;
    uint16_t m_nPort = 0;
    int m_nBaudRate = 0;
    uint8_t m_nSignalLevel = 0;
    uint8_t m_nAuxVoltage = 0;
    uint8_t m_nClockMode = 0;
    CEEPromType m_oType;
    EraseType m_eEraseType = ERASE_TYPE_AUTOMATIC;
    CErasePlan m_oPlan;
    std::string m_sResultText;
    // The first difference a verify found, as a sentence; empty while it found none.
    std::string m_sMismatch;
    CProgrammerReport m_oReport;
    const std::string m_sReadPrefix;
    const std::string m_sWritePrefix;
    bool m_bWholeMemory = false;
    uint8_t m_nFillValue = 0xFF;
    // The fill image of a clear without chip erase.
    std::unique_ptr<CHexfile> m_poFillImage;
};
