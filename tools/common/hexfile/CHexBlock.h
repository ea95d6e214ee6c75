#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One contiguous run of bytes of a memory image, at its own start address.
class CHexBlock
{
public:
    // start 0, no data; the creator sets start and length before handing it on.
    CHexBlock() = default;
    // Copies length bytes from data, or zero-fills them when data is null.
    CHexBlock(int64_t start, const uint8_t* data, uint32_t length);
    CHexBlock(int64_t start, std::vector<uint8_t>&& data);

    int64_t GetStart() const { return m_iStart; }
    void SetStart(int64_t start) { m_iStart = start; }

    uint32_t GetLength() const { return static_cast<uint32_t>(m_oData.size()); }
    // Resizes the data; new bytes are 0x00.
    void SetLength(uint32_t length) { m_oData.resize(length); }

    // Last address held; start - 1 for an empty block.
    int64_t GetEnd() const { return m_iStart + static_cast<int64_t>(m_oData.size()) - 1; }
    bool Holds(int64_t address) const
    {
        return address >= m_iStart && address - m_iStart < static_cast<int64_t>(m_oData.size());
    }

    uint8_t* GetData() { return m_oData.data(); }
    const uint8_t* GetData() const { return m_oData.data(); }

private:
    int64_t m_iStart = 0;
    std::vector<uint8_t> m_oData;
};

// The blocks of an image in list order; the list owns them.
using CHexBlockList = std::vector<std::unique_ptr<CHexBlock>>;
