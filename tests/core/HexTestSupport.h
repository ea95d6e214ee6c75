#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "CHexfile.h"
#include "ScratchDirectory.h"

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// Every byte of an image by address; later blocks of the list win, as in
// the flat binary image.
inline std::map<int64_t, uint8_t> ImageBytes(const CHexfile& image)
{
    std::map<int64_t, uint8_t> bytes;
    for (const auto& block : image.GetBlocks())
    {
        for (uint32_t i = 0; i < block->GetLength(); ++i)
            bytes[block->GetStart() + i] = block->GetData()[i];
    }
    return bytes;
}

// Start and length of each block in list order.
inline std::vector<std::pair<int64_t, uint32_t>> BlockLayout(const CHexfile& image)
{
    std::vector<std::pair<int64_t, uint32_t>> layout;
    for (const auto& block : image.GetBlocks())
        layout.emplace_back(block->GetStart(), block->GetLength());
    return layout;
}
