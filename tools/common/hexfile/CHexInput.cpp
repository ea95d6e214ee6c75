/*
 * Reads a descriptor for a load. Read loops until count bytes have arrived, the file ends, a read
 * fails or a cancel is seen. An interrupted read is retried, and a read with no data yet waits in
 * WaitForDescriptor, which the cancel flag can cut short. A FIFO is waited on before its first
 * read. CHexInputFile opens without blocking, so the open of a named pipe does not wait, turns
 * directories away, and closes what it opened.
 */
#include "CHexInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "COrvFile.h"
#include "OrvPaths.h"

CHexInput::CHexInput(int descriptor, const std::atomic<bool>* cancel) : m_iDescriptor(descriptor), m_pCancel(cancel)
{
    struct stat st;
    // When fstat fails, this stays false and reading starts without a first wait.
    m_bAwaitWriter = ::fstat(descriptor, &st) == 0 && S_ISFIFO(st.st_mode);
}

CHexInput::CHexInput(const COrvFile& file) : CHexInput(file.GetHandle()) {}

size_t CHexInput::Read(void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count && !m_bFailed && !m_bCancelled)
    {
        if (m_pCancel && m_pCancel->load())
        {
            m_bCancelled = true;
            break;
        }
        if (m_bAwaitWriter)
        {
            m_bAwaitWriter = false;
            WaitForData();
            continue;
        }
        const ssize_t got = ::read(m_iDescriptor, static_cast<char*>(buffer) + done, count - done);
        if (got > 0)
        {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
        {
            m_bFailed = true;
            break;
        }
        // A pipe or device without data yet.
        WaitForData();
    }
    // A cancel drops the bytes this call already read, so the caller sees 0, as at the end.
    return m_bCancelled ? 0 : done;
}

void CHexInput::WaitForData()
{
    const int waited = WaitForDescriptor(m_iDescriptor, POLLIN, m_pCancel);
    // 0 lets reading go on; ECANCELED marks a cancel, and any other nonzero result a failure;
    // either stops the Read loop.
    m_bCancelled = waited == ECANCELED;
    m_bFailed = waited != 0 && !m_bCancelled;
}

bool CHexInput::Rewind()
{
    // lseek fails on a pipe and returns -1, so false.
    return ::lseek(m_iDescriptor, 0, SEEK_SET) == 0;
}

uint64_t CHexInput::GetSizeHint() const
{
    struct stat st;
    if (::fstat(m_iDescriptor, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

CHexInputFile::CHexInputFile(const char* path)
{
    int descriptor;
    do
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return;
    // A directory opens for reading, but as a file it is of no use.
    struct stat st;
    if (::fstat(descriptor, &st) != 0 || S_ISDIR(st.st_mode))
    {
        ::close(descriptor);
        return;
    }
    m_iDescriptor = descriptor;
}

CHexInputFile::~CHexInputFile()
{
    if (m_iDescriptor >= 0)
        ::close(m_iDescriptor);
}
