#include "CAppSettings.h"

#include <fx.h>
#include <libintl.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string_view>

#include "CHexProgrammer.h"
#include "FXRegistryLine.h"
#include "OrvSockets.h"

namespace
{

constexpr const char* kSection = "SETTINGS";

enum class Kind
{
    Text,
    Int,
    Unsigned,
};

// The hex view offers these widths only.
constexpr int kBytesPerLineChoices[] = {8, 16, 32};

struct SettingRow
{
    Setting setting;
    const char* key;
    Kind kind;
    const char* text = "";
    long long number = 0;
    long long minimum = 0;
    long long maximum = 0;
    // When not empty, the only values the setting may hold.
    std::span<const int> choices{};
    // A text that fails is used for the run but never stored.
    bool (*storable)(std::string_view) = nullptr;
    // Whether the setter takes a value outside the range as the default; otherwise it
    // keeps what it is given for the run, and the next read falls back.
    bool checkedWhenSet = false;
};

constexpr SettingRow kSettings[] = {
    {.setting = Setting::IpAddress,
     .key = "ipaddress",
     .kind = Kind::Text,
     .text = "192.168.0.100",
     .storable = OrvSockets::IsPossibleHostAddress},
    {.setting = Setting::DeviceName, .key = "device", .kind = Kind::Text, .text = "M25P80"},
    // "" leaves the language to the system.
    {.setting = Setting::Locale, .key = "locale", .kind = Kind::Text},
    // 0 outputs in high impedance, 1 +5.0 V, 2 +3.3 V, 3 +2.5 V.
    {.setting = Setting::SignalLevel, .key = "SPILevel", .kind = Kind::Int, .maximum = 3},
    // A baud rate of 0 or less would reach the gateway as a huge unsigned clock.
    {.setting = Setting::Baudrate,
     .key = "SPIBaudrate",
     .kind = Kind::Int,
     .number = 100000,
     .minimum = 1,
     .maximum = INT_MAX},
    // 0 +3.3 V, 1 +2.5 V.
    {.setting = Setting::Voltage, .key = "SPIVoltage", .kind = Kind::Int, .maximum = 1},
    // 4: the memory type offers no SPI mode.
    {.setting = Setting::ClockMode, .key = "SPIClockMode", .kind = Kind::Int, .maximum = 4},
    // 0 automatic, 1 full erase, 2 no erase, 3 write value.
    {.setting = Setting::EraseType, .key = "SPIEraseType", .kind = Kind::Int, .maximum = 3},
    // A device time-out of 0 or less would fail every job at once with "Step timeout.".
    {.setting = Setting::DeviceTimeout,
     .key = "SPIDeviceTimeout",
     .kind = Kind::Int,
     .number = CHexProgrammer::DefaultStepTimeoutMs,
     .minimum = 1,
     .maximum = INT_MAX,
     .checkedWhenSet = true},
    {.setting = Setting::BytesPerLine,
     .key = "FormatBytesPerLine",
     .kind = Kind::Int,
     .number = 16,
     .minimum = 8,
     .maximum = 32,
     .choices = kBytesPerLineChoices},
    {.setting = Setting::LastEditOffset, .key = "LastEditOffset", .kind = Kind::Unsigned, .maximum = UINT_MAX},
};

constexpr bool RowsFollowTheEnum()
{
    for (size_t i = 0; i < std::size(kSettings); ++i)
        if (static_cast<size_t>(kSettings[i].setting) != i)
            return false;
    return std::size(kSettings) == static_cast<size_t>(Setting::Count);
}
static_assert(RowsFollowTheEnum(), "one row per setting, in the order of Setting");

const SettingRow& Row(Setting setting)
{
    return kSettings[static_cast<size_t>(setting)];
}

size_t Index(Setting setting)
{
    return static_cast<size_t>(setting);
}

} // namespace

CAppSettings::CAppSettings(FX::FXSettings& store) : m_oStore(store)
{
    for (const SettingRow& row : kSettings)
    {
        m_aTexts[Index(row.setting)] = row.text;
        m_aNumbers[Index(row.setting)] = row.number;
    }
}

long long CAppSettings::Checked(Setting setting, long long value)
{
    const SettingRow& row = Row(setting);
    const bool inRange = value >= row.minimum && value <= row.maximum;
    const bool chosen =
        row.choices.empty() || std::find(row.choices.begin(), row.choices.end(), value) != row.choices.end();
    return inRange && chosen ? value : row.number;
}

long long CAppSettings::DefaultNumber(Setting setting)
{
    return Row(setting).number;
}

const char* CAppSettings::DefaultText(Setting setting)
{
    return Row(setting).text;
}

std::span<const int> CAppSettings::Choices(Setting setting)
{
    return Row(setting).choices;
}

std::string CAppSettings::InvalidAddressText()
{
    return gettext("The gateway address must be a host name or address of at most 255 characters, without blanks "
                   "or control characters.");
}

long long CAppSettings::LoadNumber(Setting setting) const
{
    const SettingRow& row = Row(setting);
    const long long stored =
        row.kind == Kind::Unsigned
            ? static_cast<long long>(m_oStore.readUnsignedEntry(kSection, row.key, static_cast<FX::FXuint>(row.number)))
            : static_cast<long long>(m_oStore.readIntEntry(kSection, row.key, static_cast<FX::FXint>(row.number)));
    return Checked(setting, stored);
}

std::string CAppSettings::LoadText(Setting setting) const
{
    const SettingRow& row = Row(setting);
    return m_oStore.readStringEntry(kSection, row.key, row.text);
}

void CAppSettings::Read()
{
    if (m_bRead)
        return;
    for (const SettingRow& row : kSettings)
    {
        if (row.kind == Kind::Text)
            m_aTexts[Index(row.setting)] = LoadText(row.setting);
        else
            m_aNumbers[Index(row.setting)] = LoadNumber(row.setting);
    }
    m_bRead = true;
}

std::string& CAppSettings::Text(Setting setting)
{
    return m_aTexts[Index(setting)];
}

long long CAppSettings::Number(Setting setting) const
{
    return m_aNumbers[Index(setting)];
}

void CAppSettings::SetText(Setting setting, const char* value)
{
    const SettingRow& row = Row(setting);
    std::string& text = m_aTexts[Index(setting)];
    text = value != nullptr ? value : "";
    if (FitsRegistryLine(row.key, text.c_str()) && (row.storable == nullptr || row.storable(text)))
        m_oStore.writeStringEntry(kSection, row.key, text.c_str());
}

void CAppSettings::SetNumber(Setting setting, long long value)
{
    const SettingRow& row = Row(setting);
    const long long stored = row.checkedWhenSet ? Checked(setting, value) : value;
    m_aNumbers[Index(setting)] = stored;
    if (row.kind == Kind::Unsigned)
        m_oStore.writeUnsignedEntry(kSection, row.key, static_cast<FX::FXuint>(stored));
    else
        m_oStore.writeIntEntry(kSection, row.key, static_cast<FX::FXint>(stored));
}

void CAppSettings::ReplaceText(Setting setting, std::string value)
{
    m_aTexts[Index(setting)] = std::move(value);
}

void CAppSettings::ReplaceNumber(Setting setting, long long value)
{
    m_aNumbers[Index(setting)] = value;
}
