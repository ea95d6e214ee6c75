/*
 * Builds the memory types the program knows without a catalogue file and copies them into an empty
 * catalogue. MakeTable lists one row per part with designated initializers, and every field a row
 * leaves out keeps CEEPromType's default. BuiltinEEPromTypes builds that table on its first call
 * and hands the same vector to every caller after that. FillBuiltinEEPromTypes copies each row
 * into the catalogue's own map, but only when the map is still empty. A row's family also picks
 * its command set, because CEEPromCommandSet::ForFamily indexes its table by that value.
 */
#include "CEEPromBuiltinTypes.h"

#include "CEEPromTypes.h"

namespace
{
// -1 is never a real size, so a size field holding it means the unit is absent. EEPROM and FRAM
// rows use it for both sectorSize and blockSize, and serial flash rows use it for blockSize only.
constexpr int NO = -1; // no such unit

// Short aliases keep each row on one line. No built-in row uses the AT26F family, so that command
// set is not reached from this table.
constexpr EEPromFamily ST = EEPROM_FAMILY_ST;
constexpr EEPromFamily AT45 = EEPROM_FAMILY_AT45;
constexpr EEPromFamily AT25F = EEPROM_FAMILY_AT25F;
constexpr EEPromFamily AT250 = EEPROM_FAMILY_AT250X0A;
constexpr EEPromFamily M950 = EEPROM_FAMILY_ST_M950XX;

// Every built-in type takes SPI modes 0 and 3; they differ in their signal levels.
constexpr uint16_t AT_3V3 = EEPROM_SPI_MODE_0 | EEPROM_SPI_MODE_3 | EEPROM_LEVEL_3V3; // 41
// Each wider set ORs one more level onto the narrower one, so a part listed with a wider set also
// accepts every mode of the narrower. The trailing numbers are the sums of the bits: 41 + 64 = 105
// and 105 + 16 = 121.
constexpr uint16_t AT_3V3_2V5 = AT_3V3 | EEPROM_LEVEL_2V5;                            // 105
constexpr uint16_t AT_5V0_3V3_2V5 = AT_3V3_2V5 | EEPROM_LEVEL_5V0;                    // 121

// Serial flash has chip and sector erase; EEPROM and FRAM replace bytes by writing and
// have nothing to erase. DataFlash blocks are 8 pages; its page erase is part of the
// page program. The 161D and 321D have 512-byte pages (528 in standard mode).
// clang-format off
std::vector<CEEPromType> MakeTable()
{
    // Designated initializers must follow the declaration order of CEEPromType's members, or the
    // table does not compile. A row that skips the erase flags and times keeps their defaults. For
    // example, AT45DB041D has 524288 / 65536 = 8 sectors and 524288 / 2048 = 256 blocks, and each
    // block holds 2048 / 256 = 8 pages.
    return {
        {.name = "M25P05",     .family = ST,    .size = 65536,    .sectorSize = 32768,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 850,    .sectorEraseTime = 650,  .modes = AT_3V3},
        {.name = "M25P10",     .family = ST,    .size = 131072,   .sectorSize = 32768,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 4000,   .sectorEraseTime = 2000, .modes = AT_3V3},
        {.name = "M25P20",     .family = ST,    .size = 262144,   .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 2800,   .sectorEraseTime = 1000, .modes = AT_3V3},
        {.name = "M25P40",     .family = ST,    .size = 524288,   .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 4500,   .sectorEraseTime = 1000, .modes = AT_3V3},
        {.name = "M25P80",     .family = ST,    .size = 1048576,  .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 10000,  .sectorEraseTime = 1000, .modes = AT_3V3},
        {.name = "M25P16",     .family = ST,    .size = 2097152,  .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 13000,  .sectorEraseTime = 600,  .modes = AT_3V3},
        {.name = "M25P32",     .family = ST,    .size = 4194304,  .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 23000,  .sectorEraseTime = 600,  .modes = AT_3V3},
        {.name = "M25P64",     .family = ST,    .size = 8388608,  .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 68000,  .sectorEraseTime = 1000, .modes = AT_3V3},
        {.name = "M25P128",    .family = ST,    .size = 16777216, .sectorSize = 262144, .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 105000, .sectorEraseTime = 2000, .modes = AT_3V3},
        {.name = "M95128",     .family = ST,    .size = 16384,    .sectorSize = NO,     .blockSize = NO,   .pageSize = 64,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "M95256",     .family = ST,    .size = 32768,    .sectorSize = NO,     .blockSize = NO,   .pageSize = 64,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "M95M01",     .family = ST,    .size = 131072,   .sectorSize = NO,     .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .modes = AT_5V0_3V3_2V5},
        // 64 kbit on the chip: its two address bytes wrap every 8 KiB over the listed size.
        {.name = "FM25CL64S",  .family = ST,    .size = 65536,    .sectorSize = NO,     .blockSize = NO,   .pageSize = 1024, .addressBytes = 2, .modes = AT_3V3},
        {.name = "M95010",     .family = M950,  .size = 128,      .sectorSize = NO,     .blockSize = NO,   .pageSize = 16,   .addressBytes = 1, .modes = AT_5V0_3V3_2V5},
        {.name = "M95020",     .family = M950,  .size = 256,      .sectorSize = NO,     .blockSize = NO,   .pageSize = 16,   .addressBytes = 1, .modes = AT_5V0_3V3_2V5},
        {.name = "M95040",     .family = M950,  .size = 512,      .sectorSize = NO,     .blockSize = NO,   .pageSize = 16,   .addressBytes = 1, .modes = AT_5V0_3V3_2V5},
        {.name = "AT45DB041D", .family = AT45,  .size = 524288,   .sectorSize = 65536,  .blockSize = 2048, .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .blockErase = true, .pageErase = true, .bulkEraseTime = 6000,  .sectorEraseTime = 1600, .blockEraseTime = 30, .pageEraseTime = 13, .modes = AT_3V3_2V5},
        {.name = "AT45DB081D", .family = AT45,  .size = 1048576,  .sectorSize = 65536,  .blockSize = 2048, .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .blockErase = true, .pageErase = true, .bulkEraseTime = 12000, .sectorEraseTime = 1600, .blockEraseTime = 30, .pageEraseTime = 13, .modes = AT_3V3_2V5},
        {.name = "AT45DB161D", .family = AT45,  .size = 2097152,  .sectorSize = 131072, .blockSize = 4096, .pageSize = 512,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .blockErase = true, .pageErase = true, .bulkEraseTime = 12000, .sectorEraseTime = 1600, .blockEraseTime = 45, .pageEraseTime = 15, .modes = AT_3V3_2V5},
        {.name = "AT45DB321D", .family = AT45,  .size = 4194304,  .sectorSize = 65536,  .blockSize = 4096, .pageSize = 512,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .blockErase = true, .pageErase = true, .bulkEraseTime = 50000, .sectorEraseTime = 1600, .blockEraseTime = 45, .pageEraseTime = 15, .modes = AT_3V3},
        {.name = "AT45DB642D", .family = AT45,  .size = 8388608,  .sectorSize = 262144, .blockSize = 8192, .pageSize = 1024, .addressBytes = 3, .bulkErase = true, .sectorErase = true, .blockErase = true, .pageErase = true, .bulkEraseTime = 25000, .sectorEraseTime = 1600, .blockEraseTime = 45, .pageEraseTime = 15, .modes = AT_3V3},
        {.name = "AT25F512",   .family = AT25F, .size = 65536,    .sectorSize = 32768,  .blockSize = NO,   .pageSize = 128,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 2200,   .sectorEraseTime = 1100, .modes = AT_3V3},
        {.name = "AT25F4096",  .family = AT25F, .size = 524288,   .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 4000,   .sectorEraseTime = 1000, .modes = AT_3V3},
        {.name = "AT25F2048",  .family = AT25F, .size = 262144,   .sectorSize = 65536,  .blockSize = NO,   .pageSize = 256,  .addressBytes = 3, .bulkErase = true, .sectorErase = true, .bulkEraseTime = 8000,   .sectorEraseTime = 1000, .modes = AT_3V3},
        {.name = "AT25128",    .family = AT250, .size = 16384,    .sectorSize = NO,     .blockSize = NO,   .pageSize = 64,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25256",    .family = AT250, .size = 32768,    .sectorSize = NO,     .blockSize = NO,   .pageSize = 64,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25010A",   .family = AT250, .size = 128,      .sectorSize = NO,     .blockSize = NO,   .pageSize = 8,    .addressBytes = 1, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25020A",   .family = AT250, .size = 256,      .sectorSize = NO,     .blockSize = NO,   .pageSize = 8,    .addressBytes = 1, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25040A",   .family = AT250, .size = 512,      .sectorSize = NO,     .blockSize = NO,   .pageSize = 8,    .addressBytes = 1, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25080A",   .family = AT250, .size = 1024,     .sectorSize = NO,     .blockSize = NO,   .pageSize = 32,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25160A",   .family = AT250, .size = 2048,     .sectorSize = NO,     .blockSize = NO,   .pageSize = 32,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25320A",   .family = AT250, .size = 4096,     .sectorSize = NO,     .blockSize = NO,   .pageSize = 32,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
        {.name = "AT25640A",   .family = AT250, .size = 8192,     .sectorSize = NO,     .blockSize = NO,   .pageSize = 32,   .addressBytes = 2, .modes = AT_5V0_3V3_2V5},
    };
}
// clang-format on
} // namespace

// Returns a reference to one static vector that lives until the program exits. A caller cannot
// change it.
const std::vector<CEEPromType>& BuiltinEEPromTypes()
{
    // A function-local static is initialized once, and C++ makes that first initialization
    // thread-safe. MakeTable therefore runs only on the first call.
    static const std::vector<CEEPromType> table = MakeTable();
    return table;
}

// The catalogue must be empty for anything to happen. Otherwise it is returned unchanged with
// false, so built-in rows never mix with types from a file or the user.
bool FillBuiltinEEPromTypes(CEEPromTypes& types)
{
    // Binding with auto& requires GetTypes to return an lvalue reference. The inserts below
    // therefore land in the catalogue itself, not in a copy.
    auto& map = types.GetTypes();
    // Filling is all or nothing: a single existing type, of any name, stops the whole fill.
    if (!map.empty())
        return false;
    // Each row is copied into its own heap object, so later edits to a catalogue entry leave the
    // shared static table as it was. Entries are keyed by name, so a repeated name would replace
    // the earlier row; the 33 names are all distinct, so every row gets an entry.
    for (const CEEPromType& type : BuiltinEEPromTypes())
        map[type.GetName()] = std::make_unique<CEEPromType>(type);
    // Reached only after an empty map has received every built-in row.
    return true;
}
