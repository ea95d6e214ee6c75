/*
 * Builds the --help and --version texts. WriteUsage walks the batch command words and the option
 * table. Each job word is joined to its entry in kJobs, and each option is printed with its
 * values, default and bad-value texts. The fixed exit-status table and the file locations follow.
 * All prose goes through WriteParagraph, which wraps to the line width less the indent. Finish
 * flushes the stream and turns a failed write into a line on standard error and status 1.
 */
#include "CUsageText.h"

#include <libintl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "CBatchOptions.h"
#include "COrvComponentVersion.h"
#include "HexFormats.h"
#include "OrvGettext.h"
#include "OrvPaths.h"
#include "OrvStandardError.h"
#include "OrvStrings.h"

namespace
{

// Width includes the indent: a paragraph indented by 6 wraps at 73 characters.
constexpr size_t kLineWidth = 79;

// A job word's arguments and what the job does, untranslated.
struct JobHelp
{
    // Pairs the entry with a command word of CBatchOptions; a word without an entry is printed
    // with no arguments and no description.
    int command;
    const char* arguments;
    const char* description;
};

// Descriptions are only marked with gettext_noop and translated when printed; the argument
// synopses are never translated.
constexpr JobHelp kJobs[] = {
    {BATCH_WRITE, "-ipaddress ADDRESS -eeprom TYPE -file FILE [option ...]",
     gettext_noop("writes the image into the memory, erasing first as -erasetype says, then verifies it")},
    {BATCH_VERIFY, "-ipaddress ADDRESS -eeprom TYPE -file FILE [option ...]",
     gettext_noop("compares the memory with the image; sends no erase or program command")},
    {BATCH_READ, "-ipaddress ADDRESS -eeprom TYPE -file FILE [option ...]",
     gettext_noop("reads every byte of the memory and saves it")},
    {BATCH_CLEAR, "-ipaddress ADDRESS -eeprom TYPE [option ...]",
     gettext_noop("erases the memory by a chip erase, or writes 0xFF over all of it where the type has none")},
    {BATCH_SET, "-ipaddress ADDRESS [option ...]",
     gettext_noop("only sends the SPI values of -baudrate, -level, -volt and -clock to the gateway; stores no "
                  "settings")},
    {BATCH_TYPES, "[-eeprom TYPE]",
     gettext_noop("lists the memory types of the catalogue, or every field of the one named")},
};

struct ExitStatusHelp
{
    const char* statuses;
    const char* meaning;
};

// The status column is padded to 9 characters, so each statuses text has to stay within 9.
constexpr ExitStatusHelp kExitStatuses[] = {
    {"0", gettext_noop("done")},
    {"128-148", gettext_noop("the image file could not be read or saved")},
    {"151", gettext_noop("the command line is refused; nothing was sent")},
    {"160", gettext_noop("the memory type is not in the catalogue")},
    {"161-166", gettext_noop("the job failed (162 verify, 163 cancelled, also by a signal)")},
    {"172-182", gettext_noop("the gateway could not be reached, or its answer was wrong")},
    {"190", gettext_noop("the gateway refused a command")},
    {"199", gettext_noop("any other failure")},
};

// text wrapped to the line width, every line indented.
void WriteParagraph(std::ostream& out, size_t indent, const std::string& text)
{
    const std::string margin(indent, ' ');
    // WrapLines joins the wrapped lines with '\n'; the loop below prints each piece behind the
    // margin.
    const std::string wrapped = WrapLines(text, kLineWidth - indent);
    size_t begin = 0;
    // With <= the piece after the last newline is printed too: for "a\nb" the first end is 1 and
    // prints "a", then end is 3 and prints "b", and begin becomes 4 and stops. An empty text still
    // prints one indented line.
    while (begin <= wrapped.size())
    {
        const size_t end = std::min(wrapped.find('\n', begin), wrapped.size());
        out << margin << wrapped.substr(begin, end - begin) << '\n';
        begin = end + 1;
    }
}

// "label: text", wrapped and indented; nothing for an empty text.
void WriteLabelled(std::ostream& out, size_t indent, const char* label, const std::string& text)
{
    // The label is translated here; callers pass it marked with gettext_noop.
    if (!text.empty())
        WriteParagraph(out, indent, std::string(gettext(label)) + " " + text);
}

// The extensions by which a file name chooses its format: ".hex .ihx .ihex 1, ...".
std::string ExtensionList()
{
    // Each format adds its extensions, each followed by a blank, then its code, and formats are
    // separated by ", ": extensions hex and ihx with code 1 give ".hex .ihx 1".
    std::string list;
    for (const HexFormat& format : HexFormatTable())
    {
        list += list.empty() ? "" : ", ";
        for (std::string_view extension : format.extensions)
            list.append(".").append(extension).append(" ");
        list += std::to_string(format.code);
    }
    return list;
}

const JobHelp* FindJob(int command)
{
    // A linear search over kJobs; nullptr when the command has no help entry.
    const auto job = std::find_if(std::begin(kJobs), std::end(kJobs),
                                  [command](const JobHelp& help) { return help.command == command; });
    return job == std::end(kJobs) ? nullptr : job;
}

} // namespace

void CUsageText::WriteUsage(std::ostream& out, const std::string& settingsFile)
{
    // Only the heading is translated; the synopsis lines are fixed.
    out << gettext("Usage:") << "\n"
        << "  ferrowrite [FILE ...]\n"
        << "  ferrowrite JOB [option ...]\n"
        << "  ferrowrite --help | -h | --version\n\n";
    WriteParagraph(out, 0,
                   gettext("Reads, writes, erases and verifies SPI serial memories through a Nexbrid network gateway. "
                           "Without a job word the main window opens, with each FILE in a window of its own. With a "
                           "job word (in any case) the program runs one job and ends with an exit status."));
    out << "\n" << gettext("Jobs:") << "\n";
    // Jobs are listed in the order CommandWords gives, each synopsis on one unwrapped line.
    for (const CommandWord& word : CBatchOptions::CommandWords())
    {
        const JobHelp* job = FindJob(word.command);
        out << "  ferrowrite " << word.word << " " << (job != nullptr ? job->arguments : "") << "\n";
        if (job != nullptr)
            WriteParagraph(out, 6, gettext(job->description));
    }
    out << "\n" << gettext("Options:") << "\n";
    for (const BatchOptionRow& option : CBatchOptions::Options())
    {
        out << "  -" << option.name;
        if (option.placeholder != nullptr)
            out << " " << option.placeholder;
        out << "\n";
        WriteParagraph(out, 6, gettext(option.values));
        // An empty fallback or badValue omits that line; a fallback may hold a %s, which receives
        // the extension list.
        WriteLabelled(out, 6, gettext_noop("default:"),
                      *option.fallback != '\0' ? SubstituteText(gettext(option.fallback), {ExtensionList()}) : "");
        WriteLabelled(out, 6, gettext_noop("bad value:"),
                      *option.badValue != '\0' ? std::string(gettext(option.badValue)) : "");
    }
    out << "\n";
    WriteParagraph(out, 0,
                   gettext("A value that is itself an option's name counts as missing. An unknown option, and an "
                           "argument that no option takes, are named in a warning line; the job goes on."));
    out << "\n" << gettext("Exit status:") << "\n";
    for (const ExitStatusHelp& status : kExitStatuses)
    {
        const std::string statuses = status.statuses;
        // Padding the statuses to 9 columns makes every meaning start in column 11.
        out << "  " << statuses << std::string(9 - statuses.size(), ' ') << gettext(status.meaning) << "\n";
    }
    WriteParagraph(out, 0, gettext("On a failure one line on standard error gives the result and its text."));
    const std::string folder = GetProgramDirectory();
    out << "\n" << gettext("Files:") << "\n";
    // File names are appended to the program folder as it is returned; the manual's name is
    // translated, so each language can name its own file.
    const struct
    {
        const char* what;
        std::string path;
    } files[] = {
        {gettext_noop("the settings"), settingsFile},
        {gettext_noop("the memory catalogue"), folder + "Ferrowrite.ini"},
        {gettext_noop("the trace switches"), folder + "Trace.ini"},
        {gettext_noop("the user manual"), folder + gettext("Ferrowrite.chm")},
    };
    // A path is never broken.
    for (const auto& file : files)
        out << "  " << gettext(file.what) << "\n      " << file.path << "\n";
    out << "\n" << gettext("See also: man ferrowrite") << "\n";
}

void CUsageText::WriteVersion(std::ostream& out, const COrvComponentVersion& version)
{
    out << version.GetTitleLine() << "\n" << version.GetCopyrightLine() << "\n";
}

int CUsageText::Finish(std::ostream& out)
{
    // errno tells the reason of the write that failed, this one or an earlier one.
    out.flush();
    // A reader that has read enough (head, grep -q) has gone: nothing failed.
    if (out.good() || errno == EPIPE)
        return 0;
    // An errno of 0 gives "unknown reason" instead of the text for no error; 1 is returned only
    // after this report.
    ReportError(SubstituteText(gettext("The text could not be written: %s"),
                               {errno != 0 ? std::strerror(errno) : gettext("unknown reason")}));
    return 1;
}
