/*
 * Derives a memory type's size and command addresses for one page mode. ForStatus picks the page
 * size from the status register's page-mode bit, and the remaining methods translate byte
 * addresses between the current page size and the type's, or split them into page bits and offset.
 */
#include "CMemoryGeometry.h"

#include "CEEPromCommandSet.h"

#include <algorithm>

CMemoryGeometry::CMemoryGeometry(const CEEPromType& type, uint32_t pageSize)
    : m_pCommands(CEEPromCommandSet::ForFamily(type.GetFamily())), m_nTypeSize(type.GetSize()),
      m_nTypePage(static_cast<uint32_t>(std::max(type.GetPageSize(), 0))),
      m_nPageSize(pageSize != 0 ? pageSize : m_nTypePage)
{
}

CMemoryGeometry CMemoryGeometry::Largest(const CEEPromType& type)
{
    const CMemoryGeometry geometry(type);
    // Status 0 has the binary-pages bit clear, so a part with page modes gets the standard, larger
    // page.
    return geometry.ForStatus(0);
}

CMemoryGeometry CMemoryGeometry::ForStatus(uint8_t status) const
{
    CMemoryGeometry geometry = *this;
    if (m_pCommands && m_pCommands->HasPageModes())
        geometry.m_nPageSize = (status & m_pCommands->binaryPagesMask) ? m_nTypePage : StandardPage(m_nTypePage);
    return geometry;
}

uint32_t CMemoryGeometry::StandardPage(uint32_t typePage)
{
    // Divides before multiplying: 256 / 32 * 33 = 264, while 100 gives 3 * 33 = 99.
    return typePage / 32 * 33;
}

uint64_t CMemoryGeometry::MemoryBytes() const
{
    if (!m_pCommands || !m_pCommands->HasPageModes() || m_nTypePage == 0)
        return m_nTypeSize;
    // The page count stays the same in either mode: 1024 pages of 256 bytes are 262144 bytes, and
    // at 264 they are 270336.
    return m_nTypeSize / m_nTypePage * m_nPageSize;
}

int64_t CMemoryGeometry::TypeAddress(int64_t address) const
{
    const int64_t typePage = m_nTypePage;
    const int64_t page = m_nPageSize;
    if (page == typePage || page <= 0 || typePage <= 0)
        return address;
    // Page number times the type page, plus the offset capped at the type page's last byte. With
    // 264 and 256, address 530 is page 2, offset 2, so the result is 514; offsets 256 to 263 all
    // map to 255.
    return address / page * typePage + std::min(address % page, typePage - 1);
}

bool CMemoryGeometry::PageAddressed() const
{
    return m_pCommands && m_pCommands->addressForm == CEEPromCommandSet::ADDRESS_PAGE_AND_OFFSET;
}

void CMemoryGeometry::SplitPageAddress(int64_t address, uint32_t& pageBits, uint32_t& offset) const
{
    // A page size of 0 counts as 1, so the division and modulo never divide by zero.
    const int64_t size = m_nPageSize > 0 ? m_nPageSize : 1;
    offset = static_cast<uint32_t>(address % size);
    pageBits =
        CEEPromCommandSet::DataFlashAddress(static_cast<uint32_t>(size), static_cast<uint32_t>(address / size), 0);
}

uint32_t CMemoryGeometry::WireAddress(int64_t address) const
{
    if (!PageAddressed())
        return static_cast<uint32_t>(address);
    uint32_t pageBits = 0;
    uint32_t offset = 0;
    SplitPageAddress(address, pageBits, offset);
    return pageBits | offset;
}

uint32_t CMemoryGeometry::UnitAddress(int64_t typeAddress) const
{
    if (!PageAddressed() || m_nTypePage == 0)
        return static_cast<uint32_t>(typeAddress);
    return CEEPromCommandSet::DataFlashAddress(m_nPageSize, static_cast<uint32_t>(typeAddress / m_nTypePage), 0);
}
