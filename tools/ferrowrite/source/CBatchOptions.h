#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

class CAppSettings;
class CEEPromTypes;
class COrvExchangeContext;

// Job of a batch run, chosen by the first command-line argument.
enum BatchCommand
{
    BATCH_READ = 1,
    BATCH_WRITE = 2,
    BATCH_SET = 3,
    BATCH_CLEAR = 4,
    BATCH_VERIFY = 5,
    BATCH_TYPES = 6,
};

// A job word and the job it names.
struct CommandWord
{
    const char* word;
    int command;
};

// How an option's argument is read.
enum class OptionValue
{
    Text,   // the next argument whole; an empty one is refused
    Number, // the next argument's leading decimal number
    Flag,   // no argument: present or not
};

// One option of the batch mode: the reading declares and reads the options by these
// rows, and the usage text describes them from the same rows. The texts are
// untranslated (marked for the catalogue).
struct BatchOptionRow
{
    const char* name = ""; // without the leading '-'
    OptionValue value = OptionValue::Flag;
    const char* placeholder = nullptr; // the value as the synopsis shows it; null for a flag
    const char* values = "";           // what the option takes
    const char* fallback = "";         // what its absence gives; "" when there is nothing to say
    const char* badValue = "";         // what an empty or bad value gets; "" when none can be bad
};

// The options of a batch run: declared and read in the application's option exchange,
// they replace the settings for the run and name what they ignore in a warning.
class CBatchOptions
{
public:
    // The batch result, and exit status, of a run whose options are refused.
    static constexpr int kRefusedOption = 151;

    // Every option, in the order the reading takes them (which decides what an argument
    // that two options could take belongs to).
    static std::span<const BatchOptionRow> Options();
    // Every job word, in the order the usage text lists them.
    static std::span<const CommandWord> CommandWords();
    // The job word's command, compared without regard to case; 0 when word names none.
    static int CommandOf(std::string_view word);
    // The job word of command; "" when there is none.
    static const char* WordOf(int command);
    // Whether word names a batch command, in any case.
    static bool SelectBatchMode(const char* word) { return word != nullptr && CommandOf(word) != 0; }
    // Whether argument is "-" and the name of an option of the table.
    static bool IsOptionName(std::string_view argument);
    // The job words joined by ", ", in the table's order.
    static std::string CommandWordList();
    // Whether the job reads or writes the file of -file, and whether it reaches the gateway.
    static bool NeedsFile(int command);
    static bool ReachesGateway(int command);

    // Declares the options in the declaration pass; in the read pass reads them over
    // settings, which must hold the stored values, and replaces those for the run.
    void Exchange(COrvExchangeContext& context, CAppSettings& settings);
    // Replaces the memory type name of settings by the catalogue's name of that type when
    // it is given in another case and the catalogue holds only the one type of that name.
    static void MatchMemoryType(const CEEPromTypes& types, CAppSettings& settings);

    int GetCommand() const { return m_iCommand; }
    std::string& GetBatchFile() { return m_sBatchFile; }
    int GetFileType() const { return m_iFileType; }
    void SetFileType(int type) { m_iFileType = type; }
    bool IsNoWindow() const { return m_bNoWindow; }
    bool IsNoCrcError() const { return m_bNoCrcError; }
    // Why the run must not start, naming the option; empty when nothing is refused.
    const std::string& GetRefusal() const { return m_sRefusal; }

private:
    void Refuse(std::string text);
    // Refuses an option whose value is another option's name, and warns of each argument
    // that no option takes; arguments is what is left after the job word.
    void CheckArguments(const std::vector<std::string>& arguments);

    int m_iCommand = BATCH_WRITE;
    std::string m_sBatchFile = "missing";
    int m_iFileType = 1;
    bool m_bNoWindow = false;
    bool m_bNoCrcError = false;
    std::string m_sRefusal;
};
