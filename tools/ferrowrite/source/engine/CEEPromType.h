#pragma once

#include <cstdint>
#include <string>

// Command family of a memory type: selects the SPI byte sequences the engine sends.
enum EEPromFamily
{
    EEPROM_FAMILY_ST = 0,        // serial flash and EEPROM: 06, 02, 03, 05, C7, D8
    EEPROM_FAMILY_AT26F = 1,     // reads like ST, never programs or erases
    EEPROM_FAMILY_AT45 = 2,      // DataFlash: buffer commands, page read D2, status D7
    EEPROM_FAMILY_AT25F = 3,     // like ST with chip erase 62 and sector erase 52
    EEPROM_FAMILY_AT250X0A = 4,  // small EEPROMs: ninth address bit in the opcode
    EEPROM_FAMILY_ST_M950XX = 5, // like AT250x0A, one byte per read
    EEPROM_FAMILY_COUNT = 6
};

// One kind of SPI memory. A plain value: built by its constructors, replaced whole by assignment.
class CEEPromType
{
public:
    CEEPromType();
    CEEPromType(const char* name, int family, unsigned size, int sectorSize, int blockSize, int pageSize,
                uint16_t addressBytes, bool bulkErase, bool sectorErase, bool blockErase, bool pageErase,
                int bulkEraseTime, int sectorEraseTime, int blockEraseTime, int pageEraseTime, uint16_t modes);
    CEEPromType(const CEEPromType&) = default;
    CEEPromType& operator=(const CEEPromType&) = default;
    virtual ~CEEPromType() = default;

    const std::string& GetName() const { return m_sName; }
    int GetFamily() const { return m_nFamily; }
    unsigned GetSize() const { return m_nSize; }
    int GetSectorSize() const { return m_nSectorSize; }
    int GetBlockSize() const { return m_nBlockSize; }
    int GetPageSize() const { return m_nPageSize; }
    unsigned GetAddressBytes() const { return m_nAddressBytes; }
    bool HasBulkErase() const { return m_bBulkErase; }
    bool HasSectorErase() const { return m_bSectorErase; }
    bool HasBlockErase() const { return m_bBlockErase; }
    bool HasPageErase() const { return m_bPageErase; }
    int GetBulkEraseTime() const { return m_nBulkEraseTime; }
    int GetSectorEraseTime() const { return m_nSectorEraseTime; }
    int GetBlockEraseTime() const { return m_nBlockEraseTime; }
    int GetPageEraseTime() const { return m_nPageEraseTime; }
    uint16_t GetModes() const { return m_nModes; }

    int HasSpiMode0() const { return (m_nModes >> 0) & 1; }
    int HasSpiMode1() const { return (m_nModes >> 1) & 1; }
    int HasSpiMode2() const { return (m_nModes >> 2) & 1; }
    int HasSpiMode3() const { return (m_nModes >> 3) & 1; }
    int HasLevel5V0() const { return (m_nModes >> 4) & 1; }
    int HasLevel3V3() const { return (m_nModes >> 5) & 1; }
    int HasLevel2V5() const { return (m_nModes >> 6) & 1; }

    // "512 byte", "1 kbyte", "1024 kbyte": the memory and page sizes as the settings panel shows them.
    static std::string SizeText(int n);
    // The untranslated family name the device-definitions editor lists; "" outside 0 to 5.
    static const char* FamilyName(int family);

private:
    std::string m_sName;
    unsigned m_nSize;
    int m_nSectorSize;
    int m_nBlockSize;
    int m_nPageSize;
    unsigned m_nAddressBytes;
    bool m_bBulkErase;
    bool m_bSectorErase;
    bool m_bBlockErase;
    bool m_bPageErase;
    int m_nBulkEraseTime;
    int m_nSectorEraseTime;
    int m_nBlockEraseTime;
    int m_nPageEraseTime;
    int m_nFamily;
    uint16_t m_nModes;
};
