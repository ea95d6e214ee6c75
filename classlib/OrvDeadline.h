#pragma once

#include <ctime>

// The instant of clock timeoutMs milliseconds from now, for the timed waits
// of the synchronisation classes.
inline timespec Deadline(clockid_t clock, int timeoutMs)
{
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}
