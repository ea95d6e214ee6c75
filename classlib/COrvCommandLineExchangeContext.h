#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "COrvExchangeContext.h"

class COrvCommandLineOptions;

// One declared option: "-" plus name, followed by a value argument when
// hasValue is set.
struct CommandLineOption
{
    bool hasValue;
    std::string name;
};

// Runs an exchange operation against the command line twice: the
// construction runs the declaration pass, which tells options, their values
// and positional arguments apart; the next run of the same operation reads.
class COrvCommandLineExchangeContext : public COrvExchangeContext
{
public:
    // A context without arguments and without declarations.
    COrvCommandLineExchangeContext();
    // Runs the declaration pass over owner.DoExchange.
    explicit COrvCommandLineExchangeContext(COrvCommandLineOptions& owner);
    ~COrvCommandLineExchangeContext() override = default;

    // The declaration pass over the owner's DoExchange.
    virtual void Run();

    bool IsReading() const { return m_bReading; }
    // A null or empty name declares nothing.
    void DeclareOption(const char* name, bool hasValue);
    // With a name: the first argument "-name" (exact, case-sensitive); out is
    // "1" for a flag, else the following argument ("" when there is none);
    // what was found is taken from the list, so that what remains is what no
    // declaration asked for. Without a name: the next positional
    // argument, taken from the list. out is "0" when nothing is found.
    bool FindOption(const char* name, bool hasValue, std::string& out);

    const std::vector<std::string>& GetRemainingArguments() const { return m_oRemaining; }

protected:
    // Declares through declare, then starts the read pass over a fresh copy
    // of the owner's arguments.
    void RunDeclarationPass(const std::function<void()>& declare);

private:
    const CommandLineOption* FindDeclared(const std::string& name) const;
    bool TakePositional(std::string& out);

    bool m_bReading = false;
    std::vector<CommandLineOption> m_oDeclared;
    std::vector<std::string> m_oRemaining;
};

// Value conversions of the typed declarations: true when text held a value.
// A text option takes its whole argument, so paths with blanks survive; an
// empty argument is no value. Numbers are decimal, bool is 0 or 1.
bool CommandLineValueFromText(const std::string& text, std::string& value);
bool CommandLineValueFromText(const std::string& text, int& value);
bool CommandLineValueFromText(const std::string& text, short& value);
bool CommandLineValueFromText(const std::string& text, unsigned& value);
bool CommandLineValueFromText(const std::string& text, bool& value);

// Typed declaration, called inside an exchange operation with the context it
// received: the declaration pass declares the option, the read pass sets
// value from the command line, or to defaultValue when the option is absent
// or its value does not convert. Other contexts are left alone.
template <typename T>
void GetCommandLineOption(COrvExchangeContext& context, const char* name, bool hasValue, T& value,
                          const std::type_identity_t<T>& defaultValue)
{
    auto* commandLine = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    if (commandLine == nullptr)
        return;
    if (!commandLine->IsReading())
    {
        commandLine->DeclareOption(name, hasValue);
        return;
    }
    std::string text;
    if (!commandLine->FindOption(name, hasValue, text) || !CommandLineValueFromText(text, value))
        value = defaultValue;
}

// The next positional argument (argv[0], the program path, comes first).
void GetCommandLineArgument(COrvExchangeContext& context, std::string& value, const std::string& defaultValue);
