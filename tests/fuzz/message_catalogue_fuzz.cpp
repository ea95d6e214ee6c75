// Arbitrary bytes as a message catalogue: the check that comes before gettext
// reads one. A refusal always says why, and a catalogue found sound is also
// taken from a file in a program directory. (A refused file is named on
// standard error, which would drown the fuzzer's own output.)

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "OrvMessageCatalogue.h"

namespace
{
// A program directory with a German catalogue directory in it.
const std::string& CatalogueDirectory()
{
    static const std::string directory = []
    {
        std::filesystem::create_directories(FuzzScratch().File("de/LC_MESSAGES"));
        return FuzzScratch().Path();
    }();
    return directory;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string catalogue(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const bool sound = IsSoundMessageCatalogue(catalogue, problem);
    if (sound != problem.empty())
        abort();

    if (!sound)
        return 0;
    const std::string& directory = CatalogueDirectory();
    WriteFuzzInput(directory + "de/LC_MESSAGES/Ferrowrite.mo", data, size);
    if (SoundCatalogueDirectory("Ferrowrite", directory) != directory)
        abort();
    return 0;
}
