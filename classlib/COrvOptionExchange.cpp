/*
 * Loads and stores the declared members of an option object through a file context. Most calls
 * build a COrvFileExchangeContext over this object, run DoExchange so that each ExchangeValue
 * declaration either puts a member into the context (saving) or takes it out (loading), and then
 * query or commit the context. ExchangeWith instead runs the declarations against a context the
 * caller owns. The number readers refuse values outside the target range instead of wrapping them.
 * Committed keeps each commit's write problem in m_sWriteProblem.
 */
#include "COrvOptionExchange.h"

#include <algorithm>
#include <climits>

#include "OrvPaths.h"
#include "OrvStrings.h"

namespace
{
std::string ResolvePath(const char* fileName, int location)
{
    const char* name = fileName && *fileName ? fileName : "Konfig.ini";
    switch (location)
    {
    case COrvOptionExchange::locationProgramDirectory:
        return MakeAbsolutePath(name, GetBaseDirectory(2).c_str());
    case COrvOptionExchange::locationWorkingDirectory:
        return MakeAbsolutePath(name, GetBaseDirectory(1).c_str());
    default:
        return name;
    }
}

// Reads like a stream extraction (white space, sign, decimal digits up to the
// first other character), but refuses what lies outside [minimum, maximum]
// instead of wrapping it.
bool ParseInteger(const std::string& text, long long minimum, long long maximum, long long& out)
{
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // When no digit follows the optional sign the text is refused: "  -" fails, while " 42x" reads
    // 42.
    const size_t firstDigit = i;
    // Any magnitude beyond every target range stops growing at kLimit, far
    // below the point where magnitude * 10 could wrap around.
    unsigned long long magnitude = 0;
    // 2^40 is about 1.1e12, above UINT_MAX (4294967295), so a magnitude that reaches kLimit is
    // outside every range used here, and clamping keeps magnitude * 10 far below 2^64.
    // "99999999999999999999" saturates at kLimit and is refused.
    constexpr unsigned long long kLimit = 1ULL << 40;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(magnitude * 10 + static_cast<unsigned>(text[i] - '0'), kLimit);
    if (i == firstDigit || magnitude >= kLimit)
        return false;
    // The magnitude is below 2^40 here, so neither the cast nor the negation can overflow.
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // For StringToBool, "2" is refused and "1abc" reads 1; "-0" reads 0 for any range that holds
    // 0.
    if (value < minimum || value > maximum)
        return false;
    out = value;
    return true;
}
} // namespace

COrvOptionExchange::COrvOptionExchange(const char* fileName, int location)
    : m_sFilePath(ResolvePath(fileName, location))
{
}

bool COrvOptionExchange::Exchange(int save)
{
    // A load runs through Committed too; m_sWriteProblem is then reset from the context.
    COrvFileExchangeContext context(this, save);
    DoExchange(context);
    return Committed(context);
}

void COrvOptionExchange::ExchangeWith(COrvExchangeContext& context)
{
    DoExchange(context);
}

std::string COrvOptionExchange::GetValue(const char* section, const char* key, const char* defaultValue)
{
    // Loading mode: the declarations reload every member as a side effect before the value is
    // looked up.
    COrvFileExchangeContext context(this, 0);
    DoExchange(context);
    std::string value;
    if (context.GetValue(section, key, value))
        return value;
    return defaultValue ? defaultValue : "";
}

// Example: a declared key Port whose member holds 80 and SetValue("Net", "Port", "90"). The save
// pass writes "80" over "90", the second SetValue puts "90" back, and the load pass sets the
// member to 90 before the commit.
bool COrvOptionExchange::SetValue(const char* section, const char* key, const char* value)
{
    COrvFileExchangeContext context(this, 1);
    context.SetValue(section, key, value);
    DoExchange(context);
    // A declared key has just been stored from its member: the given value
    // wins, and the members are reloaded so that the member holds it too.
    context.SetValue(section, key, value);
    context.SetSaving(false);
    DoExchange(context);
    // Back in save mode before Committed runs.
    context.SetSaving(true);
    return Committed(context);
}

bool COrvOptionExchange::Committed(COrvFileExchangeContext& context)
{
    const bool committed = context.Commit();
    // Overwritten on every commit, so it only ever describes the last Exchange or SetValue.
    m_sWriteProblem = context.GetWriteProblem();
    return committed;
}

void COrvOptionExchange::GetSections(std::vector<std::string>& out)
{
    COrvFileExchangeContext context(this, 0);
    DoExchange(context);
    context.GetSections(out);
}

void COrvOptionExchange::GetKeys(const char* section, std::vector<std::string>& out)
{
    COrvFileExchangeContext context(this, 0);
    DoExchange(context);
    context.GetKeys(section, out);
}

std::string IntToString(int value)
{
    return std::to_string(value);
}

std::string NumberToString(unsigned value)
{
    return std::to_string(value);
}

std::string BoolToString(bool value)
{
    // "1" and "0" are exactly the two texts StringToBool accepts.
    return value ? "1" : "0";
}

bool StringToInt(int& value, const std::string& text)
{
    long long parsed;
    if (!ParseInteger(text, INT_MIN, INT_MAX, parsed))
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool StringToUnsigned(unsigned& value, const std::string& text)
{
    long long parsed;
    // "-1" is refused rather than wrapping to UINT_MAX.
    if (!ParseInteger(text, 0, UINT_MAX, parsed))
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

bool StringToBool(bool& value, const std::string& text)
{
    long long parsed;
    if (!ParseInteger(text, 0, 1, parsed))
        return false;
    value = parsed == 1;
    return true;
}

COrvFileExchangeContext* GetFileStore(COrvExchangeContext& context)
{
    // Null for any other context kind; ExchangeConverted then neither reads nor writes a value.
    return dynamic_cast<COrvFileExchangeContext*>(&context);
}

void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, std::string& value,
                   const std::string& defaultValue)
{
    ExchangeConverted(
        context, section, key, value, defaultValue,
        [](std::string text)
        {
            Quote(text, true);
            return text;
        },
        [](std::string& target, const std::string& text) { target = text; });
    // On load, Unquote runs on whatever value holds by then, either the stored text or the
    // default.
    if (!context.IsSaving())
        Unquote(value);
}

void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, int& value,
                   const int& defaultValue)
{
    ExchangeConverted(context, section, key, value, defaultValue, IntToString, StringToInt);
}

void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, bool& value,
                   const bool& defaultValue)
{
    ExchangeConverted(context, section, key, value, defaultValue, BoolToString, StringToBool);
}

void ExchangeValue(COrvExchangeContext& context, const char* section, const char* key, unsigned& value,
                   const unsigned& defaultValue)
{
    ExchangeConverted(context, section, key, value, defaultValue, NumberToString, StringToUnsigned);
}
