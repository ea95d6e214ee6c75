#pragma once

#include <string>
#include <vector>

#include "COrvFileExchangeContext.h"
#include "COrvOptionSet.h"

// An option set over an ini-style file. Derived classes declare their keys
// in DoExchange with the declaration functions below; the same declarations
// load (save 0) and store (save 1) them. Every exchange reads the whole file;
// a save rewrites it whole.
class COrvOptionExchange : public COrvOptionSet
{
public:
    // Locations of the file name.
    enum
    {
        locationAsGiven = 0,
        locationProgramDirectory = 1,
        locationWorkingDirectory = 2,
    };

    // Empty path.
    COrvOptionExchange() = default;
    // A null or empty name becomes "Konfig.ini"; a relative name is resolved
    // against the location's directory (other location codes: unchanged).
    COrvOptionExchange(const char* fileName, int location);
    ~COrvOptionExchange() override = default;

    // False when the file should have been written and could not be.
    bool Exchange(int save) override;
    void ExchangeWith(COrvExchangeContext& context) override;

    // Reloads every declared member, then returns the stored value or
    // defaultValue.
    std::string GetValue(const char* section, const char* key, const char* defaultValue);
    // Stores value and every declared member; a declared key's member takes
    // value. False when the file could not be written.
    bool SetValue(const char* section, const char* key, const char* value);
    // Reload every declared member, then collect sorted distinct names.
    void GetSections(std::vector<std::string>& out);
    void GetKeys(const char* section, std::vector<std::string>& out);

    std::string GetFileName() const { return m_sFilePath; }
    // Why the last Exchange or SetValue could not write the file; empty when it wrote it
    // or had nothing to write.
    const std::string& GetWriteProblem() const { return m_sWriteProblem; }
    void SetCaseSensitive(bool caseSensitive) { m_bCaseSensitive = caseSensitive; }
    bool IsCaseSensitive() const { return m_bCaseSensitive; }
    // Whether the store says on standard error that it reads a path naming no regular
    // file of a sane size as missing and never writes it. An owner that tells the user
    // itself turns it off.
    void SetWarnsOfRefusal(bool warns) { m_bWarnsOfRefusal = warns; }
    bool WarnsOfRefusal() const { return m_bWarnsOfRefusal; }

protected:
    virtual void DoExchange(COrvExchangeContext&) {}

private:
    // Commits the exchange and keeps why it could not write.
    bool Committed(COrvFileExchangeContext& context);

    std::string m_sFilePath;
    std::string m_sWriteProblem;
    bool m_bCaseSensitive = false;
    bool m_bWarnsOfRefusal = true;
};

// Text conversions of the declarations. The readers skip leading white space,
// take an optional sign and decimal digits and stop at the first other
// character; no digits or a value out of range fails and leaves value as it
// was. A bool is 0 or 1.
std::string IntToString(int value);
std::string NumberToString(unsigned value);
std::string BoolToString(bool value);
bool StringToInt(int& value, const std::string& text);
bool StringToUnsigned(unsigned& value, const std::string& text);
bool StringToBool(bool& value, const std::string& text);

// The file store behind context, or null for a context of another kind
// (which then neither gives nor takes values).
COrvFileExchangeContext* GetFileStore(COrvExchangeContext& context);

// Declarations, called inside DoExchange. Saving stores the member; loading
// sets it to defaultValue and then to the stored value when that converts.
// Strings holding white space are stored in double quotes.
void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, std::string& value,
                   const std::string& defaultValue);
void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, int& value,
                   const int& defaultValue);
void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, bool& value,
                   const bool& defaultValue);
void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, unsigned& value,
                   const unsigned& defaultValue);

// One declaration over a pair of text conversions: toText(value) -> text and
// fromText(value&, text) (whose result is not used).
template <typename T, typename ToText, typename FromText>
void ExchangeConverted(COrvExchangeContext& context, const char* section, const char* key, T& value,
                       const T& defaultValue, ToText toText, FromText fromText)
{
    COrvFileExchangeContext* store = GetFileStore(context);
    if (context.IsSaving())
    {
        if (store)
            store->SetValue(section, key, toText(value).c_str());
        return;
    }
    value = defaultValue;
    std::string text;
    if (store && store->GetValue(section, key, text))
        fromText(value, text);
}

// A value of a user type T, converted by the free functions
// std::string TypeToString(const T&) and bool TypeFromString(T&, const std::string&),
// found by argument-dependent lookup. On load the value starts as the
// default and keeps whatever TypeFromString set, even when it stopped early.
template <typename T>
void ExchangeType(COrvExchangeContext& context, const char* section, const char* key, T& value, const T& defaultValue)
{
    ExchangeConverted(
        context, section, key, value, defaultValue, [](const T& v) { return TypeToString(v); },
        [](T& v, const std::string& text) { TypeFromString(v, text); });
}

// A list under the keys prefix1, prefix2, ... of one section. Loading reads
// up to the first missing number, each element over a copy of defaultValue;
// saving also removes the higher numbers that a longer list left behind.
// Returns the number of elements.
template <typename T>
int ExchangeTypeList(COrvExchangeContext& context, const char* section, const char* prefix, std::vector<T>& list,
                     const T& defaultValue)
{
    COrvFileExchangeContext* store = GetFileStore(context);
    const auto keyOf = [prefix](size_t index) { return std::string(prefix) + std::to_string(index + 1); };
    std::string text;
    if (!context.IsSaving())
    {
        list.clear();
        while (store && store->GetValue(section, keyOf(list.size()).c_str(), text))
            list.push_back(defaultValue);
    }
    for (size_t i = 0; i < list.size(); ++i)
        ExchangeType(context, section, keyOf(i).c_str(), list[i], defaultValue);
    if (context.IsSaving() && store)
    {
        for (size_t i = list.size(); store->GetValue(section, keyOf(i).c_str(), text); ++i)
            store->Remove(section, keyOf(i).c_str());
    }
    return static_cast<int>(list.size());
}
