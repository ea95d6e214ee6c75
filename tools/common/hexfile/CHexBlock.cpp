/*
 * Both constructors give a block that owns its bytes in a vector; the pointer form takes its size
 * from length alone.
 */
#include "CHexBlock.h"

CHexBlock::CHexBlock(int64_t start, const uint8_t* data, uint32_t length)
    : m_iStart(start), m_oData(data ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>(length))
{
}

CHexBlock::CHexBlock(int64_t start, std::vector<uint8_t>&& data) : m_iStart(start), m_oData(std::move(data)) {}
