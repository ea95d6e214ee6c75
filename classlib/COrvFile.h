#pragma once

#include <cstdint>
#include <string>

// A file over a POSIX descriptor. Failures are reported through the results
// and keep errno in the last-error field; operations without an open file
// store EBADF.
class COrvFile
{
public:
    using Handle = int;
    static constexpr Handle InvalidHandle = -1;

    // Open flags. Sharing is enforced among cooperating openers through
    // advisory locks (flock); there are no mandatory locks on POSIX.
    enum : unsigned
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020, // others may read
        shareDenyRead = 0x0030,  // others may write
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,     // alone: create or empty
        modeNoTruncate = 0x2000, // with modeCreate: open or create
        typeBinary = 0x8000,     // files are always raw bytes
    };

    // Seek origins; any other value counts from the start.
    enum
    {
        begin = 0,
        current = 1,
        end = 2,
    };

    COrvFile() = default;
    // Wraps a descriptor that the object does not own: the destructor leaves
    // it open, an explicit Close still closes it.
    explicit COrvFile(Handle handle);
    COrvFile(const char* path, unsigned flags);
    virtual ~COrvFile();

    COrvFile(const COrvFile&) = delete;
    COrvFile& operator=(const COrvFile&) = delete;

    virtual int64_t GetPosition();
    virtual std::string GetFilePath() const;
    virtual void SetFilePath(const char* path);
    virtual bool Open(const char* path, unsigned flags);
    // -1 on failure; 0 without an open file.
    virtual int64_t Seek(int64_t offset, int origin);
    virtual bool SetLength(int64_t length);
    // Leaves the position where it was.
    virtual int64_t GetLength();
    // Bytes read; 0 for a negative or zero count or a null buffer.
    virtual int Read(void* buffer, int count);
    // True only when all count bytes were written; a count below 1 is refused.
    virtual bool Write(const void* buffer, int count);
    virtual bool Flush();
    // True when no file was open or it was closed without error.
    virtual bool Close();
    virtual std::string GetFileName() const;
    virtual std::string GetFileDir() const;

    int64_t SeekToEnd() { return Seek(0, end); }
    int64_t SeekToBegin() { return Seek(0, begin); }

    Handle GetHandle() const { return m_hFile; }
    bool IsOpen() const { return m_hFile != InvalidHandle; }
    int GetLastError() const { return m_iLastError; }

    static bool Rename(const char* from, const char* to);
    static bool Remove(const char* path);

private:
    // Repeats step(bytes done so far) until count bytes are moved, a step
    // moves nothing (end of file) or fails (its errno kept); returns the
    // bytes moved. Without an open file, a buffer or a positive count
    // nothing is moved.
    template <typename Step>
    int Transfer(int count, bool hasBuffer, Step step);

    Handle m_hFile = InvalidHandle;
    bool m_bOwned = false;
    std::string m_sPath;
    int m_iLastError = 0;
};
