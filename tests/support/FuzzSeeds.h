#pragma once
// Inputs that tests hand to the program's readers of files and of the network,
// kept as seeds for the fuzz targets while FERRO_FUZZ_SEEDS names a directory:
// each distinct input once, in the subdirectory of its kind.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

// Larger inputs only slow the fuzzers down: they grow large ones themselves.
// A test that sends the same request in a loop writes it once, and one that
// makes thousands of inputs of one size from one fixture (a counter in a name,
// say) gives a few of them.
constexpr std::size_t kMaxFuzzSeedBytes = 4096;
constexpr std::size_t kMaxFuzzSeedsPerKind = 1024;
constexpr std::size_t kMaxFuzzSeedsPerSize = 16;

inline void KeepFuzzSeed(const char* kind, const std::string& bytes)
{
    const char* root = ::getenv("FERRO_FUZZ_SEEDS");
    if (root == nullptr || *root == '\0' || bytes.empty() || bytes.size() > kMaxFuzzSeedBytes)
        return;
    const std::size_t hash = std::hash<std::string>{}(bytes);
    {
        static std::mutex mutex;
        static std::map<std::string, std::set<std::size_t>> kept;
        static std::map<std::pair<std::string, std::size_t>, std::size_t> bySize;
        const std::lock_guard<std::mutex> lock(mutex);
        std::set<std::size_t>& hashes = kept[kind];
        std::size_t& ofThisSize = bySize[{kind, bytes.size()}];
        if (hashes.size() >= kMaxFuzzSeedsPerKind || ofThisSize >= kMaxFuzzSeedsPerSize || !hashes.insert(hash).second)
            return;
        ++ofThisSize;
    }
    const std::filesystem::path directory = std::filesystem::path(root) / kind;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    char name[17];
    std::snprintf(name, sizeof name, "%016zx", hash);
    const std::filesystem::path path = directory / name;
    // Written aside and renamed: test programs running at once may keep the
    // same input.
    std::ostringstream writer;
    writer << ".tmp" << ::getpid() << '-' << std::this_thread::get_id();
    const std::filesystem::path temporary = path.string() + writer.str();
    if (std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes)
        std::filesystem::rename(temporary, path, error);
    std::filesystem::remove(temporary, error);
}
