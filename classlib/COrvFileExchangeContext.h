#pragma once

#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COrvExchangeContext.h"
#include "COrvOptionEntry.h"
#include "OrvPaths.h"

class COrvOptionExchange;

// The in-memory form of one ini-style option file for one exchange. The
// constructor reads the file; a save exchange that set anything rewrites it
// whole (Commit, or the destructor), keeping comments and refused lines.
// Only a regular file of a sane size is read: anything else counts as missing,
// with a warning on standard error, and is never written over. Lookups go
// through an index, so a load takes time linear in the lines of the file.
class COrvFileExchangeContext : public COrvExchangeContext
{
public:
    using Entries = std::list<COrvOptionEntry>;

    COrvFileExchangeContext(COrvOptionExchange* owner, int save);
    ~COrvFileExchangeContext() override;

    // False and value untouched when section/key is not stored.
    bool GetValue(const char* section, const char* key, std::string& value) const;
    // Replaces the value of the first matching line, or adds the key at the
    // top of its section (a new section goes to the end). CR and LF become
    // blanks so that no text can start a line of its own.
    void SetValue(const char* section, const char* key, const char* value);
    void Remove(const char* section, const char* key);
    // Distinct names, sorted by bytes.
    void GetSections(std::vector<std::string>& out) const;
    void GetKeys(const char* section, std::vector<std::string>& out) const;

    // Writes the file when saving and modified; after a Commit the destructor
    // writes nothing. False when the write failed (reported through the
    // global trace; the modified flag then stays set) or the file was refused.
    bool Commit();
    // Why the last write failed: the system's reason, or that the file was refused;
    // empty when none failed.
    const std::string& GetWriteProblem() const { return m_sWriteProblem; }

    // Sets the direction; lets an option file reload its members from what
    // it has just stored.
    void SetSaving(bool save) { m_bSave = save; }

    // The first matching entry, or end(). A null or empty key matches the
    // first entry of the section, whatever its kind.
    Entries::const_iterator Find(const char* section, const char* key) const;
    const Entries& GetEntries() const { return m_oEntries; }

    static std::string FormatEntry(const COrvOptionEntry& entry);

    // How the file was read, and why not when it was there and was not.
    OwnFileRead GetReadResult() const { return m_eReadResult; }
    const std::string& GetReadProblem() const { return m_sReadProblem; }
    // Each key line that repeated an earlier key of its section and is kept as a
    // comment, as section and key.
    const std::vector<std::pair<std::string, std::string>>& GetRepeatedKeys() const { return m_oRepeatedKeys; }
    // How many lines hold a zero byte, where the line is cut (a file saved as UTF-16,
    // or binary).
    size_t GetCutLines() const { return m_nCutLines; }

private:
    // Where a load stands: the section of the last header, and the section of
    // the last entry that has one.
    struct LoadState
    {
        std::string currentSection;
        std::string lastNamedSection;
    };

    void Load();
    // Parses one line (without its line end); updates currentSection on a
    // header. Nothing for a blank line.
    static std::optional<COrvOptionEntry> ParseLine(const std::string& line, std::string& currentSection);
    void MergeLine(const std::string& line, LoadState& state);
    bool Write();
    Entries::iterator FindMutable(const char* section, const char* key);
    // Every change of the list goes through these two, which keep the index.
    Entries::iterator Insert(Entries::iterator position, COrvOptionEntry entry);
    void Erase(Entries::iterator position);
    // Index keys under the case rule.
    std::string Folded(const std::string& name) const;
    std::string KeyIndexOf(const std::string& section, const std::string& key) const;
    static void CommentOut(COrvOptionEntry& entry);

    // Taken from the owner, which fixes them for its lifetime.
    std::string m_sPath;
    bool m_bCaseSensitive = false;
    bool m_bWarnsOfRefusal = true;
    Entries m_oEntries;
    // The first entry of each section, and each key line (a key is unique in
    // its section), under their folded names.
    std::unordered_map<std::string, Entries::iterator> m_oSections;
    std::unordered_map<std::string, Entries::iterator> m_oKeys;
    bool m_bCommitted = false;
    // The path names something other than a regular file of a sane size.
    bool m_bRefused = false;
    OwnFileRead m_eReadResult = OwnFileRead::missing;
    std::string m_sReadProblem;
    std::string m_sWriteProblem;
    std::vector<std::pair<std::string, std::string>> m_oRepeatedKeys;
    size_t m_nCutLines = 0;
};
