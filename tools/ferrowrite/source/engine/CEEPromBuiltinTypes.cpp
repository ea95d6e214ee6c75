#include "CEEPromBuiltinTypes.h"

#include "CEEPromTypes.h"

namespace
{
constexpr int NO = -1;         // no such unit, no such erase command
constexpr uint16_t M41 = 41;   // SPI modes 0 and 3, +3.3V
constexpr uint16_t M105 = 105; // SPI modes 0 and 3, +3.3V and +2.5V
constexpr uint16_t M121 = 121; // SPI modes 0 and 3, +5.0V, +3.3V and +2.5V

// Flash with chip and sector erase only.
CEEPromType Flash(const char* name, int family, unsigned size, int sector, int page, int bulkMs, int sectorMs)
{
    return CEEPromType(name, family, size, sector, NO, page, 3, true, true, false, false, bulkMs, sectorMs, NO, NO,
                       M41);
}

// EEPROM or FRAM: bytes are replaced by writing, there is nothing to erase.
CEEPromType Eeprom(const char* name, int family, unsigned size, int page, uint16_t addressBytes, uint16_t modes)
{
    return CEEPromType(name, family, size, NO, NO, page, addressBytes, false, false, false, false, NO, NO, NO, NO,
                       modes);
}

// DataFlash: blocks of 8 pages; chip, sector, block and page erase.
CEEPromType DataFlash(const char* name, unsigned size, int sector, int page, int bulkMs, int blockMs, int pageMs,
                      uint16_t modes)
{
    return CEEPromType(name, EEPROM_FAMILY_AT45, size, sector, 8 * page, page, 3, true, true, true, true, bulkMs, 1600,
                       blockMs, pageMs, modes);
}

std::vector<CEEPromType> MakeTable()
{
    const int ST = EEPROM_FAMILY_ST;
    const int AT25F = EEPROM_FAMILY_AT25F;
    const int AT250 = EEPROM_FAMILY_AT250X0A;
    const int M950 = EEPROM_FAMILY_ST_M950XX;
    return {
        Flash("M25P05", ST, 65536, 32768, 256, 850, 650),
        Flash("M25P10", ST, 131072, 32768, 256, 4000, 2000),
        Flash("M25P20", ST, 262144, 65536, 256, 2800, 1000),
        Flash("M25P40", ST, 524288, 65536, 256, 4500, 1000),
        Flash("M25P80", ST, 1048576, 65536, 256, 10000, 1000),
        Flash("M25P16", ST, 2097152, 65536, 256, 13000, 600),
        Flash("M25P32", ST, 4194304, 65536, 256, 23000, 600),
        Flash("M25P64", ST, 8388608, 65536, 256, 68000, 1000),
        Flash("M25P128", ST, 16777216, 262144, 256, 105000, 2000),
        Eeprom("M95128", ST, 16384, 64, 2, M121),
        Eeprom("M95256", ST, 32768, 64, 2, M121),
        Eeprom("M95M01", ST, 131072, 256, 3, M121),
        // 64 kbit: a larger size would let an image wrap over its own start.
        Eeprom("FM25CL64S", ST, 8192, 1024, 2, M41),
        Eeprom("M95010", M950, 128, 16, 1, M121),
        Eeprom("M95020", M950, 256, 16, 1, M121),
        Eeprom("M95040", M950, 512, 16, 1, M121),
        // The 161D and 321D have 512-byte pages (528 in standard mode); their blocks and
        // sectors are 8 and 256 or 128 of those pages.
        DataFlash("AT45DB041D", 524288, 65536, 256, 6000, 30, 13, M105),
        DataFlash("AT45DB081D", 1048576, 65536, 256, 12000, 30, 13, M105),
        DataFlash("AT45DB161D", 2097152, 131072, 512, 12000, 45, 15, M105),
        DataFlash("AT45DB321D", 4194304, 65536, 512, 50000, 45, 15, M41),
        DataFlash("AT45DB642D", 8388608, 262144, 1024, 25000, 45, 15, M41),
        Flash("AT25F512", AT25F, 65536, 32768, 128, 2200, 1100),
        Flash("AT25F4096", AT25F, 524288, 65536, 256, 4000, 1000),
        Flash("AT25F2048", AT25F, 262144, 65536, 256, 8000, 1000),
        Eeprom("AT25128", AT250, 16384, 64, 2, M121),
        Eeprom("AT25256", AT250, 32768, 64, 2, M121),
        Eeprom("AT25010A", AT250, 128, 8, 1, M121),
        Eeprom("AT25020A", AT250, 256, 8, 1, M121),
        Eeprom("AT25040A", AT250, 512, 8, 1, M121),
        Eeprom("AT25080A", AT250, 1024, 32, 2, M121),
        Eeprom("AT25160A", AT250, 2048, 32, 2, M121),
        Eeprom("AT25320A", AT250, 4096, 32, 2, M121),
        Eeprom("AT25640A", AT250, 8192, 32, 2, M121),
    };
}
} // namespace

const std::vector<CEEPromType>& BuiltinEEPromTypes()
{
    static const std::vector<CEEPromType> table = MakeTable();
    return table;
}

bool FillBuiltinEEPromTypes(CEEPromTypes& types)
{
    auto& map = types.GetTypes();
    if (!map.empty())
        return false;
    for (const CEEPromType& type : BuiltinEEPromTypes())
        map[type.GetName()] = std::make_unique<CEEPromType>(type);
    return true;
}
