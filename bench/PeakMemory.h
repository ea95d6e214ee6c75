#pragma once
// Resident memory of the benchmark process, read from /proc/self/status.

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

inline double StatusMiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024;
    }
    return 0;
}

// Resets the peak resident memory and returns the current one, in MiB.
// Freed heap goes back to the system first, so that it cannot hide growth.
inline double ResetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMiB("VmRSS:");
}

inline double PeakMiB()
{
    return StatusMiB("VmHWM:");
}
