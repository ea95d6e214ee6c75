#pragma once

#include <iosfwd>
#include <string>

class COrvComponentVersion;

// What --help and --version print, in the language chosen by then. The options come from
// the batch mode's option table and the job words from its command words, so that an
// option or job added there is described here too.
class CUsageText
{
public:
    // Synopsis, job words, each option with its values and default, the exit statuses in
    // brief and where the files live. settingsFile: where the settings are kept.
    static void WriteUsage(std::ostream& out, const std::string& settingsFile);
    // The name and version as the About box shows them, and the copyright line.
    static void WriteVersion(std::ostream& out, const COrvComponentVersion& version);
    // Flushes out: 0 when it took everything or its reader has gone, else 1 after a line on
    // standard error that says why (a full disk, a closed descriptor).
    static int Finish(std::ostream& out);
};
