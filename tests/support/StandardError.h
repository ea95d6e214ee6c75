#pragma once
// What a piece of work writes to standard error, caught in a file.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ScratchDirectory.h"

inline std::string StandardErrorOf(const std::function<void()>& work)
{
    std::fflush(stderr);
    const ScratchDirectory scratch;
    const std::string path = scratch.File("stderr");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    work();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return ReadFile(path);
}
