#pragma once

#include <atomic>
#include <string_view>

#include "OrvPaths.h"

// True for a save target that is written into rather than replaced: a descriptor of
// the process, a pipe or a character device.
bool IsStreamTarget(const SaveTarget& target);

// Writes content into the stream of target: into its descriptor as it stands, or into
// the pipe or device opened for writing. A named pipe without a reader and one that
// takes nothing more are waited for in slices, so that a cancel request is heard within
// one. Returns 0, ECANCELED on a cancel request, or an errno; opened tells whether the
// stream was open, so that a failure came from writing.
int WriteIntoStream(const SaveTarget& target, std::string_view content, const std::atomic<bool>* cancel, bool& opened);
