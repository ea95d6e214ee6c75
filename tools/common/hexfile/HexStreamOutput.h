#pragma once

#include <atomic>
#include <string_view>

// True for a path that names a pipe or a character device: a save writes into it,
// since it cannot be replaced by renaming.
bool IsStreamTarget(const char* path);

// Writes content into the pipe or device at path. A named pipe without a reader and
// one that takes nothing more are waited for in slices, so that a cancel request is
// heard within one. Returns 0, ECANCELED on a cancel request, or an errno.
int WriteIntoStream(const char* path, std::string_view content, const std::atomic<bool>* cancel);
