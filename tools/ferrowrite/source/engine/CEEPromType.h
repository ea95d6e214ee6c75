#pragma once

#include <cstdint>
#include <string>

// Command family of a memory type: selects the SPI byte sequences the engine sends.
enum EEPromFamily : int
{
    EEPROM_FAMILY_ST = 0,        // serial flash and EEPROM: 06, 02, 03, 05, C7, D8
    EEPROM_FAMILY_AT26F = 1,     // reads like ST, never programs or erases
    EEPROM_FAMILY_AT45 = 2,      // DataFlash: buffer commands, page read D2, status D7
    EEPROM_FAMILY_AT25F = 3,     // like ST with chip erase 62 and sector erase 52
    EEPROM_FAMILY_AT250X0A = 4,  // small EEPROMs: ninth address bit in the opcode
    EEPROM_FAMILY_ST_M950XX = 5, // like AT250x0A, one byte per read
    EEPROM_FAMILY_COUNT = 6
};

// Bits of a type's capability mask: the SPI clock modes (mode = CPHA x 2 + CPOL) and the
// signal levels it accepts. Bits 7 to 15 carry no meaning.
enum EEPromCapability : uint16_t
{
    EEPROM_SPI_MODE_0 = 0x01,
    EEPROM_SPI_MODE_1 = 0x02,
    EEPROM_SPI_MODE_2 = 0x04,
    EEPROM_SPI_MODE_3 = 0x08,
    EEPROM_LEVEL_5V0 = 0x10,
    EEPROM_LEVEL_3V3 = 0x20,
    EEPROM_LEVEL_2V5 = 0x40,
    EEPROM_SPI_MODES = EEPROM_SPI_MODE_0 | EEPROM_SPI_MODE_1 | EEPROM_SPI_MODE_2 | EEPROM_SPI_MODE_3,
    EEPROM_LEVELS = EEPROM_LEVEL_5V0 | EEPROM_LEVEL_3V3 | EEPROM_LEVEL_2V5,
};

// One kind of SPI memory, a plain value built with designated initializers:
//   {.name = "M25P80", .family = EEPROM_FAMILY_ST, .size = 1048576, .sectorSize = 65536, ...}
// Fields left out take the values of an empty record: size 0, one address byte, no erase
// command and every erase time -1. Sector and block size -1 mean no such unit. The fields
// stand in the order of the catalogue file's record.
class CEEPromType
{
public:
    std::string name; // the catalogue's key, compared exactly
    EEPromFamily family = EEPROM_FAMILY_ST;
    unsigned size = 0; // bytes; 0 stands for everything the address bytes reach (GetSize)
    int sectorSize = 0;
    int blockSize = 0;
    int pageSize = 0;          // a program packet never crosses a page boundary
    unsigned addressBytes = 1; // 1 to 4 address bytes follow an opcode
    bool bulkErase = false;
    bool sectorErase = false;
    bool blockErase = false;
    bool pageErase = false;
    // Typical erase times in ms; -1 without that erase.
    int bulkEraseTime = -1;
    int sectorEraseTime = -1;
    int blockEraseTime = -1;
    int pageEraseTime = -1;
    uint16_t modes = 0; // EEPromCapability bits

    const std::string& GetName() const { return name; }
    EEPromFamily GetFamily() const { return family; }
    unsigned GetSize() const { return size != 0 ? size : AddressSpace(addressBytes); }
    int GetSectorSize() const { return sectorSize; }
    int GetBlockSize() const { return blockSize; }
    int GetPageSize() const { return pageSize; }
    unsigned GetAddressBytes() const { return addressBytes; }
    bool HasBulkErase() const { return bulkErase; }
    bool HasSectorErase() const { return sectorErase; }
    bool HasBlockErase() const { return blockErase; }
    bool HasPageErase() const { return pageErase; }
    int GetBulkEraseTime() const { return bulkEraseTime; }
    int GetSectorEraseTime() const { return sectorEraseTime; }
    int GetBlockEraseTime() const { return blockEraseTime; }
    int GetPageEraseTime() const { return pageEraseTime; }
    uint16_t GetModes() const { return modes; }

    int HasSpiMode0() const { return Has(EEPROM_SPI_MODE_0); }
    int HasSpiMode1() const { return Has(EEPROM_SPI_MODE_1); }
    int HasSpiMode2() const { return Has(EEPROM_SPI_MODE_2); }
    int HasSpiMode3() const { return Has(EEPROM_SPI_MODE_3); }
    int HasLevel5V0() const { return Has(EEPROM_LEVEL_5V0); }
    int HasLevel3V3() const { return Has(EEPROM_LEVEL_3V3); }
    int HasLevel2V5() const { return Has(EEPROM_LEVEL_2V5); }

    // The bytes that the address bytes reach, the size of a record of size 0: 256 for one,
    // 65536 for two, 16777216 for three; 2^32 for four does not fit and saturates.
    static unsigned AddressSpace(unsigned addressBytes);
    // The untranslated family name the device-definitions editor lists; "" outside 0 to 5.
    static const char* FamilyName(int family);

private:
    int Has(EEPromCapability bit) const { return (modes & bit) != 0; }
};
