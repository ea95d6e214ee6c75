/*
 * Checks how catalogue bytes are judged. IsSoundMessageCatalogue reports through problem why a
 * catalogue is unsound. SoundCatalogueDirectory returns the given directory only while the
 * domain's catalogues there pass, and otherwise warns on stderr. MessageCatalogue builds a sound
 * catalogue from original and translation pairs, and WithWord overwrites one word at a byte
 * offset, so each case damages one field.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "MessageCatalogue.h"
#include "OrvMessageCatalogue.h"
#include "ScratchDirectory.h"

namespace
{
// Offsets of the header words and of the first descriptors of a catalogue of
// the header entry and one message.
constexpr size_t kCountWord = 8;
constexpr size_t kOriginalsWord = 12;
constexpr size_t kTranslationsWord = 16;
constexpr size_t kHashSizeWord = 20;
// The header is seven 4-byte words, 28 bytes in all. It is followed by two 8-byte length and
// offset descriptors of the originals table. The first translation's length word therefore lies at
// 44, and its offset word at 48.
constexpr size_t kFirstTranslationLength = 28 + 2 * 8;
constexpr size_t kFirstTranslationOffset = kFirstTranslationLength + 4;

TEST(MessageCatalogueTest, OnlyCataloguesThatLieWithinThemselvesAreSound)
{
    const std::string sound = MessageCatalogue({{"Open", "Öffnen"}});
    // past is the first offset outside the data, so a table or string placed there starts at the
    // end.
    const uint32_t past = static_cast<uint32_t>(sound.size());
    const struct
    {
        const char* what;
        std::string data;
        bool sound;
    } cases[] = {
        {"sound", sound, true},
        {"empty", "", false},
        {"cut inside the header", sound.substr(0, 20), false},
        {"no magic number", WithWord(sound, 0, 0x12345678u), false},
        {"a later revision", WithWord(sound, 4, 1u), false},
        {"more strings than its tables hold", WithWord(sound, kCountWord, 1000000u), false},
        {"originals table past the end", WithWord(sound, kOriginalsWord, past), false},
        {"translations table far past the end", WithWord(sound, kTranslationsWord, 0xFFFFFFF0u), false},
        {"hash table past the end", WithWord(sound, kHashSizeWord, 1000u), false},
        {"string past the end", WithWord(sound, kFirstTranslationOffset, past - 2), false},
        {"string without its zero byte", WithWord(sound, kFirstTranslationLength, 1u), false},
        {"cut inside its strings", sound.substr(0, sound.size() - 3), false},
    };
    for (const auto& c : cases)
    {
        std::string problem;
        EXPECT_EQ(c.sound, IsSoundMessageCatalogue(c.data, problem)) << c.what;
        // problem must be empty exactly when the catalogue is sound, so every refusal gives a
        // reason.
        EXPECT_EQ(c.sound, problem.empty()) << c.what << ": " << problem;
    }
}

TEST(MessageCatalogueTest, ADamagedOrSpecialCatalogueKeepsTheDomainAwayFromTheDirectory)
{
    namespace fs = std::filesystem;
    ScratchDirectory scratch;
    const std::string directory = scratch.Path() + "/";
    fs::create_directories(directory + "de/LC_MESSAGES");
    fs::create_directories(directory + "fr/LC_MESSAGES");
    WriteFile(directory + "de/LC_MESSAGES/Ferrowrite.mo", MessageCatalogue({{"Open", "Öffnen"}}));
    EXPECT_EQ(directory, SoundCatalogueDirectory("Ferrowrite", directory));

    const struct
    {
        const char* what;
        void (*make)(const std::string& path);
        const char* warning;
    } cases[] = {
        {"offsets past the end",
         [](const std::string& path) { WriteFile(path, WithWord(MessageCatalogue({}), kTranslationsWord, 1u << 30)); },
         "damaged message catalogue"},
        {"named pipe", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); },
         "not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = directory + "fr/LC_MESSAGES/Ferrowrite.mo";
        // The previous case's file is removed first, because mkfifo fails on an existing path.
        fs::remove(path);
        c.make(path);
        testing::internal::CaptureStderr();
        const std::string bound = SoundCatalogueDirectory("Ferrowrite", directory);
        const std::string warnings = testing::internal::GetCapturedStderr();
        // The domain is bound elsewhere, and the sound de catalogue is absent there too. One bad
        // catalogue leaves the whole domain untranslated.
        EXPECT_NE(directory, bound);
        EXPECT_FALSE(fs::exists(bound + "de/LC_MESSAGES/Ferrowrite.mo"));
        EXPECT_NE(std::string::npos, warnings.find(path + ": " + c.warning)) << warnings;
        EXPECT_NE(std::string::npos, warnings.find("texts stay English")) << warnings;
        // Another domain's catalogues are its own business.
        EXPECT_EQ(directory, SoundCatalogueDirectory("FX", directory));
    }
}
} // namespace
