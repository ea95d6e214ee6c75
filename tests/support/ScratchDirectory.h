#pragma once
// Temporary directories and small file helpers shared by every test program.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzSeeds.h"

// Returns path, so that a file can be written and handed on at once.
inline std::string WriteFile(const std::string& path, const std::string& content)
{
    KeepFuzzSeed("files", content);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string content = ReadFile(path);
    return std::vector<uint8_t>(content.begin(), content.end());
}

// A fresh directory of its own for each test, even when tests run in
// parallel; removed with everything in it when the object goes.
class ScratchDirectory
{
public:
    explicit ScratchDirectory(const std::filesystem::path& root = std::filesystem::temp_directory_path())
    {
        std::string pattern = (root / "ferro-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed in " + root.string());
        m_sPath = pattern + "/";
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_sPath, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Ends in '/'.
    const std::string& Path() const { return m_sPath; }
    std::string File(const std::string& name) const { return m_sPath + name; }
    // Returns the file's path.
    std::string Write(const std::string& name, const std::string& content) const
    {
        return WriteFile(File(name), content);
    }

private:
    std::string m_sPath;
};
