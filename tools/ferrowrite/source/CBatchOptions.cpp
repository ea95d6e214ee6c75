#include "CBatchOptions.h"

#include <libintl.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <optional>

#include "BatchExitStatus.h"
#include "CAppSettings.h"
#include "CEEPromTypes.h"
#include "CHexfile.h"
#include "COrvCommandLineExchangeContext.h"
#include "HexFormats.h"
#include "OrvGettext.h"
#include "OrvSockets.h"
#include "OrvStrings.h"

namespace
{

constexpr const char* kProgramName = "Ferrowrite";

// In the order the usage text lists them.
constexpr CommandWord kCommandWords[] = {
    {"write", BATCH_WRITE}, {"read", BATCH_READ}, {"verify", BATCH_VERIFY},
    {"clear", BATCH_CLEAR}, {"set", BATCH_SET},   {"types", BATCH_TYPES},
};

// The jobs that read or write the file of -file, and those that reach the gateway.
constexpr int kCommandsWithFile[] = {BATCH_READ, BATCH_WRITE, BATCH_VERIFY};
constexpr int kCommandsWithGateway[] = {BATCH_READ, BATCH_WRITE, BATCH_VERIFY, BATCH_CLEAR, BATCH_SET};

// The rows of the option table, in its order.
enum Option : size_t
{
    kIpAddress,
    kEeprom,
    kFile,
    kBaudrate,
    kLevel,
    kVoltage,
    kClock,
    kEraseType,
    kDeviceTimeout,
    kFileType,
    kNoWindow,
    kNoCrcError,
    kHelpRequest,
    kOptionCount
};

constexpr BatchOptionRow kOptions[] = {
    {.name = "ipaddress",
     .value = OptionValue::Text,
     .placeholder = "ADDRESS",
     .values = gettext_noop("the gateway's IPv4 address or host name (port 5002)"),
     .fallback = gettext_noop("the stored address"),
     .badValue = gettext_noop("empty: refused (151); no possible host address: the job fails at its connect (172)")},
    {.name = "eeprom",
     .value = OptionValue::Text,
     .placeholder = "TYPE",
     .values = gettext_noop("a memory type of the catalogue, in any case"),
     .fallback = gettext_noop("the stored type"),
     .badValue = gettext_noop("empty: refused (151); not in the catalogue: 160")},
    {.name = "file",
     .value = OptionValue::Text,
     .placeholder = "FILE",
     .values = gettext_noop("the image to write or verify, or the file a read saves"),
     .fallback = gettext_noop("none: read, write and verify refuse to run without it (151)"),
     .badValue = gettext_noop("empty: refused (151)")},
    {.name = "baudrate",
     .value = OptionValue::Number,
     .placeholder = "N",
     .values = gettext_noop("SPI clock in bit/s"),
     .fallback = "100000",
     .badValue = gettext_noop("0, negative or not a number: 100000")},
    {.name = "level",
     .value = OptionValue::Number,
     .placeholder = "N",
     .values = gettext_noop("signal level: 0 high impedance, 1 +5.0 V, 2 +3.3 V, 3 +2.5 V"),
     .fallback = "0",
     .badValue = gettext_noop("set: outside 0 to 3 refused (151); a job: one the memory type does not offer is "
                              "replaced by one it does, with a warning")},
    {.name = "volt",
     .value = OptionValue::Number,
     .placeholder = "N",
     .values = gettext_noop("support voltage: 0 +3.3 V, 1 +2.5 V"),
     .fallback = "0",
     .badValue = gettext_noop("as -level (0 or 1)")},
    {.name = "clock",
     .value = OptionValue::Number,
     .placeholder = "N",
     .values = gettext_noop("SPI mode 0 to 3"),
     .fallback = "0",
     .badValue = gettext_noop("as -level (0 to 3)")},
    {.name = "erasetype",
     .value = OptionValue::Number,
     .placeholder = "N",
     .values = gettext_noop("how write erases: 0 automatic (the cheapest of bulk, sector, block or page erase), 1 "
                            "full erase, 2 no erase"),
     .fallback = "0",
     .badValue = gettext_noop("not a number: 0; another number: no erase")},
    {.name = "devicetimeout",
     .value = OptionValue::Number,
     .placeholder = "MS",
     .values = gettext_noop("the longest wait in ms for the memory at one step"),
     .fallback = "300000",
     .badValue = gettext_noop("0, negative or not a number: 300000")},
    {.name = "filetype",
     .value = OptionValue::Number,
     .placeholder = "N",
     .values = gettext_noop("1 Intel HEX, 2 S-records, 3 binary, 0 detect (saves binary)"),
     .fallback = gettext_noop("the file name's extension decides: %s; another extension: 1"),
     .badValue = gettext_noop("another number: saves binary and reads S-records; not a number: as without it")},
    {.name = "nowindow",
     .value = OptionValue::Flag,
     .values = gettext_noop("run without the window, and without connecting to the display"),
     .fallback = gettext_noop("off")},
    {.name = "nocrcerror",
     .value = OptionValue::Flag,
     .values = gettext_noop(
         "write a file with checksum or format errors, or records of an unsupported type, with every byte that "
         "could be read"),
     .fallback = gettext_noop("off")},
    {.name = "?", .value = OptionValue::Flag, .values = gettext_noop("accepted, no effect")},
};
static_assert(std::size(kOptions) == kOptionCount);

// The SPI values that the gateway takes; "set" hands them to it as bytes.
struct GatewayValue
{
    Option option;
    int minimum;
    int maximum;
};

constexpr GatewayValue kGatewayValues[] = {{kLevel, 0, 3}, {kVoltage, 0, 1}, {kClock, 0, 3}};

const BatchOptionRow* FindRow(std::string_view argument)
{
    if (!argument.starts_with('-'))
        return nullptr;
    argument.remove_prefix(1);
    const auto row = std::find_if(std::begin(kOptions), std::end(kOptions),
                                  [argument](const BatchOptionRow& option) { return argument == option.name; });
    return row == std::end(kOptions) ? nullptr : row;
}

// An option of the table: declared in the declaration pass; in the read pass its argument
// ("" when none follows, "1" for a flag), or nullopt when the command line does not give it.
std::optional<std::string> ReadOption(COrvCommandLineExchangeContext& context, const BatchOptionRow& row)
{
    const bool hasValue = row.value != OptionValue::Flag;
    if (!context.IsReading())
    {
        context.DeclareOption(row.name, hasValue);
        return std::nullopt;
    }
    std::string text;
    if (!context.FindOption(row.name, hasValue, text))
        return std::nullopt;
    return text;
}

template <typename T>
T ValueOr(const std::optional<std::string>& text, const T& fallback)
{
    T value{};
    return text && CommandLineValueFromText(*text, value) ? value : fallback;
}

bool IsOneOf(int command, std::span<const int> commands)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

} // namespace

std::span<const BatchOptionRow> CBatchOptions::Options()
{
    return kOptions;
}

std::span<const CommandWord> CBatchOptions::CommandWords()
{
    return kCommandWords;
}

int CBatchOptions::CommandOf(std::string_view word)
{
    for (const CommandWord& command : kCommandWords)
        if (word.size() == std::char_traits<char>::length(command.word) &&
            strncasecmp(word.data(), command.word, word.size()) == 0)
            return command.command;
    return 0;
}

const char* CBatchOptions::WordOf(int command)
{
    for (const CommandWord& word : kCommandWords)
        if (word.command == command)
            return word.word;
    return "";
}

bool CBatchOptions::IsOptionName(std::string_view argument)
{
    return FindRow(argument) != nullptr;
}

std::string CBatchOptions::CommandWordList()
{
    std::vector<std::string> words;
    for (const CommandWord& command : kCommandWords)
        words.emplace_back(command.word);
    return Join(words, ", ");
}

bool CBatchOptions::NeedsFile(int command)
{
    return IsOneOf(command, kCommandsWithFile);
}

bool CBatchOptions::ReachesGateway(int command)
{
    return IsOneOf(command, kCommandsWithGateway);
}

void CBatchOptions::Refuse(std::string text)
{
    if (m_sRefusal.empty())
        m_sRefusal = std::move(text);
}

void CBatchOptions::CheckArguments(const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (const BatchOptionRow* row = FindRow(argument))
        {
            if (row->value == OptionValue::Flag)
                continue;
            // The option takes the next argument whatever it is: an option's name there is
            // what a shell leaves of an unset variable, and the option has no value.
            if (i + 1 < arguments.size() && IsOptionName(arguments[i + 1]))
                Refuse(SubstituteText(gettext("The option -%s is given without a value."), {row->name}));
            ++i;
        }
        else if (argument.size() > 1 && argument[0] == '-')
        {
            // An unknown option, named by the reading; a word after it may be its value.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with('-'))
                ++i;
        }
        else
            ReportWarning(SubstituteText(gettext("An argument that no option takes is ignored: %s"), {argument}));
    }
}

void CBatchOptions::Exchange(COrvExchangeContext& context, CAppSettings& settings)
{
    auto* commandLine = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    if (commandLine == nullptr)
        return;
    std::string program;
    std::string command;
    GetCommandLineArgument(context, program, kProgramName);
    GetCommandLineArgument(context, command, "write");
    const std::vector<std::string> arguments = commandLine->GetRemainingArguments();
    std::array<std::optional<std::string>, kOptionCount> given;
    for (size_t i = 0; i < kOptionCount; ++i)
        given[i] = ReadOption(*commandLine, kOptions[i]);
    if (!commandLine->IsReading())
        return;

    // The job goes on without them, but a mistyped option must not pass unseen.
    for (const std::string& argument : commandLine->GetRemainingArguments())
        if (argument.size() > 1 && argument[0] == '-')
            ReportWarning(SubstituteText(gettext("Unknown or repeated option ignored: %s"), {argument}));
    CheckArguments(arguments);

    m_iCommand = CommandOf(command);
    if (m_iCommand == 0)
        m_iCommand = BATCH_WRITE;

    // An empty value is what an unset shell variable gives: the stored address or memory
    // type in its place would program the wrong part.
    for (size_t i = 0; i < kOptionCount; ++i)
        if (kOptions[i].value == OptionValue::Text && given[i] && given[i]->empty())
            Refuse(SubstituteText(gettext("The option -%s is given without a value."), {kOptions[i].name}));
    // Without it a read would save, and a write program, a file nobody named.
    if (NeedsFile(m_iCommand) && !given[kFile])
        Refuse(SubstituteText(gettext("The option -file is missing; the job %s needs it."), {WordOf(m_iCommand)}));

    const std::string address = given[kIpAddress].value_or(settings.Text(Setting::IpAddress));
    // Such an address reaches no gateway and is never stored; the job fails at its connect.
    if (ReachesGateway(m_iCommand) && !OrvSockets::IsPossibleHostAddress(address))
        ReportError(CAppSettings::InvalidAddressText());
    settings.ReplaceText(Setting::IpAddress, address);
    settings.ReplaceText(Setting::DeviceName, given[kEeprom].value_or(settings.Text(Setting::DeviceName)));
    m_sBatchFile = given[kFile].value_or("missing");

    // "set" hands these to the gateway as bytes: a value it does not take would be cut
    // to another one (a level of 257 is +5.0 V signals), so the run is refused.
    if (m_iCommand == BATCH_SET)
        for (const GatewayValue& values : kGatewayValues)
        {
            const std::optional<std::string>& text = given[values.option];
            int value = 0;
            if (text && (!CommandLineValueFromText(*text, value) || value < values.minimum || value > values.maximum))
                Refuse(SubstituteText(gettext("The option -%s takes the values %s to %s, not \"%s\"."),
                                      {kOptions[values.option].name, std::to_string(values.minimum),
                                       std::to_string(values.maximum), *text}));
        }

    // Only the address and the memory type fall back to the settings; the rest take
    // fixed defaults. A value outside its domain is no value: a negative baud rate
    // would reach the gateway as a huge unsigned clock.
    const int defaultBaudrate = static_cast<int>(CAppSettings::DefaultNumber(Setting::Baudrate));
    settings.ReplaceNumber(Setting::Baudrate,
                           CAppSettings::Checked(Setting::Baudrate, ValueOr(given[kBaudrate], defaultBaudrate)));
    settings.ReplaceNumber(Setting::SignalLevel, ValueOr<short>(given[kLevel], 0));
    settings.ReplaceNumber(Setting::Voltage, ValueOr<short>(given[kVoltage], 0));
    settings.ReplaceNumber(Setting::ClockMode, ValueOr<short>(given[kClock], 0));
    settings.ReplaceNumber(Setting::EraseType, ValueOr<short>(given[kEraseType], 0));
    const unsigned defaultTimeout = static_cast<unsigned>(CAppSettings::DefaultNumber(Setting::DeviceTimeout));
    settings.ReplaceNumber(
        Setting::DeviceTimeout,
        CAppSettings::Checked(Setting::DeviceTimeout, ValueOr(given[kDeviceTimeout], defaultTimeout)));
    // Without a readable file type the file name's extension names the format, and a name
    // without a known one keeps Intel HEX. Every file type is taken: the load and the save
    // read it by the format table, whose rule covers the codes that are no format
    // (FormatToRead, FormatToWrite).
    const HexFormat* named = FindHexFormatOfName(m_sBatchFile);
    m_iFileType = ValueOr<short>(given[kFileType], named != nullptr ? named->code : CHexfile::formatIntel);
    m_bNoWindow = given[kNoWindow].has_value();
    m_bNoCrcError = given[kNoCrcError].has_value();
}

void CBatchOptions::MatchMemoryType(const CEEPromTypes& types, CAppSettings& settings)
{
    std::string& name = settings.Text(Setting::DeviceName);
    if (const CEEPromType* type = types.Match(name))
        settings.ReplaceText(Setting::DeviceName, type->name);
}
