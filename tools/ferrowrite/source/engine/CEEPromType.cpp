#include "CEEPromType.h"

#include <limits>

unsigned CEEPromType::AddressSpace(unsigned addressBytes)
{
    return addressBytes >= 4 ? std::numeric_limits<unsigned>::max() : 1u << (8 * addressBytes);
}

std::string CEEPromType::SizeText(long long n)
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
