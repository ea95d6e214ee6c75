// The settings table over a toolkit settings store; no display needed.

#include <gtest/gtest.h>

#include <fx.h>

#include <string>

#include "CAppSettings.h"

namespace
{

constexpr const char* kSection = "SETTINGS";

// What a settings file may hold under a key, and what the setting then is.
struct StoredCase
{
    Setting setting;
    const char* key;
    const char* stored;
    long long expected;
};

TEST(AppSettingsTest, StoredNumbersOutsideTheirValuesGiveTheDefault)
{
    const StoredCase cases[] = {
        {Setting::SignalLevel, "SPILevel", "3", 3},
        {Setting::SignalLevel, "SPILevel", "4", 0},
        {Setting::SignalLevel, "SPILevel", "70000", 0},
        {Setting::Baudrate, "SPIBaudrate", "400000", 400000},
        {Setting::Baudrate, "SPIBaudrate", "-1", 100000},
        {Setting::Baudrate, "SPIBaudrate", "0", 100000},
        {Setting::Voltage, "SPIVoltage", "2", 0},
        {Setting::ClockMode, "SPIClockMode", "4", 4},
        {Setting::ClockMode, "SPIClockMode", "-1", 0},
        {Setting::EraseType, "SPIEraseType", "4", 0},
        {Setting::DeviceTimeout, "SPIDeviceTimeout", "0", 300000},
        {Setting::DeviceTimeout, "SPIDeviceTimeout", "1", 1},
        {Setting::BytesPerLine, "FormatBytesPerLine", "32", 32},
        {Setting::BytesPerLine, "FormatBytesPerLine", "24", 16},
        {Setting::LastEditOffset, "LastEditOffset", "4294967295", 4294967295LL},
    };
    for (const StoredCase& c : cases)
    {
        FX::FXSettings store;
        store.writeStringEntry(kSection, c.key, c.stored);
        CAppSettings settings(store);
        settings.Read();
        EXPECT_EQ(settings.Number(c.setting), c.expected) << c.key << "=" << c.stored;
    }
}

TEST(AppSettingsTest, AnEmptyStoreGivesTheDefaults)
{
    FX::FXSettings store;
    CAppSettings settings(store);
    settings.Read();
    EXPECT_EQ(settings.Text(Setting::IpAddress), "192.168.0.100");
    EXPECT_EQ(settings.Text(Setting::DeviceName), "M25P80");
    EXPECT_EQ(settings.Text(Setting::Locale), "");
    EXPECT_EQ(settings.Number(Setting::Baudrate), 100000);
    EXPECT_EQ(settings.Number(Setting::BytesPerLine), 16);
    EXPECT_EQ(settings.Number(Setting::DeviceTimeout), 300000);
    EXPECT_EQ(store.no(), 0) << "reading writes nothing";
}

// Each object reads the store once: values that replace the stored ones for a run
// stay, and a second object reads the store again.
TEST(AppSettingsTest, ReadOncePerObject)
{
    FX::FXSettings store;
    store.writeIntEntry(kSection, "SPIBaudrate", 400000);
    CAppSettings first(store);
    first.Read();
    first.ReplaceNumber(Setting::Baudrate, 100000);
    store.writeIntEntry(kSection, "SPIBaudrate", 9600);
    first.Read();
    EXPECT_EQ(first.Number(Setting::Baudrate), 100000);

    CAppSettings second(store);
    second.Read();
    EXPECT_EQ(second.Number(Setting::Baudrate), 9600);
}

TEST(AppSettingsTest, SettersWriteTheirKeyAndReadBack)
{
    FX::FXSettings store;
    CAppSettings settings(store);
    settings.SetText(Setting::IpAddress, "10.1.2.3");
    settings.SetText(Setting::DeviceName, nullptr);
    settings.SetNumber(Setting::ClockMode, 2);
    settings.SetNumber(Setting::LastEditOffset, 0x20);
    EXPECT_STREQ(store.readStringEntry(kSection, "ipaddress", ""), "10.1.2.3");
    EXPECT_STREQ(store.readStringEntry(kSection, "device", "x"), "");
    EXPECT_EQ(store.readIntEntry(kSection, "SPIClockMode", 0), 2);
    EXPECT_EQ(settings.LoadNumber(Setting::LastEditOffset), 0x20);

    // Used for the run, never stored: no host has such an address.
    settings.SetText(Setting::IpAddress, "10.0.0.1 10.0.0.2");
    EXPECT_EQ(settings.Text(Setting::IpAddress), "10.0.0.1 10.0.0.2");
    EXPECT_STREQ(store.readStringEntry(kSection, "ipaddress", ""), "10.1.2.3");

    // A time-out of 0 would fail every step at once.
    settings.SetNumber(Setting::DeviceTimeout, 0);
    EXPECT_EQ(settings.Number(Setting::DeviceTimeout), 300000);
    EXPECT_EQ(store.readIntEntry(kSection, "SPIDeviceTimeout", 0), 300000);
}

} // namespace
