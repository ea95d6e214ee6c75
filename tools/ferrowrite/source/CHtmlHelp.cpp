#include "CHtmlHelp.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "OrvPaths.h"

extern char** environ;

CHtmlHelp::CHtmlHelp(const char* fileName, std::string directory) : m_sDirectory(std::move(directory))
{
    SetFileName(fileName);
}

void CHtmlHelp::SetFileName(const char* name)
{
    if (name != nullptr)
        m_sFileName = name;
}

bool CHtmlHelp::Show()
{
    std::string path = GetPath();
    if (m_sFileName.empty() || !FileExists(path.c_str()))
        return false;
    char viewer[] = "xdg-open";
    char* argv[] = {viewer, path.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, viewer, nullptr, nullptr, argv, environ) != 0)
        return false;
    // The viewer may stay in the foreground for as long as the help is open;
    // the GUI must not wait for it, but the child is still reaped.
    std::thread(
        [pid]
        {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        })
        .detach();
    return true;
}
