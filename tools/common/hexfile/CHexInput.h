#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class COrvFile;

// A file being read for a load, over a descriptor it does not own. Pipes and devices
// may give nothing for as long as they like: every wait for data is cut into slices,
// so that a cancel request is heard within one, and the file is read to its end
// whatever size it reports.
class CHexInput
{
public:
    // cancel: polled between reads and while waiting; null for none.
    explicit CHexInput(int descriptor, const std::atomic<bool>* cancel = nullptr);
    // A plain open file, read as it is.
    CHexInput(const COrvFile& file);

    // Fills buffer with up to count bytes, fewer only at the end of the file; 0 at
    // the end, after a failure and after a cancel request.
    size_t Read(void* buffer, size_t count);
    // Back to the file's start; false for a file that cannot go back (a pipe).
    bool Rewind();
    // The size a regular file reports, as a hint for what to reserve; 0 for others.
    uint64_t GetSizeHint() const;

    bool Failed() const { return m_bFailed; }
    bool Cancelled() const { return m_bCancelled; }

private:
    void WaitForData();

    int m_iDescriptor;
    const std::atomic<bool>* m_pCancel;
    bool m_bFailed = false;
    bool m_bCancelled = false;
    // A named pipe without a writer reads as ended: it is waited for first.
    bool m_bAwaitWriter = false;
};

// A file opened for a load and closed with the object. The open does not wait for a
// writer of a named pipe: reading waits for data, and hears a cancel request there.
class CHexInputFile
{
public:
    explicit CHexInputFile(const char* path);
    ~CHexInputFile();
    CHexInputFile(const CHexInputFile&) = delete;
    CHexInputFile& operator=(const CHexInputFile&) = delete;

    bool IsOpen() const { return m_iDescriptor >= 0; }
    int GetDescriptor() const { return m_iDescriptor; }

private:
    int m_iDescriptor = -1;
};
