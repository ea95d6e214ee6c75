/*
 * Matches declared command-line options against the program's arguments in two passes. A
 * declaration pass collects the options an exchange declares and then copies the owner's
 * arguments. Reads afterwards remove what they match from that copy, so each argument is consumed
 * at most once. Named options are looked up as "-name"; an empty name takes the next positional
 * argument, skipping declared options and their values. The CommandLineValueFromText overloads
 * convert the taken text into the target type.
 */
#include "COrvCommandLineExchangeContext.h"

#include <limits>

#include "COrvCommandLineOptions.h"
#include "COrvOptionExchange.h"

COrvCommandLineExchangeContext::COrvCommandLineExchangeContext() = default;

COrvCommandLineExchangeContext::COrvCommandLineExchangeContext(COrvCommandLineOptions& owner)
{
    m_pOwner = &owner;
    // Qualified: a derived context runs its own pass after this constructor.
    COrvCommandLineExchangeContext::Run();
}

void COrvCommandLineExchangeContext::Run()
{
    RunDeclarationPass(
        [this]
        {
            if (auto* owner = static_cast<COrvCommandLineOptions*>(m_pOwner))
                owner->DoExchange(*this);
        });
}

void COrvCommandLineExchangeContext::RunDeclarationPass(const std::function<void()>& declare)
{
    // The list is cleared on every pass, so when a derived context reruns the pass, the base
    // pass's declarations do not remain.
    m_bReading = false;
    m_oDeclared.clear();
    declare();
    // Without an owner there are no arguments, so every later read finds nothing.
    if (auto* owner = static_cast<COrvCommandLineOptions*>(m_pOwner))
        m_oRemaining = owner->GetArguments();
    else
        m_oRemaining.clear();
    m_bReading = true;
}

void COrvCommandLineExchangeContext::DeclareOption(const char* name, bool hasValue)
{
    // A null or empty name is not declared, since an empty name stands for a positional argument.
    if (name != nullptr && *name != '\0')
        m_oDeclared.push_back({hasValue, name});
}

const CommandLineOption* COrvCommandLineExchangeContext::FindDeclared(const std::string& name) const
{
    for (const CommandLineOption& option : m_oDeclared)
        if (option.name == name)
            return &option;
    return nullptr;
}

bool COrvCommandLineExchangeContext::FindOption(const char* name, bool hasValue, std::string& out)
{
    // "0" is what an absent option reads as, for example a flag that was not given.
    out = "0";
    if (name == nullptr || *name == '\0')
        return TakePositional(out);

    const std::string key = std::string("-") + name;
    for (auto it = m_oRemaining.begin(); it != m_oRemaining.end(); ++it)
    {
        if (*it != key)
            continue;
        // A flag without a value reads as "1", and only the flag itself is removed.
        if (!hasValue)
        {
            out = "1";
            m_oRemaining.erase(it);
            return true;
        }
        auto value = std::next(it);
        // A "-name" that comes last, with no value after it, still counts as found but yields
        // empty text.
        if (value == m_oRemaining.end())
        {
            out.clear();
            m_oRemaining.erase(it);
        }
        else
        {
            out = *value;
            // Removes the key and its value together: {"-port", "80", "x"} gives "80" and leaves
            // {"x"}.
            m_oRemaining.erase(it, std::next(value));
        }
        return true;
    }
    return false;
}

bool COrvCommandLineExchangeContext::TakePositional(std::string& out)
{
    for (size_t i = 0; i < m_oRemaining.size(); ++i)
    {
        const std::string& argument = m_oRemaining[i];
        // With "port" declared with a value, {"-port", "80", "file"} skips "80" and returns
        // "file"; an undeclared "-x" is taken as a positional argument.
        const CommandLineOption* option = argument.starts_with('-') ? FindDeclared(argument.substr(1)) : nullptr;
        if (option != nullptr)
        {
            // A declared option's value is never taken as a positional argument.
            if (option->hasValue)
                ++i;
            continue;
        }
        out = argument;
        m_oRemaining.erase(m_oRemaining.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

bool CommandLineValueFromText(const std::string& text, std::string& value)
{
    if (text.empty())
        return false;
    value = text;
    return true;
}

bool CommandLineValueFromText(const std::string& text, int& value)
{
    return StringToInt(value, text);
}

bool CommandLineValueFromText(const std::string& text, short& value)
{
    int number = 0;
    // The text must parse as an int that fits a short: "40000" fails, and "-32768" is accepted.
    if (!StringToInt(number, text) || number < std::numeric_limits<short>::min() ||
        number > std::numeric_limits<short>::max())
        return false;
    value = static_cast<short>(number);
    return true;
}

bool CommandLineValueFromText(const std::string& text, unsigned& value)
{
    return StringToUnsigned(value, text);
}

bool CommandLineValueFromText(const std::string& text, bool& value)
{
    return StringToBool(value, text);
}

void GetCommandLineArgument(COrvExchangeContext& context, std::string& value, const std::string& defaultValue)
{
    // The null name makes this read the next positional argument.
    GetCommandLineOption<std::string>(context, nullptr, false, value, defaultValue);
}
