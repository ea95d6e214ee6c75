// The family table checked row by row, as a flash tool checks its chip list: every command
// that a family's capabilities or its built-in types need is there, no two of a row's
// opcodes collide, and every erase unit divides the memory in each page mode.

#include "CEEPromBuiltinTypes.h"
#include "CEEPromCommandSet.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

namespace
{
using Set = CEEPromCommandSet;

// Every opcode the row can send as a command's first byte.
std::multiset<int> FirstBytes(const Set& set)
{
    std::multiset<int> opcodes;
    for (uint8_t opcode :
         {set.statusOpcode, set.writeEnableOpcode, set.writeDisableOpcode, set.programOpcode, set.pageToBufferOpcode,
          set.bufferWriteOpcode, set.bufferToPageEraseOpcode, set.bufferToPageOpcode, set.readOpcode})
        if (opcode != 0)
            opcodes.insert(opcode);
    for (const Set::EraseCommand& erase : set.erase)
        if (!erase.bytes.empty())
            opcodes.insert(static_cast<uint8_t>(erase.bytes.front()));
    // With one address byte, the upper half of the memory is reached by other opcodes.
    if (set.ninthAddressBit != 0)
        for (uint8_t opcode : {set.programOpcode, set.readOpcode})
            if (opcode != 0)
                opcodes.insert(opcode | set.ninthAddressBit);
    return opcodes;
}

// Pages of the part's page modes: the type's, and for a part with page modes 33/32 of it.
std::set<long long> PageSizes(const CEEPromType& type, const Set& set)
{
    std::set<long long> pages = {type.GetPageSize()};
    if (set.HasPageModes())
        pages.insert(type.GetPageSize() / 32 * 33);
    return pages;
}
} // namespace

TEST(EEPromCommandSet, EveryFamilyRowIsComplete)
{
    EXPECT_EQ(Set::ForFamily(-1), nullptr);
    EXPECT_EQ(Set::ForFamily(EEPROM_FAMILY_COUNT), nullptr);
    std::set<std::string> names;
    for (int family = 0; family < EEPROM_FAMILY_COUNT; ++family)
    {
        SCOPED_TRACE(CEEPromType::FamilyName(family));
        EXPECT_TRUE(names.insert(CEEPromType::FamilyName(family)).second) << "a name of its own";
        EXPECT_FALSE(names.count(""));
        const Set* row = Set::ForFamily(family);
        ASSERT_NE(row, nullptr);
        const Set& set = *row;

        EXPECT_NE(set.statusOpcode, 0);
        EXPECT_EQ(std::popcount(set.readyMask), 1) << "one ready or busy bit";
        EXPECT_FALSE(set.IsReady(set.BusyStatus())) << "a wait polls at least once";
        ASSERT_NE(set.waitText, nullptr);
        EXPECT_NE(std::string(set.waitText).find("%02X"), std::string::npos);
        if (set.HasPageModes())
        {
            EXPECT_EQ(std::popcount(set.binaryPagesMask), 1);
            EXPECT_EQ(set.binaryPagesMask & set.readyMask, 0) << "page mode and ready are different bits";
            EXPECT_EQ(set.addressForm, Set::ADDRESS_PAGE_AND_OFFSET) << "standard pages need page addresses";
        }
        if (set.addressForm == Set::ADDRESS_PAGE_AND_OFFSET)
        {
            EXPECT_EQ(set.fixedAddressBytes, 3u);
        }

        EXPECT_NE(set.readOpcode, 0);
        EXPECT_TRUE(set.maxReadPacket > 0 || set.readWithinPage) << "a read packet has a bound of its own";
        switch (set.program)
        {
        case Set::PROGRAM_PAGE:
            EXPECT_NE(set.programOpcode, 0);
            EXPECT_NE(set.writeEnableOpcode, 0) << "page program needs the write-enable latch";
            EXPECT_GT(set.programWaitMs, 0);
            break;
        case Set::PROGRAM_BUFFER:
            EXPECT_NE(set.pageToBufferOpcode, 0);
            EXPECT_NE(set.bufferWriteOpcode, 0);
            EXPECT_NE(set.bufferToPageEraseOpcode, 0);
            EXPECT_NE(set.bufferToPageOpcode, 0);
            EXPECT_EQ(set.addressForm, Set::ADDRESS_PAGE_AND_OFFSET);
            break;
        case Set::PROGRAM_NONE:
            EXPECT_EQ(set.programOpcode, 0);
            break;
        }
        // A write that sets the latch clears it at its end.
        EXPECT_EQ(set.writeEnableOpcode != 0, set.writeDisableOpcode != 0);

        // The erase units, largest first, each once; every unit but PAGE has its command.
        int previous = ERASE_MODE_NONE;
        for (const Set::EraseCommand& erase : set.erase)
        {
            if (erase.unit == ERASE_MODE_NONE)
            {
                EXPECT_TRUE(erase.bytes.empty());
                previous = ERASE_MODE_PAGE + 1; // nothing may follow an empty entry
                continue;
            }
            EXPECT_GT(erase.unit, previous) << "units largest first";
            previous = erase.unit;
            if (erase.unit == ERASE_MODE_PAGE)
            {
                EXPECT_TRUE(erase.bytes.empty());
                EXPECT_EQ(set.program, Set::PROGRAM_BUFFER) << "page erase comes with the buffer program";
                EXPECT_NE(set.bufferToPageEraseOpcode, 0);
                continue;
            }
            EXPECT_FALSE(erase.bytes.empty());
            EXPECT_GT(set.eraseWaitMs, 0);
            EXPECT_GE(set.minEraseAddressBytes, 3u);
            if (erase.firstUnitAs != ERASE_MODE_NONE)
            {
                EXPECT_GT(erase.firstUnitAs, erase.unit) << "the first unit is a smaller one";
                EXPECT_NE(set.Erase(erase.firstUnitAs), nullptr);
            }
        }

        const std::multiset<int> opcodes = FirstBytes(set);
        for (int opcode : opcodes)
            EXPECT_EQ(opcodes.count(opcode), 1u) << "opcode " << opcode << " has two meanings";
    }
}

// Every erase a built-in type offers has its family's command, and every erase unit
// divides the memory in each page mode of the part.
TEST(EEPromCommandSet, BuiltinTypesFindTheirCommands)
{
    for (const CEEPromType& t : BuiltinEEPromTypes())
    {
        SCOPED_TRACE(t.GetName());
        const Set* row = Set::ForFamily(t.GetFamily());
        ASSERT_NE(row, nullptr);
        const Set& set = *row;
        if (t.HasBulkErase())
        {
            EXPECT_TRUE(set.HasChipErase());
        }
        if (t.HasSectorErase())
        {
            EXPECT_NE(set.Erase(ERASE_MODE_SECTOR), nullptr);
        }
        if (t.HasBlockErase())
        {
            EXPECT_NE(set.Erase(ERASE_MODE_BLOCK), nullptr);
        }
        if (t.HasPageErase())
        {
            EXPECT_NE(set.Erase(ERASE_MODE_PAGE), nullptr);
        }
        if (set.fixedAddressBytes != 0)
        {
            EXPECT_EQ(t.GetAddressBytes(), set.fixedAddressBytes);
        }

        const long long typePage = t.GetPageSize();
        for (long long page : PageSizes(t, set))
        {
            const long long memory = t.GetSize() / typePage * page;
            for (int unit : {t.GetSectorSize(), t.GetBlockSize(), t.GetPageSize()})
            {
                if (unit <= 0)
                    continue;
                const long long unitBytes = unit / typePage * page;
                EXPECT_EQ(unit % typePage, 0) << "unit " << unit << " is whole pages";
                EXPECT_EQ(memory % unitBytes, 0) << "unit " << unit << " at page " << page;
            }
        }
    }
}
