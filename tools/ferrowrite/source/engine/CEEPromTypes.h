#pragma once

#include "CEEPromType.h"
#include "COrvOptionExchange.h"
#include "OrvGettext.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Text form of a record in the catalogue file: name and fifteen decimal fields joined by ','.
std::ostream& WriteType(std::ostream& out, const CEEPromType& type);
// Reads over a record that holds the defaults; the first field that cannot be read and
// all later ones keep them. Fails the stream in that case.
std::istream& ReadType(std::istream& in, CEEPromType& type);
std::string TypeToString(const CEEPromType& type);
bool TypeFromString(CEEPromType& type, const std::string& text);
// Whether text reads as a record exactly as the file writes one: every field a number,
// every separator a ',' and nothing after the mask. A text that fails would load shifted
// or cut and be written back so.
bool IsWellFormedRecord(const std::string& text);

// One thing a load found wrong with the catalogue file. Pattern is untranslated (marked
// for the catalogue); each "%s" takes the next argument.
struct CatalogueProblem
{
    const char* pattern;
    std::vector<std::string> arguments;
    // With a plural, count chooses between pattern and plural.
    const char* plural = nullptr;
    size_t count = 0;

    // The count as its first and only argument.
    static CatalogueProblem Counted(PluralText text, size_t count);
    // The text, translated when translate is set.
    std::string Text(bool translate) const;
};

// The catalogue's option file: section "Version" and the numbered keys of section "Device1".
class CEEPromTypesFile : public COrvOptionExchange
{
public:
    explicit CEEPromTypesFile(const char* fileName);

    std::vector<CEEPromType>& GetList() { return m_oList; }
    const std::string& GetVersion() const { return m_sVersion; }
    // What the last load found wrong with the file.
    const std::vector<CatalogueProblem>& GetProblems() const { return m_oProblems; }
    // What the file is when the last load read it as missing because it is no regular
    // file of a sane size (a named pipe, a directory, a device, a socket or a huge file).
    const std::optional<CatalogueProblem>& GetRefusal() const { return m_oRefusal; }

    // The record every stored record is read over.
    static CEEPromType DefaultRecord();

protected:
    void DoExchange(COrvExchangeContext& context) override;

private:
    // Records the load could not take as they stand.
    void CheckRecords(COrvFileExchangeContext& store);
    // Lines the load did not take at all.
    void CheckLines(const COrvFileExchangeContext& store);

    std::vector<CEEPromType> m_oList;
    std::string m_sVersion;
    std::vector<CatalogueProblem> m_oProblems;
    std::optional<CatalogueProblem> m_oRefusal;
};

// The memory types the user can choose, by name (byte-wise, case-sensitive).
class CEEPromTypes
{
public:
    using TypeMap = std::map<std::string, std::unique_ptr<CEEPromType>>;

    explicit CEEPromTypes(const char* fileName);
    virtual ~CEEPromTypes() = default;
    CEEPromTypes(const CEEPromTypes&) = delete;
    CEEPromTypes& operator=(const CEEPromTypes&) = delete;

    // Users look types up, walk them in name order and insert new ones.
    TypeMap& GetTypes() { return m_oTypes; }
    const TypeMap& GetTypes() const { return m_oTypes; }
    // The record of that name, or null.
    const CEEPromType* Find(const std::string& name) const;
    // The record of that name, or else the one record whose name differs from it only in
    // the case of its letters; null when there is none or more than one such.
    const CEEPromType* Match(const std::string& name) const;
    // At most count names of the catalogue, those closest to name first (by the letters
    // to change, add or remove, without regard to case), in name order where they tie.
    std::vector<std::string> ClosestNames(const std::string& name, size_t count) const;
    // Why a job cannot run with the memory type name: the catalogue lacks it. Names the
    // closest names the catalogue holds, so that a typing error shows itself.
    std::string UnknownNameText(const std::string& name) const;

    // Replaces the map by the file's types; returns how many the file held. A name too long
    // for its record to fit one line of the file is cut to fit (at a character boundary):
    // the toolkit cannot draw a list entry of megabytes.
    int Load();
    // What the last Load found wrong with the file: records it could not read, or read
    // other than they stand. Writing the catalogue over such a file loses or changes them.
    const std::vector<CatalogueProblem>& GetLoadProblems() const { return m_oProblems; }
    // The user has agreed that the catalogue as it is now replaces the file.
    void ForgetLoadProblems() { m_oProblems.clear(); }
    // What the file is when the last Load read it as missing because it is no regular file
    // of a sane size; it is then never written.
    const std::optional<CatalogueProblem>& GetRefusal() const { return m_oFile.GetRefusal(); }
    // 1 when the file was written, 0 when it could not be.
    int Save();
    // Why the last Save could not write the file: the system's reason, or that the file
    // is no regular file of a sane size.
    const std::string& GetSaveProblem() const { return m_oFile.GetWriteProblem(); }
    bool Remove(const std::string& name);
    // Overwrites the record of oldName with type, entering it under type's name; fails when
    // oldName is unknown or another record already has the new name.
    bool Update(const std::string& oldName, const CEEPromType& type);

    std::string GetFileName() const { return m_oFile.GetFileName(); }

    // Whether the type's record fits one line of the file, where a longer one would be cut.
    static bool FitsOneLine(const CEEPromType& type);

private:
    void FromList();
    void ToList();

    TypeMap m_oTypes;
    CEEPromTypesFile m_oFile;
    std::vector<CatalogueProblem> m_oProblems;
};
