#pragma once

#include <string>

class CAppSettings;
class COrvExchangeContext;

// Job of a batch run, chosen by the first command-line argument.
enum BatchCommand
{
    BATCH_READ = 1,
    BATCH_WRITE = 2,
    BATCH_SET = 3,
    BATCH_CLEAR = 4,
    BATCH_VERIFY = 5,
};

// The options of a batch run: declared and read in the application's option exchange,
// they replace the settings for the run and name what they ignore in a warning.
class CBatchOptions
{
public:
    // The batch result, and exit status, of a run whose options are refused.
    static constexpr int kRefusedOption = 151;

    // Lower-cases the letters A-Z of word in place; true when it then names a
    // batch command.
    static bool SelectBatchMode(char* word);

    // Declares the options in the declaration pass; in the read pass reads them over
    // settings, which must hold the stored values, and replaces those for the run.
    void Exchange(COrvExchangeContext& context, CAppSettings& settings);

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

    int m_iCommand = BATCH_WRITE;
    std::string m_sBatchFile = "missing";
    int m_iFileType = 1;
    bool m_bNoWindow = false;
    bool m_bNoCrcError = false;
    std::string m_sRefusal;
};
