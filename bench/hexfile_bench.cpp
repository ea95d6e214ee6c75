// Loads and saves a 16 MiB image (one block, and a sparse image of many
// blocks spread over the 4 GiB address space) in Intel HEX and S-records,
// and times srec_cat on the same files in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CHexfile.h"
#include "PeakMemory.h"

extern char** environ;

namespace
{
constexpr uint32_t ImageSize = 16 << 20;
constexpr int Repeats = 5;

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Best of a few runs; the first run also warms the page cache.
template <typename Work>
double Time(Work&& work)
{
    double best = 1e30;
    for (int i = 0; i < Repeats; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        if (!work())
            return -1;
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

// srec_cat with its warnings (no header, no start address) silenced.
bool SrecCat(std::vector<std::string> args)
{
    args.insert(args.begin(), "srec_cat");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, "srec_cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 random(12345);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

double Rate(double seconds)
{
    return seconds > 0 ? ImageSize / seconds / 1e6 : 0;
}

const char* Verdict(bool met)
{
    return met ? "met" : "not met";
}

// A rate with its targets: at least targetRate MB/s, and, where targetRatio is not 0,
// at least targetRatio times srec_cat's.
void Report(const char* what, double ours, double theirs, double targetRate, double targetRatio)
{
    const double ratio = ours > 0 ? theirs / ours : 0;
    std::printf("  %-6s Ferrowrite %7.3f s %8.1f MB/s   srec_cat %7.3f s %8.1f MB/s   ratio %5.1fx\n", what, ours,
                Rate(ours), theirs, Rate(theirs), ratio);
    std::printf("         target >= %.0f MB/s: %s", targetRate, Verdict(Rate(ours) >= targetRate));
    if (targetRatio > 0)
        std::printf("; >= %.0fx srec_cat: %s", targetRatio, Verdict(ratio >= targetRatio));
    std::printf("\n");
}

// Added peak memory of a load: the image's bytes, a quarter more and a fixed buffer.
constexpr double LoadPeakTargetMiB = ImageSize / 1048576.0 * 1.25 + 1;
} // namespace

int main()
{
    // Memory-backed files by default, so that both tools are measured rather
    // than the disk; HEXBENCH_DIR chooses another place.
    const char* place = std::getenv("HEXBENCH_DIR");
    const std::filesystem::path root = place ? std::filesystem::path(place)
                                       : std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string directory = (root / "hexbench.XXXXXX").string();
    if (!mkdtemp(directory.data()))
    {
        std::perror("mkdtemp");
        return 1;
    }

    const std::vector<uint8_t> bytes = RandomBytes(ImageSize);
    CHexfile dense;
    dense.AddBlock(0x10000, bytes.data(), ImageSize);
    // 4096 blocks of 4 KiB, one per MiB less one byte, so that the blocks
    // straddle the byte map's pages.
    CHexfile sparse;
    constexpr uint32_t Piece = 4096;
    for (uint32_t i = 0; i < ImageSize / Piece; ++i)
        sparse.AddBlock(static_cast<int64_t>(i) * 0xFFFFF, bytes.data() + i * Piece, Piece);

    struct Format
    {
        int code;
        const char* name;
        const char* srecName;
    };
    const Format formats[] = {{CHexfile::formatIntel, "Intel HEX", "-intel"},
                              {CHexfile::formatSRecord, "S-record", "-motorola"}};
    const struct
    {
        const char* name;
        CHexfile& image;
        double loadTargetRate;
        double loadTargetRatio;
    } images[] = {{"one block of 16 MiB", dense, 600, 20}, {"4096 blocks of 4 KiB over 4 GiB", sparse, 400, 15}};

    std::printf("Files in %s; best of %d runs. srec_cat loading: reading the file (cropped output);\n"
                "srec_cat saving: its conversion to the same format less its reading.\n",
                directory.c_str(), Repeats);
    bool ok = true;
    for (const auto& image : images)
    {
        for (const Format& format : formats)
        {
            const std::string file = directory + "/image";
            const std::string copy = directory + "/copy";
            double base = ResetPeak();
            const double save = Time([&] { return image.image.Save(file.c_str(), format.code) == CHexfile::resultOk; });
            const double savePeak = PeakMiB() - base;
            base = ResetPeak();
            const double load = Time(
                [&]
                {
                    CHexfile loaded;
                    return loaded.Load(file.c_str(), format.code) == CHexfile::resultOk &&
                           loaded.GetTotalSize() == ImageSize;
                });
            const double loadPeak = PeakMiB() - base;
            const double srecRead = Time(
                [&] {
                    return SrecCat({file, format.srecName, "-crop", "0", "1", "-o", "/dev/null", "-binary"});
                });
            const double srecConvert = Time(
                [&] {
                    return SrecCat({file, format.srecName, "-o", copy, format.srecName, "-output_block_size", "16"});
                });
            const double fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
            std::printf("%s, %s (%.1f MiB file; added peak memory: save %.0f MiB, load %.0f MiB)\n", image.name,
                        format.name, fileMiB, savePeak, loadPeak);
            std::printf("  added peak memory of the load: target <= %.0f MiB: %s\n", LoadPeakTargetMiB,
                        Verdict(loadPeak <= LoadPeakTargetMiB));
            Report("load", load, srecRead, image.loadTargetRate, image.loadTargetRatio);
            Report("save", save, srecConvert - srecRead, 600, 0);
            ok = ok && load > 0 && save > 0 && srecRead > 0 && srecConvert > 0;
        }
    }
    std::filesystem::remove_all(directory);
    if (!ok)
        std::puts("A step failed (is srec_cat installed?)");
    return ok ? 0 : 1;
}
