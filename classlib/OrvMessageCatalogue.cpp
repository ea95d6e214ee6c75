#include "OrvMessageCatalogue.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "OrvPaths.h"

namespace
{
constexpr uint32_t kMagic = 0x950412DEu;
constexpr uint32_t kSwappedMagic = 0xDE120495u;
constexpr size_t kHeaderBytes = 28;

// A path below a file can never exist: gettext finds no catalogue there.
constexpr const char* kNoCatalogues = "/dev/null/";

class CatalogueReader
{
public:
    explicit CatalogueReader(const std::string& data) : m_rData(data) {}

    bool SetByteOrder()
    {
        const uint32_t magic = Raw(0);
        m_bSwap = magic == kSwappedMagic;
        return magic == kMagic || m_bSwap;
    }

    uint32_t Word(uint64_t offset) const
    {
        const uint32_t raw = Raw(offset);
        return m_bSwap ? __builtin_bswap32(raw) : raw;
    }

    // Whether count items of size bytes from offset lie within the data.
    bool Fits(uint64_t offset, uint64_t count, uint64_t size) const { return offset + count * size <= m_rData.size(); }

    // Whether each of the count (length, offset) descriptors from table names a
    // string inside the data that ends in a zero byte.
    bool StringsFit(uint64_t table, uint64_t count) const
    {
        for (uint64_t i = 0; i < count; ++i)
        {
            const uint64_t length = Word(table + 8 * i);
            const uint64_t offset = Word(table + 8 * i + 4);
            if (offset + length >= m_rData.size() || m_rData[offset + length] != '\0')
                return false;
        }
        return true;
    }

private:
    uint32_t Raw(uint64_t offset) const
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(m_rData[offset + i]);
        return value;
    }

    const std::string& m_rData;
    bool m_bSwap = false;
};
} // namespace

bool IsSoundMessageCatalogue(const std::string& data, std::string& problem)
{
    CatalogueReader reader(data);
    if (data.size() < kHeaderBytes || !reader.SetByteOrder())
    {
        problem = "not a message catalogue";
        return false;
    }
    // Revision 0 only: later ones add tables of system-dependent strings,
    // which are not checked here.
    if (reader.Word(4) != 0)
    {
        problem = "unsupported catalogue revision";
        return false;
    }
    const uint64_t count = reader.Word(8);
    const uint64_t originals = reader.Word(12);
    const uint64_t translations = reader.Word(16);
    const uint64_t hashSize = reader.Word(20);
    const uint64_t hashTable = reader.Word(24);
    if (!reader.Fits(originals, count, 8) || !reader.Fits(translations, count, 8) ||
        (hashSize != 0 && !reader.Fits(hashTable, hashSize, 4)))
    {
        problem = "its tables reach past its end";
        return false;
    }
    if (!reader.StringsFit(originals, count) || !reader.StringsFit(translations, count))
    {
        problem = "its strings reach past its end";
        return false;
    }
    // A hash entry holds a string number plus 1, or 0 for an empty slot.
    for (uint64_t i = 0; i < hashSize; ++i)
    {
        if (reader.Word(hashTable + 4 * i) > count)
        {
            problem = "its hash table names strings it does not hold";
            return false;
        }
    }
    return true;
}

std::string SoundCatalogueDirectory(const std::string& domain, const std::string& directory)
{
    namespace fs = std::filesystem;
    bool sound = true;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    {
        const std::string path = (it->path() / "LC_MESSAGES" / (domain + ".mo")).string();
        std::string data;
        std::string problem;
        switch (ReadOwnFile(path, kMaxOwnFileBytes, data, problem))
        {
        case OwnFileRead::missing:
        case OwnFileRead::unreadable: // gettext cannot read it either
            continue;
        case OwnFileRead::read:
            if (IsSoundMessageCatalogue(data, problem))
                continue;
            problem = "damaged message catalogue (" + problem + "); texts stay English";
            break;
        case OwnFileRead::refused:
            problem += "; texts stay English";
            break;
        }
        WarnOwnFile(path, problem);
        sound = false;
    }
    return sound ? directory : kNoCatalogues;
}
