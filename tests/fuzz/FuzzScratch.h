#pragma once
// Files for the fuzz targets that read their input from disk.

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ScratchDirectory.h"

// One directory per fuzzing process, in memory when possible so that writes
// and their fsync cost nothing; removed at exit.
inline const ScratchDirectory& FuzzScratch()
{
    static const ScratchDirectory directory(std::filesystem::is_directory("/dev/shm")
                                                ? std::filesystem::path("/dev/shm")
                                                : std::filesystem::temp_directory_path());
    return directory;
}

// The file holds exactly the bytes, or the run ends: a fuzz target must never
// read anything else.
inline void WriteFuzzInput(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        abort();
}
