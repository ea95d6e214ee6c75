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
    // The name by which ps -C, pgrep, killall and top know the process (at most 15 bytes);
    // threads started afterwards inherit it. The arguments stay as they are.
    static bool SetName(const char* name);

    pid_t m_iProcessId = 0;
    pid_t m_iThreadId = 0;
    // The arguments joined by blanks.
    std::string m_sCommandLine;
};
