#pragma once

#include <utility>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "CHexBlock.h"
#include "COrvTrace.h"
#include "OrvTraceIf.h"

class CHexReader;

class CHexfileTrace : public COrvTrace
{
public:
    CHexfileTrace() : COrvTrace("CHexfile") {}
};

// A memory image: a list of contiguous blocks with the lowest and highest
// address of interest, the file it came from or goes to, that file's format
// and the text of the last failure of Load or Save.
class CHexfile
{
public:
    // File format codes.
    static constexpr int formatUndefined = 0; // Load: detect from the first character
    static constexpr int formatIntel = 1;
    static constexpr int formatSRecord = 2;
    static constexpr int formatBinary = 3;

    // Results of Load and Save.
    static constexpr int resultOk = 0;
    static constexpr int resultOpenFailed = 128;
    static constexpr int resultSaveFailed = 129;
    static constexpr int resultRecordType = 144;
    static constexpr int resultFormat = 145;   // may be ignored by the caller
    static constexpr int resultChecksum = 146; // may be ignored by the caller
    static constexpr int resultNoData = 147;
    static constexpr int resultTooLarge = 148;    // the data is spread too widely to be held
    static constexpr int resultBeyondLimit = 149; // a byte lies at or beyond the load limit
    static constexpr int resultCancelled = 150;   // the cancel request came during Load or Save

    // Every address of 32 bits lies below it.
    static constexpr uint64_t NoLoadLimit = uint64_t{1} << 32;
    // The most memory a load may take for its image where no memory bounds it: a
    // binary image is at most this large, a text image's pages take at most this much.
    static constexpr uint64_t LoadBudget = uint64_t{1} << 30;

    CHexfile() = default;
    CHexfile(const CHexfile&) = delete;
    CHexfile& operator=(const CHexfile&) = delete;

    // Instance name of the trace; owners pass "<own name>:m_pHexfile".
    virtual void SetName(const char* name);
    virtual ~CHexfile() = default;

    // Frees the blocks; format, addresses, file name and error text stay.
    void Clear();

    // Null names the image "tmp1", "tmp2", ... from a process-wide counter.
    void SetFileName(const char* name);
    const std::string& GetFileName() const { return m_sFileName; }
    // The failure of the last Load or Save for a box; where the image may be kept (MayKeep)
    // it ends with a line feed, for the question whether to keep it.
    const std::string& GetErrorText() const { return m_sErrorText; }
    // The failure of the last Load or Save as one statement: what the batch mode reports.
    const std::string& GetReportText() const { return m_sReportText; }
    // The lines of a record type that is not supported, which the last Load skipped, in
    // one statement naming their types: what an image kept in spite of them goes
    // without. Empty when there were none.
    const std::string& GetSkippedText() const { return m_sSkippedText; }
    // Blocks are only added through AddBlock and SetByte; their bytes may be
    // changed in place.
    const CHexBlockList& GetBlocks() const { return m_oBlocks; }
    int GetFormat() const { return m_iFormat; }
    int64_t GetMinAddress() const { return m_iMinAddress; }
    int64_t GetMaxAddress() const { return m_iMaxAddress; }
    // Readers set the lowest address of interest from the file's own records.
    void SetMinAddress(int64_t address) { m_iMinAddress = address; }
    uint32_t GetTotalSize() const;

    // Appends a block (data null: zero-filled) and raises the max address to
    // its end; the min address is not touched and nothing is sorted or merged.
    void AddBlock(int64_t start, const uint8_t* data, uint32_t length);
    void AddBlock(std::unique_ptr<CHexBlock> block);
    // Max address from the blocks; min address from the blocks when there are any.
    void RecalcMinMax();

    // Changes the byte in the first block that holds address, or appends a
    // block of one byte and recalculates min and max.
    void SetByte(int64_t address, uint8_t value);
    // 0 for an address that no block holds.
    uint8_t GetByte(int64_t address) const;

    // A job that knows its memory before it loads: Load stops at the first byte at or
    // beyond limit with resultBeyondLimit, so the image never grows past the memory.
    void SetLoadLimit(uint64_t limit) { m_uLoadLimit = limit; }
    // Polled by Load and Save between chunks and while they wait for a pipe or device;
    // once set, they end with resultCancelled. Null for none; it must outlive its use.
    void SetCancelRequest(const std::atomic<bool>* request) { m_pCancelRequest = request; }

    // format: formatUndefined detects the format from the file's first lines. Returns a
    // result code; 145 and 146 may leave an image that the caller may keep (MayKeep),
    // every other failure an image without blocks. A file read without a failure that
    // holds no data byte is resultNoData.
    int Load(const char* fileName, int format);
    // Whether the image of a failed Load may be kept at the user's word: after a malformed
    // line, a wrong checksum or a record type that is not supported, when it holds data.
    bool MayKeep(int result) const
    {
        return (result == resultFormat || result == resultChecksum || result == resultRecordType) && !m_oBlocks.empty();
    }
    // format: formatIntel, formatSRecord, anything else binary. A failed save
    // leaves the previous file as it was.
    int Save(const char* fileName, int format);
    // What the writing part of a save did: a result of Save, and the errno of a failure.
    struct SaveOutcome
    {
        int result = resultOk;
        int error = 0;
    };
    // Save in two parts. Store only reads the image and writes the file, so that another
    // thread may run it while nothing changes the image; cancel is polled as the cancel
    // request is (null for none). Conclude, on the image's own thread, takes the file
    // name or sets the texts of the failure, and returns the result.
    SaveOutcome Store(const char* fileName, int format, const std::atomic<bool>* cancel) const;
    int Conclude(const char* fileName, const SaveOutcome& outcome);

    // Multi-line summary: file name, format, sizes, addresses and up to 18 blocks.
    std::string GetInfo() const;

    // "0x" and lower-case digits, zero-padded to at least width digits.
    static std::string HexString(const uint64_t& value, int width);

    // Composes and posts a trace text only when its level is on:
    //   Trace(TRACE_INFO, [&](std::ostream& text) { text << ...; });
    template <typename Compose>
    void Trace(int level, Compose&& compose)
    {
        TraceIf(m_oTrace, level, std::forward<Compose>(compose));
    }

private:
    void TraceError();
    // Sets the error and report texts of a failed Load from the text of its last bad line.
    void DescribeLoadFailure(int result, const char* fileName, const std::string& lineText, bool textWithoutRecord);
    void DescribeSkipped(const CHexReader& reader, const char* fileName);

    CHexfileTrace m_oTrace;
    int m_iFormat = formatUndefined;
    int64_t m_iMaxAddress = 0;
    int64_t m_iMinAddress = 0;
    CHexBlockList m_oBlocks;
    std::string m_sFileName;
    std::string m_sErrorText;
    std::string m_sReportText;
    std::string m_sSkippedText;
    uint64_t m_uLoadLimit = NoLoadLimit;
    const std::atomic<bool>* m_pCancelRequest = nullptr;
};
