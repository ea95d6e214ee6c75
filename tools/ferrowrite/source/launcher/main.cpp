// The command a user starts. It holds SIGTERM, SIGINT and SIGHUP back and hands over
// to the program beside it, which catches them before it lets them through. Loading
// the toolkit's libraries takes the program several milliseconds before its own first
// instruction; this file needs nothing but the C library, so a signal from the first
// instant on waits, pending across the exec, for the program's handlers instead of
// ending the process by its default action. A signal that the caller set to be ignored
// (nohup) stays ignored across the exec, and the program leaves it so.

#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TerminationSignalList.h"

namespace
{
constexpr char kProgram[] = "ferrowrite-bin";
// Exit status of a command that could not be run, as a shell gives it.
constexpr int kNotRun = 127;
} // namespace

int main(int, char** argv)
{
    sigset_t held;
    sigemptyset(&held);
    for (const int number : kTerminationSignals)
        sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, nullptr);

    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    const char* slash =
        length > 0 ? static_cast<const char*>(::memrchr(path, '/', static_cast<size_t>(length))) : nullptr;
    const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    if (slash == nullptr || folder + sizeof kProgram > sizeof path)
    {
        std::fprintf(stderr, "Ferrowrite: error: the program's folder is not known\n");
        return kNotRun;
    }
    std::memcpy(path + folder, kProgram, sizeof kProgram);
    ::execv(path, argv);
    std::fprintf(stderr, "Ferrowrite: error: %s: %s\n", path, std::strerror(errno));
    return kNotRun;
}
