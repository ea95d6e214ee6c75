#pragma once

#include <iosfwd>
#include <string>

class CEEPromType;
class CEEPromTypes;

// The job "types": the catalogue's memory types as a script reads them, or every field of
// one type with its meaning, in the language chosen by then.
class CTypesListing
{
public:
    // One line per type under a header, in columns aligned by blanks: name, size in bytes,
    // page size, the page sizes of a part with page modes ("-" for others) and the command
    // family, last because its name may hold a blank.
    static void WriteList(std::ostream& out, const CEEPromTypes& types);
    // Every field of the type's record, one a line, with what it means.
    static void WriteType(std::ostream& out, const CEEPromType& type);
    // The job: the list, or with a name the type of that name (in any case). A name the
    // catalogue lacks is named on standard error with the closest names it holds. Returns
    // the batch result: 0, or 160 for an unknown name.
    static int Run(std::ostream& out, const CEEPromTypes& types, const std::string* name);
};
