#include "CEEPromType.h"

#include <limits>

CEEPromType::CEEPromType()
    : CEEPromType("", EEPROM_FAMILY_ST, 0, 0, 0, 0, 1, false, false, false, false, -1, -1, -1, -1, 0)
{
    // The size rule would give 256; an empty record has no size at all.
    m_nSize = 0;
}

CEEPromType::CEEPromType(const char* name, int family, unsigned size, int sectorSize, int blockSize, int pageSize,
                         uint16_t addressBytes, bool bulkErase, bool sectorErase, bool blockErase, bool pageErase,
                         int bulkEraseTime, int sectorEraseTime, int blockEraseTime, int pageEraseTime, uint16_t modes)
    : m_sName(name ? name : ""), m_nSize(size), m_nSectorSize(sectorSize), m_nBlockSize(blockSize),
      m_nPageSize(pageSize), m_nAddressBytes(addressBytes), m_bBulkErase(bulkErase), m_bSectorErase(sectorErase),
      m_bBlockErase(blockErase), m_bPageErase(pageErase), m_nBulkEraseTime(bulkEraseTime),
      m_nSectorEraseTime(sectorEraseTime), m_nBlockEraseTime(blockEraseTime), m_nPageEraseTime(pageEraseTime),
      m_nFamily(family), m_nModes(modes)
{
    if (m_nSize == 0)
    {
        // The whole address space; 2^32 for four address bytes does not fit, so it saturates.
        m_nSize = addressBytes >= 4 ? std::numeric_limits<unsigned>::max() : 1u << (8 * addressBytes);
    }
}

std::string CEEPromType::SizeText(int n)
{
    if (n % 1024 != 0)
        return std::to_string(n) + " byte";
    return std::to_string(n / 1024) + " kbyte";
}

const char* CEEPromType::FamilyName(int family)
{
    static const char* const names[EEPROM_FAMILY_COUNT] = {"ST",       "AT26Fxxx", "AT45xxx",
                                                           "AT25Fxxx", "AT250x0A", "ST M950xx"};
    if (family < 0 || family >= EEPROM_FAMILY_COUNT)
        return "";
    return names[family];
}
