// Loads and saves memory catalogues of 10,000 and 100,000 types: every start of the
// program loads the catalogue, so its load must stay linear in the number of types.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "CEEPromTypes.h"

namespace
{
double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Times a single call, with no repeats or warm-up.
template <typename Work>
double Time(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return Seconds(std::chrono::steady_clock::now() - start);
}

// Every entry is written under the one [Device1] section. For example, types 2 gives the lines
// Device1=TYPE1,... and Device2=TYPE2,... with the same fixed fields.
std::string CatalogueText(int types)
{
    std::string text = "[Version]\nVersion=1.0.1\n[Device1]\n";
    for (int i = 1; i <= types; ++i)
        text += "Device" + std::to_string(i) + "=TYPE" + std::to_string(i) +
                ",0,1048576,65536,-1,256,3,1,1,0,0,10000,1000,-1,-1,41\n";
    return text;
}
} // namespace

int main()
{
    namespace fs = std::filesystem;
    // The process id in the name keeps parallel runs from sharing a file.
    const fs::path directory = fs::temp_directory_path() / ("catalogue_bench." + std::to_string(::getpid()));
    fs::create_directories(directory);
    const std::string path = (directory / "Ferrowrite.ini").string();
    std::printf("%10s %10s %10s\n", "types", "load s", "save s");
    for (int types : {10000, 100000})
    {
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            const std::string text = CatalogueText(types);
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        CEEPromTypes catalogue(path.c_str());
        int loaded = 0;
        const double load = Time([&] { loaded = catalogue.Load(); });
        // Saves back to the same path.
        const double save = Time([&] { catalogue.Save(); });
        std::printf("%10d %10.3f %10.3f%s\n", types, load, save, loaded == types ? "" : "  (types lost)");
    }
    fs::remove_all(directory);
    return 0;
}
