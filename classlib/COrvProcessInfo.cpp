/*
 * Records the process id, the calling thread's id and the command line, and renames the process.
 */
#include "COrvProcessInfo.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

void COrvProcessInfo::Fill()
{
    m_iProcessId = ::getpid();
    m_iThreadId = ::gettid();

    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // Each argument in /proc/self/cmdline ends with a NUL; the trailing ones are dropped so that
    // no blank follows the last argument.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    for (char& c : text)
    {
        if (c == '\0')
            c = ' ';
    }
    m_sCommandLine = text;
}

bool COrvProcessInfo::SetName(const char* name)
{
    return name != nullptr && ::prctl(PR_SET_NAME, name, 0, 0, 0) == 0;
}
