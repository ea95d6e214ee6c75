// Where the bytes of a memory type lie in each page mode of its part.

#include "CMemoryGeometry.h"
#include "ProgrammerTestSupport.h"

TEST(MemoryGeometry, SizeFollowsThePageMode)
{
    const CEEPromType at45 = BuiltinType("AT45DB041D");
    EXPECT_EQ(CMemoryGeometry(at45).MemoryBytes(), 524288u);
    // Status 0x01 gives 256-byte pages and 0x00 gives 264-byte pages. Largest takes the standard
    // size: 2048 pages of 264 bytes is 540672, against 2048 pages of 256 bytes, which is 524288.
    EXPECT_EQ(CMemoryGeometry(at45).ForStatus(0x01).GetPageSize(), 256u) << "power-of-two pages";
    EXPECT_EQ(CMemoryGeometry(at45).ForStatus(0x00).GetPageSize(), 264u) << "standard pages";
    EXPECT_EQ(CMemoryGeometry::Largest(at45).MemoryBytes(), 540672u);
    const CEEPromType m25p80 = BuiltinType("M25P80");
    EXPECT_EQ(CMemoryGeometry(m25p80).ForStatus(0x00).GetPageSize(), 256u) << "one page size only";
    EXPECT_EQ(CMemoryGeometry::Largest(m25p80).MemoryBytes(), 1048576u);
    // A standard page adds one thirty-second, so 1024 + 32 = 1056, just as 256 becomes 264.
    EXPECT_EQ(CMemoryGeometry::StandardPage(1024), 1056u);
}

TEST(MemoryGeometry, DataFlashAddresses)
{
    const struct
    {
        int typePage;
        uint32_t pageSize;
        int64_t address;
        uint32_t pageBits;
        uint32_t offset;
    } cases[] = {
        {256, 256, 0x12345, 0x12300, 0x45},      {256, 264, 300, 1 << 9, 36},
        {512, 512, 0x1FFFF, 0x1FE00, 0x1FF},     {512, 528, 528 * 5 + 7, 5 << 10, 7},
        {1024, 1024, 0x7FFFFF, 0x7FFC00, 0x3FF}, {1024, 1056, 1056 * 8191 + 1055, 8191u << 11, 1055},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pageSize) + " " + std::to_string(c.address));
        CEEPromType type = BuiltinType("AT45DB642D");
        // The type's page size picks the family whose bit layout is checked.
        type.pageSize = c.typePage;
        const CMemoryGeometry geometry(type, c.pageSize);
        uint32_t pageBits = 0;
        uint32_t offset = 0;
        // In power-of-two mode the page part is the address rounded down to the page, so 0x12345
        // splits into 0x12300 and 0x45. In standard mode the page number is shifted past 9, 10 or
        // 11 offset bits, so 300 at 264-byte pages becomes page 1 << 9 with offset 36.
        geometry.SplitPageAddress(c.address, pageBits, offset);
        EXPECT_EQ(pageBits, c.pageBits);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(geometry.WireAddress(c.address), c.pageBits | c.offset);
    }
}

// An erase unit is addressed by its first page; in standard mode a type address maps onto
// the page of the same number.
TEST(MemoryGeometry, UnitsAndTypeAddresses)
{
    const CEEPromType at45 = BuiltinType("AT45DB041D");
    const CMemoryGeometry standard(at45, 264);
    // At 256 type bytes per page, 2048 is page 8. In standard mode that page number moves up past
    // the 9 offset bits.
    EXPECT_EQ(standard.UnitAddress(2048), 8u << 9) << "block 1 starts on page 8";
    EXPECT_EQ(CMemoryGeometry(at45).UnitAddress(2048), 2048u);
    EXPECT_EQ(standard.TypeAddress(264 * 3 + 10), 256 * 3 + 10);
    // Offset 260 lies in a page's extra bytes and maps to the last type byte of that page, 255.
    EXPECT_EQ(standard.TypeAddress(264 * 3 + 260), 256 * 3 + 255) << "the extra bytes belong to their page";
    const CMemoryGeometry flash(BuiltinType("M25P80"));
    EXPECT_EQ(flash.WireAddress(0x12345), 0x12345u);
    EXPECT_EQ(flash.UnitAddress(0x10000), 0x10000u);
    EXPECT_EQ(flash.TypeAddress(0x12345), 0x12345);
}
