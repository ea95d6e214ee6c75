/*
 * Formats the memory catalogue for the "types" job. WriteList builds one row per catalogue entry
 * under a translated header. WriteType builds label, raw value and meaning rows for a single type.
 * Both hand their rows to WriteColumns, which pads every column but the last to its widest cell,
 * counted in UTF-8 characters. Run chooses between the two by whether a name is given; for a name
 * that Match does not find, it reports the unknown-type result and writes nothing to out.
 */
#include "CTypesListing.h"

#include <libintl.h>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <vector>

#include "BatchExitStatus.h"
#include "CBatchJob.h"
#include "CBatchOptions.h"
#include "CEEPromCommandSet.h"
#include "CEEPromTypes.h"
#include "CMemoryGeometry.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

namespace
{

using Row = std::vector<std::string>;

// The characters a terminal shows for text, which is UTF-8.
size_t ShownWidth(std::string_view text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point
    // counts once: "Größe" is 7 bytes but width 5.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// The page sizes of a part with page modes: power-of-two pages, then standard pages.
std::string PageModes(const CEEPromType& type)
{
    // A family without a command set, or whose set has no page modes, gets an empty text, which
    // the callers show as "-".
    const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(type.GetFamily());
    if (commands == nullptr || !commands->HasPageModes())
        return "";
    // The first number comes from the geometry of the type as given, the second from Largest; a
    // part with pages of 256 and 264 bytes, for example, gives "256/264".
    return std::to_string(CMemoryGeometry(type).GetPageSize()) + "/" +
           std::to_string(CMemoryGeometry::Largest(type).GetPageSize());
}

std::string FamilyText(const CEEPromType& type)
{
    // The number comes first, so the name, which may hold a blank, ends the text.
    return std::to_string(type.GetFamily()) + " " + CEEPromType::FamilyName(type.GetFamily());
}

// What the capability mask offers: the SPI modes and signal levels.
std::string ModesText(uint16_t modes)
{
    std::vector<std::string> clocks;
    // The mode bits are taken as EEPROM_SPI_MODE_0 shifted by 0 to 3, so mode n is bit n above the
    // mode 0 bit; with the mode 0 and mode 3 bits set, clocks is {"0", "3"}.
    for (int mode = 0; mode < 4; ++mode)
        if (modes & (EEPROM_SPI_MODE_0 << mode))
            clocks.push_back(std::to_string(mode));
    std::vector<std::string> levels;
    // Levels are listed in this fixed order, highest first, whatever the order of their bits.
    for (const auto& [bit, name] : {std::pair{EEPROM_LEVEL_5V0, "+5.0 V"}, std::pair{EEPROM_LEVEL_3V3, "+3.3 V"},
                                    std::pair{EEPROM_LEVEL_2V5, "+2.5 V"}})
        if (modes & bit)
            levels.push_back(name);
    // An empty group reads "none" rather than leaving a gap, e.g. "SPI modes 0, 3; signal levels
    // none".
    return SubstituteText(
        gettext("SPI modes %s; signal levels %s"),
        {clocks.empty() ? gettext("none") : Join(clocks, ", "), levels.empty() ? gettext("none") : Join(levels, ", ")});
}

std::string UnitText(int size, const char* unit)
{
    // A size of zero or less means the type has no such erase unit; the unit text arrives
    // untranslated (gettext_noop at the caller) and is translated here.
    return size > 0 ? gettext(unit) : gettext("no such unit");
}

// A field of the record that tells an erase command: whether it is offered, and its time.
Row EraseField(const char* label, bool offered, int time)
{
    // The raw column shows both record values, e.g. "1 5" for offered with 5 ms, or "1 -1" for
    // offered with a negative time, which reads as offered with no typical time.
    std::string meaning = gettext("not offered");
    if (offered)
        meaning = time >= 0 ? SubstituteText(gettext("offered, typically %s ms"), {std::to_string(time)})
                            : gettext("offered");
    return {gettext(label), std::to_string(offered) + " " + std::to_string(time), meaning};
}

// The rows in columns aligned by blanks, two between columns; the last column is not
// padded.
void WriteColumns(std::ostream& out, const std::vector<Row>& rows)
{
    // widths grows to the longest row, so rows of different lengths can share one table; each
    // entry ends as the widest cell of its column.
    std::vector<size_t> widths;
    for (const Row& row : rows)
    {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], ShownWidth(row[i]));
    }
    for (const Row& row : rows)
    {
        // A cell 4 wide in a column 7 wide gets 3 + 2 = 5 blanks; the last cell is left unpadded,
        // so no line ends in blanks.
        for (size_t i = 0; i + 1 < row.size(); ++i)
            out << row[i] << std::string(widths[i] - ShownWidth(row[i]) + 2, ' ');
        // An empty row still gives an empty line.
        out << (row.empty() ? "" : row.back()) << "\n";
    }
}

} // namespace

void CTypesListing::WriteList(std::ostream& out, const CEEPromTypes& types)
{
    // The header goes through WriteColumns with the data, so translated header words also set the
    // column widths.
    std::vector<Row> rows = {
        {gettext("NAME"), gettext("SIZE"), gettext("PAGE"), gettext("PAGE-MODES"), gettext("FAMILY")}};
    for (const auto& [name, type] : types.GetTypes())
    {
        const std::string modes = PageModes(*type);
        // The name goes through TerminalLine before it is shown, and its width is measured after
        // that.
        rows.push_back({TerminalLine(name), std::to_string(type->GetSize()), std::to_string(type->GetPageSize()),
                        modes.empty() ? "-" : modes, FamilyText(*type)});
    }
    WriteColumns(out, rows);
}

void CTypesListing::WriteType(std::ostream& out, const CEEPromType& type)
{
    const std::string modes = PageModes(type);
    // The two memory sizes come from the same two geometries as PageModes, so they line up with
    // the two page sizes in the value column.
    const std::string modesMeaning =
        modes.empty() ? gettext("one page size only")
                      : SubstituteText(gettext("bytes a page holds in power-of-two and in standard mode; the memory "
                                               "holds %s or %s bytes"),
                                       {std::to_string(CMemoryGeometry(type).MemoryBytes()),
                                        std::to_string(CMemoryGeometry::Largest(type).MemoryBytes())});
    // Each row is label, raw record value, meaning; the raw value stays numeric even where the
    // meaning interprets it.
    WriteColumns(out, {
                          {gettext("name"), TerminalLine(type.GetName()), gettext("what -eeprom takes")},
                          {gettext("family"), std::to_string(type.GetFamily()),
                           SubstituteText(gettext("%s: the commands the memory takes"),
                                          {CEEPromType::FamilyName(type.GetFamily())})},
                          {gettext("size"), std::to_string(type.GetSize()), gettext("bytes")},
                          {gettext("sector size"), std::to_string(type.GetSectorSize()),
                           UnitText(type.GetSectorSize(), gettext_noop("bytes of the unit a sector erase clears"))},
                          {gettext("block size"), std::to_string(type.GetBlockSize()),
                           UnitText(type.GetBlockSize(), gettext_noop("bytes of the unit a block erase clears"))},
                          {gettext("page size"), std::to_string(type.GetPageSize()),
                           gettext("bytes one program command writes at most, within one page")},
                          {gettext("address bytes"), std::to_string(type.GetAddressBytes()),
                           gettext("address bytes after each command")},
                          EraseField(gettext_noop("bulk erase"), type.HasBulkErase(), type.GetBulkEraseTime()),
                          EraseField(gettext_noop("sector erase"), type.HasSectorErase(), type.GetSectorEraseTime()),
                          EraseField(gettext_noop("block erase"), type.HasBlockErase(), type.GetBlockEraseTime()),
                          EraseField(gettext_noop("page erase"), type.HasPageErase(), type.GetPageEraseTime()),
                          {gettext("modes"), std::to_string(type.GetModes()), ModesText(type.GetModes())},
                          {gettext("page modes"), modes.empty() ? "-" : modes, modesMeaning},
                      });
}

int CTypesListing::Run(std::ostream& out, const CEEPromTypes& types, const std::string* name)
{
    if (name == nullptr)
    {
        WriteList(out, types);
        return 0;
    }
    // Match resolves the name; a null result means the catalogue has no such type.
    const CEEPromType* type = types.Match(*name);
    if (type == nullptr)
    {
        // out gets nothing here: the unknown name is reported with the catalogue's own text, and
        // the same code is returned as the job's result.
        ReportBatchResult(CBatchJob::kUnknownMemoryType, types.UnknownNameText(*name));
        return CBatchJob::kUnknownMemoryType;
    }
    WriteType(out, *type);
    return 0;
}
