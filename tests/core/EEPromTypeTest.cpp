/*
 * Tests the memory-type record: its defaults, the rule that size 0 means the full reach of the
 * address bytes, and the field order shared by the catalogue text and positional construction. It
 * also covers the family names and the SPI-mode and level mask bits. It then checks every built-in
 * row for consistent geometry, address reach, erase commands and modes, and compares some rows
 * with fixed values.
 */
#include "CEEPromBuiltinTypes.h"
#include "CEEPromType.h"
#include "CEEPromTypes.h"

#include <gtest/gtest.h>

#include <set>

TEST(EEPromType, DefaultRecordHasOneAddressByteAndNoEraseTimes)
{
    CEEPromType t;
    EXPECT_EQ(t.GetName(), "");
    EXPECT_EQ(t.size, 0u);
    // The size field stays 0, but the reported size is 2^8 = 256, by the size-0 rule tested next.
    EXPECT_EQ(t.GetSize(), 256u) << "what its one address byte reaches";
    EXPECT_EQ(t.GetAddressBytes(), 1u);
    EXPECT_EQ(t.GetFamily(), 0);
    EXPECT_FALSE(t.HasBulkErase() || t.HasSectorErase() || t.HasBlockErase() || t.HasPageErase());
    // -1 means no erase time, which goes with every erase flag being off.
    EXPECT_EQ(t.GetBulkEraseTime(), -1);
    EXPECT_EQ(t.GetSectorEraseTime(), -1);
    EXPECT_EQ(t.GetBlockEraseTime(), -1);
    EXPECT_EQ(t.GetPageEraseTime(), -1);
    EXPECT_EQ(t.GetModes(), 0);
}

// A catalogue record of size 0 stands for everything its address bytes reach.
TEST(EEPromType, SizeZeroMeansTheWholeAddressSpace)
{
    // Four address bytes give 0xFFFFFFFF rather than 2^32, which does not fit in unsigned; the
    // others give 2^(8n).
    const struct
    {
        const char* addressBytes;
        unsigned size;
    } cases[] = {{"1", 256u}, {"2", 65536u}, {"3", 16777216u}, {"4", 0xFFFFFFFFu}};
    for (const auto& c : cases)
    {
        CEEPromType t = CEEPromTypesFile::DefaultRecord();
        // Fields in catalogue order are name, family, size, sector, block, page, address bytes,
        // four erase flags, four erase times and modes; only the address-byte field varies here.
        ASSERT_TRUE(TypeFromString(t, std::string("X,0,0,-1,-1,1,") + c.addressBytes + ",0,0,0,0,-1,-1,-1,-1,0"));
        EXPECT_EQ(t.GetSize(), c.size) << c.addressBytes;
        // Size is left at its default of 0.
        CEEPromType built{.name = "X", .addressBytes = static_cast<unsigned>(std::stoi(c.addressBytes))};
        EXPECT_EQ(built.GetSize(), c.size) << "a record built in code follows the same rule";
    }
}

TEST(EEPromType, NamedFieldsAndMaskBits)
{
    const CEEPromType t{.name = "X",
                        .family = EEPROM_FAMILY_AT45,
                        .size = 4096,
                        .sectorSize = 2048,
                        .blockSize = 1024,
                        .pageSize = 256,
                        .addressBytes = 3,
                        .bulkErase = true,
                        .blockErase = true,
                        .bulkEraseTime = 10,
                        .sectorEraseTime = 20,
                        .blockEraseTime = 30,
                        .pageEraseTime = 40,
                        .modes = EEPROM_SPI_MODE_0 | EEPROM_SPI_MODE_2 | EEPROM_LEVEL_5V0 | EEPROM_LEVEL_2V5};
    CEEPromType copy;
    copy = t;
    // The flags 1,0,1,0 are bulk, sector, block and page erase; 85 is 0x55, the four mask bits
    // chosen above ORed together.
    EXPECT_EQ(TypeToString(copy), "X,2,4096,2048,1024,256,3,1,0,1,0,10,20,30,40,85");
    // The fields keep the order of the catalogue record, so sixteen values in order
    // still land where they always did.
    const CEEPromType positional{
        "X", EEPROM_FAMILY_AT45, 4096u, 2048, 1024, 256, 3u, true, false, true, false, 10, 20, 30, 40, uint16_t{0x55}};
    EXPECT_EQ(TypeToString(positional), TypeToString(t));
    // Mode n is weighted by 2^n, so 5 means modes 0 and 2 only.
    EXPECT_EQ(copy.HasSpiMode0() + copy.HasSpiMode1() * 2 + copy.HasSpiMode2() * 4 + copy.HasSpiMode3() * 8, 5);
    EXPECT_EQ(copy.HasLevel5V0(), 1);
    EXPECT_EQ(copy.HasLevel3V3(), 0);
    EXPECT_EQ(copy.HasLevel2V5(), 1);
}

TEST(EEPromType, FamilyNames)
{
    EXPECT_STREQ(CEEPromType::FamilyName(0), "ST");
    EXPECT_STREQ(CEEPromType::FamilyName(2), "AT45xxx");
    EXPECT_STREQ(CEEPromType::FamilyName(5), "ST M950xx");
    // Family numbers out of range, above or below, give an empty name.
    EXPECT_STREQ(CEEPromType::FamilyName(6), "");
    EXPECT_STREQ(CEEPromType::FamilyName(-1), "");
}

namespace
{
bool Divides(long long unit, long long whole)
{
    // Rejects zero and negative units, such as the -1 that marks no sector size, and avoids a
    // modulo by zero.
    return unit > 0 && whole % unit == 0;
}

// A unit command is offered exactly when the unit has a size and a typical time.
void ExpectEraseUnit(const CEEPromType& t, const char* unit, bool has, int time)
{
    // An erase with a time of -1 or 0 must not be offered.
    EXPECT_EQ(has, time > 0) << t.GetName() << " " << unit;
}
} // namespace

// Every built-in row must describe a part the engine can program without corrupting it.
TEST(EEPromBuiltinTypes, EveryRowIsConsistent)
{
    const auto& table = BuiltinEEPromTypes();
    // The exact count pins the table; adding or removing a row means changing this number.
    ASSERT_EQ(table.size(), 33u);
    std::set<std::string> names;
    for (const CEEPromType& t : table)
    {
        SCOPED_TRACE(t.GetName());
        EXPECT_TRUE(names.insert(t.GetName()).second) << "duplicate name";
        EXPECT_GE(t.GetFamily(), 0);
        EXPECT_LT(t.GetFamily(), EEPROM_FAMILY_COUNT);
        EXPECT_NE(t.GetFamily(), EEPROM_FAMILY_AT26F);

        const long long size = t.GetSize();
        const long long page = t.GetPageSize();
        EXPECT_TRUE(Divides(page, size)) << "size is a multiple of the page";
        // Zero only for powers of two: 256 & 255 is 0, but 264 & 263 is 256.
        EXPECT_EQ(page & (page - 1), 0) << "page size is a power of two";
        // A size of -1 means the part has no sectors, so the divisibility checks are skipped.
        if (t.GetSectorSize() != -1)
        {
            EXPECT_TRUE(Divides(t.GetSectorSize(), size)) << "sectors divide the size";
            EXPECT_TRUE(Divides(page, t.GetSectorSize())) << "a sector is whole pages";
        }
        if (t.GetBlockSize() != -1)
        {
            EXPECT_TRUE(Divides(t.GetBlockSize(), size)) << "blocks divide the size";
            EXPECT_TRUE(Divides(page, t.GetBlockSize())) << "a block is whole pages";
        }
        EXPECT_EQ(t.HasSectorErase(), t.GetSectorSize() > 0);
        EXPECT_EQ(t.HasBlockErase(), t.GetBlockSize() > 0);
        ExpectEraseUnit(t, "bulk", t.HasBulkErase(), t.GetBulkEraseTime());
        ExpectEraseUnit(t, "sector", t.HasSectorErase(), t.GetSectorEraseTime());
        ExpectEraseUnit(t, "block", t.HasBlockErase(), t.GetBlockEraseTime());
        ExpectEraseUnit(t, "page", t.HasPageErase(), t.GetPageEraseTime());

        // The address must reach every byte; the small EEPROMs carry a ninth bit in the opcode.
        const unsigned ab = t.GetAddressBytes();
        ASSERT_GE(ab, 1u);
        ASSERT_LE(ab, 3u);
        const bool ninthBit = t.GetFamily() == EEPROM_FAMILY_AT250X0A || t.GetFamily() == EEPROM_FAMILY_ST_M950XX;
        // The ninth bit doubles the reach: two address bytes reach 65536 bytes, or 131072 with it.
        EXPECT_LE(size, (1LL << (8 * ab)) * (ninthBit ? 2 : 1)) << "address bytes reach the size";

        if (t.GetFamily() == EEPROM_FAMILY_AT45)
        {
            // Datasheet geometry: blocks of 8 pages, sectors of whole blocks, page erase by program.
            EXPECT_EQ(t.GetBlockSize(), 8 * page);
            EXPECT_TRUE(Divides(t.GetBlockSize(), t.GetSectorSize()));
            EXPECT_TRUE(t.HasPageErase() && t.HasBulkErase());
            EXPECT_EQ(page % 32, 0) << "standard mode page is page / 32 * 33";
        }
        else
        {
            EXPECT_FALSE(t.HasBlockErase());
            EXPECT_FALSE(t.HasPageErase());
        }

        const uint16_t modes = t.GetModes();
        // Bits 0 to 3 are the four SPI modes and bits 4 to 6 are the three signal levels, as the
        // next two masks show.
        EXPECT_EQ(modes & ~0x7Fu, 0u) << "only bits 0 to 6 carry meaning";
        EXPECT_NE(modes & 0x0F, 0) << "at least one SPI mode";
        EXPECT_NE(modes & 0x70, 0) << "at least one signal level";
    }
}

TEST(EEPromBuiltinTypes, RowsMatchTheDatasheets)
{
    // Returns a copy. If the name is missing, it records a failure and returns a default record,
    // so the checks that follow fail instead of crashing.
    const auto find = [](const std::string& name)
    {
        for (const CEEPromType& t : BuiltinEEPromTypes())
            if (t.GetName() == name)
                return t;
        ADD_FAILURE() << name << " missing";
        return CEEPromType();
    };
    const CEEPromType m25p80 = find("M25P80");
    EXPECT_EQ(m25p80.GetSize(), 1048576u);
    EXPECT_EQ(m25p80.GetSectorSize(), 65536);
    EXPECT_EQ(m25p80.GetBulkEraseTime(), 10000);
    EXPECT_EQ(m25p80.GetSectorEraseTime(), 1000);
    // 41 is bits 0, 3 and 5: SPI modes 0 and 3 and one level. 105 adds a second level bit, and 121
    // sets all three levels.
    EXPECT_EQ(m25p80.GetModes(), 41);
    EXPECT_EQ(find("AT45DB041D").GetModes(), 105);
    EXPECT_EQ(find("M95040").GetModes(), 121);
    const CEEPromType fram = find("FM25CL64S");
    EXPECT_EQ(fram.GetSize(), 65536u) << "as listed; the chip repeats its 8 KiB over it";
    EXPECT_EQ(fram.GetPageSize(), 1024);
    // 4096 pages of 512 and 8192 pages of 512 bytes, not 256.
    EXPECT_EQ(find("AT45DB161D").GetPageSize(), 512);
    EXPECT_EQ(find("AT45DB321D").GetPageSize(), 512);
    EXPECT_EQ(find("AT45DB642D").GetPageSize(), 1024);
    EXPECT_EQ(find("AT25040A").GetFamily(), EEPROM_FAMILY_AT250X0A);
    EXPECT_EQ(find("M95040").GetFamily(), EEPROM_FAMILY_ST_M950XX);
    EXPECT_EQ(find("AT25F512").GetFamily(), EEPROM_FAMILY_AT25F);
    // The first and last names pin the order of the table.
    EXPECT_EQ(BuiltinEEPromTypes().front().GetName(), "M25P05");
    EXPECT_EQ(BuiltinEEPromTypes().back().GetName(), "AT25640A");
}
