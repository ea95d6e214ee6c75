#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CHexfile.h"

// A fresh temporary directory per test, removed with its files afterwards.
class HexTempDir
{
public:
    HexTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hexfile.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_sPath = pattern;
    }
    ~HexTempDir()
    {
        std::error_code error;
        std::filesystem::remove_all(m_sPath, error);
    }
    HexTempDir(const HexTempDir&) = delete;
    HexTempDir& operator=(const HexTempDir&) = delete;

    std::string File(const std::string& name) const { return m_sPath + "/" + name; }

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = File(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

private:
    std::string m_sPath;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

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
