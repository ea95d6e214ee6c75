#pragma once

#include <array>
#include <span>
#include <string>

namespace FX
{
class FXSettings;
}

// The user's last choices. Each has one row in the settings table (CAppSettings.cpp):
// its key, kind, default and the values it may hold.
enum class Setting
{
    IpAddress,
    DeviceName,
    Locale,
    SignalLevel,
    Baudrate,
    Voltage,
    ClockMode,
    EraseType,
    DeviceTimeout,
    BytesPerLine,
    LastEditOffset,
    Count
};

// The settings of the application, kept in section "SETTINGS" of a toolkit settings
// store (the application's registry). The table serves the read, the write, the
// fallback of a value outside its range and the setters alike.
class CAppSettings
{
public:
    explicit CAppSettings(FX::FXSettings& store);
    CAppSettings(const CAppSettings&) = delete;
    CAppSettings& operator=(const CAppSettings&) = delete;

    // Takes every setting from the store, once per object: later calls change
    // nothing, so values that replace the stored ones for a run stay in force.
    void Read();
    // The setting as the store holds it now: its default when it is absent or
    // outside its values.
    long long LoadNumber(Setting setting) const;
    std::string LoadText(Setting setting) const;

    std::string& Text(Setting setting);
    long long Number(Setting setting) const;

    // Change the value and write it to the store at once. A text that would not read
    // back as written, or that the setting may not hold, changes the value only.
    void SetText(Setting setting, const char* value);
    void SetNumber(Setting setting, long long value);
    // Change the value for this run only.
    void ReplaceText(Setting setting, std::string value);
    void ReplaceNumber(Setting setting, long long value);

    // value, or the setting's default when value lies outside its values.
    static long long Checked(Setting setting, long long value);
    static long long DefaultNumber(Setting setting);
    static const char* DefaultText(Setting setting);
    // The only values the setting may hold; empty when its range says all.
    static std::span<const int> Choices(Setting setting);
    // Why an address that fails OrvSockets::IsPossibleHostAddress is refused.
    static std::string InvalidAddressText();

private:
    FX::FXSettings& m_oStore;
    bool m_bRead = false;
    std::array<std::string, static_cast<size_t>(Setting::Count)> m_aTexts;
    std::array<long long, static_cast<size_t>(Setting::Count)> m_aNumbers{};
};
