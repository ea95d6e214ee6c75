#include "CTypesListing.h"

#include <libintl.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>
#include <vector>

#include "BatchExitStatus.h"
#include "CBatchOptions.h"
#include "CEEPromCommandSet.h"
#include "CEEPromTypes.h"
#include "CMainBatchWindow.h"
#include "CMemoryGeometry.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

namespace
{

constexpr size_t kColumns = 5;
using Row = std::array<std::string, kColumns>;

// The characters a terminal shows for text, which is UTF-8.
size_t ShownWidth(std::string_view text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// The page sizes of a part with page modes: power-of-two pages, then standard pages.
std::string PageModes(const CEEPromType& type)
{
    const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(type.GetFamily());
    if (commands == nullptr || !commands->HasPageModes())
        return "";
    return std::to_string(CMemoryGeometry(type).GetPageSize()) + "/" +
           std::to_string(CMemoryGeometry::Largest(type).GetPageSize());
}

std::string FamilyText(const CEEPromType& type)
{
    return std::to_string(type.GetFamily()) + " " + CEEPromType::FamilyName(type.GetFamily());
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

// What the capability mask offers: the SPI modes and signal levels.
std::string ModesText(uint16_t modes)
{
    std::vector<std::string> clocks;
    for (int mode = 0; mode < 4; ++mode)
        if (modes & (EEPROM_SPI_MODE_0 << mode))
            clocks.push_back(std::to_string(mode));
    std::vector<std::string> levels;
    for (const auto& [bit, name] : {std::pair{EEPROM_LEVEL_5V0, "+5.0 V"}, std::pair{EEPROM_LEVEL_3V3, "+3.3 V"},
                                    std::pair{EEPROM_LEVEL_2V5, "+2.5 V"}})
        if (modes & bit)
            levels.push_back(name);
    return SubstituteText(
        gettext("SPI modes %s; signal levels %s"),
        {clocks.empty() ? gettext("none") : Joined(clocks), levels.empty() ? gettext("none") : Joined(levels)});
}

std::string UnitText(int size, const char* unit)
{
    return size > 0 ? gettext(unit) : gettext("no such unit");
}

std::string EraseText(bool offered, int time)
{
    if (!offered)
        return gettext("not offered");
    return time >= 0 ? SubstituteText(gettext("offered, typically %s ms"), {std::to_string(time)}) : gettext("offered");
}

} // namespace

void CTypesListing::WriteList(std::ostream& out, const CEEPromTypes& types)
{
    std::vector<Row> rows = {
        {gettext("NAME"), gettext("SIZE"), gettext("PAGE"), gettext("PAGE-MODES"), gettext("FAMILY")}};
    for (const auto& [name, type] : types.GetTypes())
    {
        const std::string modes = PageModes(*type);
        rows.push_back({TerminalLine(name), std::to_string(type->GetSize()), std::to_string(type->GetPageSize()),
                        modes.empty() ? "-" : modes, FamilyText(*type)});
    }
    std::array<size_t, kColumns> widths{};
    for (const Row& row : rows)
        for (size_t i = 0; i < kColumns; ++i)
            widths[i] = std::max(widths[i], ShownWidth(row[i]));
    for (const Row& row : rows)
    {
        std::string line;
        for (size_t i = 0; i + 1 < kColumns; ++i)
            line += row[i] + std::string(widths[i] - ShownWidth(row[i]) + 2, ' ');
        out << line << row[kColumns - 1] << "\n";
    }
}

void CTypesListing::WriteType(std::ostream& out, const CEEPromType& type)
{
    const std::string modes = PageModes(type);
    const struct
    {
        const char* label;
        std::string value;
        std::string meaning;
    } fields[] = {
        {gettext_noop("name"), TerminalLine(type.GetName()), gettext("what -eeprom takes")},
        {gettext_noop("family"), std::to_string(type.GetFamily()),
         SubstituteText(gettext("%s: the commands the memory takes"), {CEEPromType::FamilyName(type.GetFamily())})},
        {gettext_noop("size"), std::to_string(type.GetSize()), gettext("bytes")},
        {gettext_noop("sector size"), std::to_string(type.GetSectorSize()),
         UnitText(type.GetSectorSize(), gettext_noop("bytes of the unit a sector erase clears"))},
        {gettext_noop("block size"), std::to_string(type.GetBlockSize()),
         UnitText(type.GetBlockSize(), gettext_noop("bytes of the unit a block erase clears"))},
        {gettext_noop("page size"), std::to_string(type.GetPageSize()),
         gettext("bytes one program command writes at most, within one page")},
        {gettext_noop("address bytes"), std::to_string(type.GetAddressBytes()),
         gettext("address bytes after each command")},
        {gettext_noop("bulk erase"),
         std::to_string(type.HasBulkErase()) + " " + std::to_string(type.GetBulkEraseTime()),
         EraseText(type.HasBulkErase(), type.GetBulkEraseTime())},
        {gettext_noop("sector erase"),
         std::to_string(type.HasSectorErase()) + " " + std::to_string(type.GetSectorEraseTime()),
         EraseText(type.HasSectorErase(), type.GetSectorEraseTime())},
        {gettext_noop("block erase"),
         std::to_string(type.HasBlockErase()) + " " + std::to_string(type.GetBlockEraseTime()),
         EraseText(type.HasBlockErase(), type.GetBlockEraseTime())},
        {gettext_noop("page erase"),
         std::to_string(type.HasPageErase()) + " " + std::to_string(type.GetPageEraseTime()),
         EraseText(type.HasPageErase(), type.GetPageEraseTime())},
        {gettext_noop("modes"), std::to_string(type.GetModes()), ModesText(type.GetModes())},
        {gettext_noop("page modes"), modes.empty() ? "-" : modes,
         modes.empty() ? gettext("one page size only")
                       : SubstituteText(gettext("bytes a page holds in power-of-two and in standard mode; the memory "
                                                "holds %s or %s bytes"),
                                        {std::to_string(CMemoryGeometry(type).MemoryBytes()),
                                         std::to_string(CMemoryGeometry::Largest(type).MemoryBytes())})},
    };
    size_t labelWidth = 0;
    size_t valueWidth = 0;
    for (const auto& field : fields)
    {
        labelWidth = std::max(labelWidth, ShownWidth(gettext(field.label)));
        valueWidth = std::max(valueWidth, ShownWidth(field.value));
    }
    for (const auto& field : fields)
    {
        const std::string label = gettext(field.label);
        out << label << std::string(labelWidth - ShownWidth(label) + 2, ' ') << field.value
            << std::string(valueWidth - ShownWidth(field.value) + 2, ' ') << field.meaning << "\n";
    }
}

int CTypesListing::Run(std::ostream& out, const CEEPromTypes& types, const std::string* name)
{
    if (name == nullptr)
    {
        WriteList(out, types);
        return 0;
    }
    const CEEPromType* type = types.Match(*name);
    if (type == nullptr)
    {
        ReportBatchResult(CMainBatchWindow::kUnknownMemoryType, CBatchOptions::UnknownMemoryTypeText(types, *name));
        return CMainBatchWindow::kUnknownMemoryType;
    }
    WriteType(out, *type);
    return 0;
}
