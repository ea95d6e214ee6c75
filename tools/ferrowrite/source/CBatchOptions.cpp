#include "CBatchOptions.h"

#include <libintl.h>

#include <cstring>
#include <optional>
#include <tuple>

#include "BatchExitStatus.h"
#include "CAppSettings.h"
#include "CHexfile.h"
#include "COrvCommandLineExchangeContext.h"
#include "OrvSockets.h"
#include "OrvStrings.h"

namespace
{

constexpr const char* kProgramName = "Ferrowrite";

struct CommandWord
{
    const char* word;
    int command;
};

// In the order the option exchange compares them.
constexpr CommandWord kCommandWords[] = {
    {"write", BATCH_WRITE}, {"read", BATCH_READ}, {"set", BATCH_SET}, {"clear", BATCH_CLEAR}, {"verify", BATCH_VERIFY}};

// The SPI values that the gateway takes; "set" hands them to it as bytes.
struct GatewayValue
{
    const char* option;
    int minimum;
    int maximum;
};

constexpr GatewayValue kLevelValues{"level", 0, 3};
constexpr GatewayValue kVoltageValues{"volt", 0, 1};
constexpr GatewayValue kClockValues{"clock", 0, 3};

// A valued option: declared in the declaration pass; in the read pass its argument
// ("" when none follows), or nullopt when the command line does not give it.
std::optional<std::string> ValuedOption(COrvExchangeContext& context, const char* name)
{
    auto* commandLine = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    if (commandLine == nullptr)
        return std::nullopt;
    if (!commandLine->IsReading())
    {
        commandLine->DeclareOption(name, true);
        return std::nullopt;
    }
    std::string text;
    if (!commandLine->FindOption(name, true, text))
        return std::nullopt;
    return text;
}

template <typename T>
T ValueOr(const std::optional<std::string>& text, const T& fallback)
{
    T value{};
    return text && CommandLineValueFromText(*text, value) ? value : fallback;
}

} // namespace

bool CBatchOptions::SelectBatchMode(char* word)
{
    if (word == nullptr)
        return false;
    for (char* c = word; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    for (const CommandWord& command : kCommandWords)
        if (std::strcmp(word, command.word) == 0)
            return true;
    return false;
}

void CBatchOptions::Refuse(std::string text)
{
    if (m_sRefusal.empty())
        m_sRefusal = std::move(text);
}

void CBatchOptions::Exchange(COrvExchangeContext& context, CAppSettings& settings)
{
    std::string program;
    std::string command;
    bool noWindow = false;
    bool noCrcError = false;
    // "?" is accepted and has no effect.
    bool helpRequest = false;
    GetCommandLineArgument(context, program, kProgramName);
    GetCommandLineArgument(context, command, "write");
    // Present but empty, each would fall back to something else.
    struct TextOption
    {
        const char* name;
        std::optional<std::string> value;
    } texts[] = {{"ipaddress", {}}, {"eeprom", {}}, {"file", {}}};
    for (TextOption& text : texts)
        text.value = ValuedOption(context, text.name);
    const auto& [ipAddress, deviceName, batchFile] = std::tie(texts[0].value, texts[1].value, texts[2].value);
    const std::optional<std::string> baudrate = ValuedOption(context, "baudrate");
    const std::optional<std::string> level = ValuedOption(context, kLevelValues.option);
    const std::optional<std::string> voltage = ValuedOption(context, kVoltageValues.option);
    const std::optional<std::string> clockMode = ValuedOption(context, kClockValues.option);
    const std::optional<std::string> eraseType = ValuedOption(context, "erasetype");
    const std::optional<std::string> deviceTimeout = ValuedOption(context, "devicetimeout");
    const std::optional<std::string> fileType = ValuedOption(context, "filetype");
    GetCommandLineOption(context, "nowindow", false, noWindow, false);
    GetCommandLineOption(context, "nocrcerror", false, noCrcError, false);
    GetCommandLineOption(context, "?", false, helpRequest, false);
    auto* readPass = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    if (readPass == nullptr || !readPass->IsReading())
        return;

    // The job goes on without them, but a mistyped option must not pass unseen.
    for (const std::string& argument : readPass->GetRemainingArguments())
        if (argument.size() > 1 && argument[0] == '-')
            ReportWarning(SubstituteText(gettext("Unknown or repeated option ignored: %s"), {argument}));

    for (const CommandWord& word : kCommandWords)
        if (command == word.word)
        {
            m_iCommand = word.command;
            break;
        }

    // An empty value is what an unset shell variable gives: the stored address or
    // memory type in its place would program the wrong part.
    for (const TextOption& text : texts)
        if (text.value && text.value->empty())
            Refuse(SubstituteText(gettext("The option -%s is given without a value."), {text.name}));

    const std::string address = ipAddress.value_or(settings.Text(Setting::IpAddress));
    // Such an address reaches no gateway and is never stored; the job fails at its connect.
    if (!OrvSockets::IsPossibleHostAddress(address))
        ReportError(CAppSettings::InvalidAddressText());
    settings.ReplaceText(Setting::IpAddress, address);
    settings.ReplaceText(Setting::DeviceName, deviceName.value_or(settings.Text(Setting::DeviceName)));
    m_sBatchFile = batchFile.value_or("missing");

    // "set" hands these to the gateway as bytes: a value it does not take would be cut
    // to another one (a level of 257 is +5.0 V signals), so the run is refused.
    if (m_iCommand == BATCH_SET)
        for (const auto& [values, text] : {std::pair{kLevelValues, &level}, std::pair{kVoltageValues, &voltage},
                                           std::pair{kClockValues, &clockMode}})
        {
            int value = 0;
            if (*text && (!CommandLineValueFromText(**text, value) || value < values.minimum || value > values.maximum))
                Refuse(SubstituteText(
                    gettext("The option -%s takes the values %s to %s, not \"%s\"."),
                    {values.option, std::to_string(values.minimum), std::to_string(values.maximum), **text}));
        }

    // Only the address and the memory type fall back to the settings; the rest take
    // fixed defaults. A value outside its domain is no value: a negative baud rate
    // would reach the gateway as a huge unsigned clock.
    settings.ReplaceNumber(
        Setting::Baudrate,
        CAppSettings::Checked(Setting::Baudrate,
                              ValueOr(baudrate, static_cast<int>(CAppSettings::DefaultNumber(Setting::Baudrate)))));
    settings.ReplaceNumber(Setting::SignalLevel, ValueOr<short>(level, 0));
    settings.ReplaceNumber(Setting::Voltage, ValueOr<short>(voltage, 0));
    settings.ReplaceNumber(Setting::ClockMode, ValueOr<short>(clockMode, 0));
    settings.ReplaceNumber(Setting::EraseType, ValueOr<short>(eraseType, 0));
    const unsigned defaultTimeout = static_cast<unsigned>(CAppSettings::DefaultNumber(Setting::DeviceTimeout));
    settings.ReplaceNumber(Setting::DeviceTimeout,
                           CAppSettings::Checked(Setting::DeviceTimeout, ValueOr(deviceTimeout, defaultTimeout)));
    // Every file type is taken: the load and the save read it by the format table, whose
    // rule covers the codes that are no format (FormatToRead, FormatToWrite).
    m_iFileType = ValueOr<short>(fileType, CHexfile::formatIntel);
    m_bNoWindow = noWindow;
    m_bNoCrcError = noCrcError;
}
