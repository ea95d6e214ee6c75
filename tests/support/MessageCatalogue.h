#pragma once
// Builds GNU message catalogues (.mo) in memory, sound or with chosen damage.

#include <cstdint>
#include <map>
#include <string>

// A catalogue of revision 0 without a hash table: the header entry (charset UTF-8)
// and the messages, sorted by bytes as gettext's binary search needs them.
inline std::string MessageCatalogue(std::map<std::string, std::string> messages)
{
    messages[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const auto word = [](std::string& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    const uint32_t count = static_cast<uint32_t>(messages.size());
    const uint32_t originals = 28;
    const uint32_t translations = originals + 8 * count;
    uint32_t offset = translations + 8 * count;
    std::string header;
    for (uint32_t value : {0x950412DEu, 0u, count, originals, translations, 0u, offset})
        word(header, value);
    std::string tables[2];
    std::string strings;
    for (int side = 0; side < 2; ++side)
    {
        for (const auto& [original, translation] : messages)
        {
            const std::string& text = side == 0 ? original : translation;
            word(tables[side], static_cast<uint32_t>(text.size()));
            word(tables[side], offset + static_cast<uint32_t>(strings.size()));
            strings += text;
            strings += '\0';
        }
    }
    return header + tables[0] + tables[1] + strings;
}

// catalogue with the 32-bit word at offset replaced by value.
inline std::string WithWord(std::string catalogue, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        catalogue[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return catalogue;
}
