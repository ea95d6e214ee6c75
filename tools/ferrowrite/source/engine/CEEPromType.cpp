/*
 * Gives the bytes a record's address bytes reach, and a family's name from its command set or
 * empty.
 */
#include "CEEPromType.h"

#include "CEEPromCommandSet.h"

#include <limits>

unsigned CEEPromType::AddressSpace(unsigned addressBytes)
{
    return addressBytes >= 4 ? std::numeric_limits<unsigned>::max() : 1u << (8 * addressBytes);
}

const char* CEEPromType::FamilyName(int family)
{
    const CEEPromCommandSet* commands = CEEPromCommandSet::ForFamily(family);
    return commands ? commands->name : "";
}
