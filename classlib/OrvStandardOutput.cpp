/*
 * Sets one process-wide flag when a save target is the same file as standard output, compared by
 * device and inode; nothing here ever clears it.
 */
#include "OrvStandardOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "OrvPaths.h"

namespace
{
std::atomic<bool> s_bTaken{false};
} // namespace

void TakeStandardOutputFor(const SaveTarget& target)
{
    struct stat oOutput
    {
    };
    struct stat oTarget
    {
    };
    if (::fstat(STDOUT_FILENO, &oOutput) != 0)
    {
        return;
    }
    // A descriptor is checked with fstat, a path with stat; an empty path without a descriptor
    // matches nothing.
    const int iFound = target.descriptor >= 0 ? ::fstat(target.descriptor, &oTarget)
                       : target.path.empty()  ? -1
                                              : ::stat(target.path.c_str(), &oTarget);
    if (iFound == 0 && oTarget.st_dev == oOutput.st_dev && oTarget.st_ino == oOutput.st_ino)
    {
        s_bTaken = true;
    }
}

bool IsStandardOutputTaken()
{
    return s_bTaken.load();
}
