#pragma once

#include <string>
#include <sys/types.h>

// Identity of the running process and the calling thread.
class COrvProcessInfo
{
public:
    COrvProcessInfo() { Fill(); }
    virtual ~COrvProcessInfo() = default;

    void Fill();

    pid_t m_iProcessId = 0;
    pid_t m_iThreadId = 0;
    // The arguments joined by blanks.
    std::string m_sCommandLine;
};
