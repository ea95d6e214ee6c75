#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// One Intel HEX record line with its line feed and a sound checksum.
inline std::string IntelRecord(uint32_t offset, uint8_t type, const std::vector<uint8_t>& data)
{
    char text[16];
    uint32_t sum = static_cast<uint32_t>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset & 0xFFFF, type);
    std::string line = text;
    for (const uint8_t byte : data)
    {
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
        sum += byte;
    }
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}
