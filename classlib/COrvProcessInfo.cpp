#include "COrvProcessInfo.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

void COrvProcessInfo::Fill()
{
    m_iProcessId = ::getpid();
    m_iThreadId = ::gettid();

    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    for (char& c : text)
    {
        if (c == '\0')
            c = ' ';
    }
    m_sCommandLine = text;
}
