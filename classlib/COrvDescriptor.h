#pragma once

#include <unistd.h>

// Owns a file or socket descriptor until it is handed on. Files and the socket
// layer share it, so it includes nothing of either.
class COrvDescriptor
{
public:
    explicit COrvDescriptor(int descriptor) : m_hDescriptor(descriptor) {}
    ~COrvDescriptor()
    {
        if (m_hDescriptor >= 0)
        {
            Close(m_hDescriptor);
        }
    }
    COrvDescriptor(const COrvDescriptor&) = delete;
    COrvDescriptor& operator=(const COrvDescriptor&) = delete;

    int Get() const { return m_hDescriptor; }
    int Release()
    {
        const int hDescriptor = m_hDescriptor;
        m_hDescriptor = -1;
        return hDescriptor;
    }

    // The one place where a descriptor is closed. close is not retried on
    // EINTR: Linux has released the descriptor already.
    static void Close(int descriptor) { ::close(descriptor); }

private:
    int m_hDescriptor;
};
