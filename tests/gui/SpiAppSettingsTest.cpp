// Settings, batch options and mode choice of the application object.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CSpiApp.h"
#include "SpiAppTestSupport.h"

namespace
{

// Loads the registry store and reads the command line without running the
// application's main step.
void InitToolkitAndOptions(CSpiApp& app, Arguments& arguments)
{
    app.init(arguments.Count(), arguments.Vector());
    app.InitCommandLine(arguments.Count(), arguments.Vector());
    app.ParseCommandLine();
}

TEST(SpiAppSettingsTest, StoredValuesAreReadOnceAndOutOfRangeKeepsTheDefault)
{
    WriteSettings("ipaddress=10.1.1.1\ndevice=AT25256\nlocale=de\nSPILevel=70000\nSPIBaudrate=400000\n"
                  "SPIVoltage=1\nSPIClockMode=3\nSPIEraseType=2\nSPIDeviceTimeout=1234\nFormatBytesPerLine=32\n");
    CSpiApp app(false);
    Arguments arguments{"ferrowrite"};
    InitToolkitAndOptions(app, arguments);
    app.ReadSettings();
    EXPECT_EQ(app.GetIpAddress(), "10.1.1.1");
    EXPECT_EQ(app.GetDeviceName(), "AT25256");
    EXPECT_EQ(app.GetLocale(), "de");
    EXPECT_EQ(app.GetSignalLevel(), 0) << "70000 does not fit a short";
    EXPECT_EQ(app.GetBaudrate(), 400000);
    EXPECT_EQ(app.GetVoltage(), 1);
    EXPECT_EQ(app.GetClockMode(), 3);
    EXPECT_EQ(app.GetEraseType(), 2);
    EXPECT_EQ(app.GetDeviceTimeout(), 1234);
    EXPECT_EQ(app.GetBytesPerLine(), 32);
    EXPECT_EQ(app.GetPort(), 5002);

    app.reg().writeIntEntry("SETTINGS", "SPIBaudrate", 9600);
    app.ReadSettings();
    EXPECT_EQ(app.GetBaudrate(), 400000);
}

// A stored baud rate of -1 once reached the gateway as 4294967295: what lies outside a
// setting's values is no value, in the window as in batch mode.
class SpiAppStoredRangeTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(SpiAppStoredRangeTest, StoredValuesOutsideTheirRangeGiveTheDefaults)
{
    const bool batch = GetParam();
    WriteSettings("SPILevel=4\nSPIBaudrate=-1\nSPIVoltage=2\nSPIClockMode=-1\nSPIEraseType=4\n"
                  "SPIDeviceTimeout=0\nFormatBytesPerLine=7\n");
    CSpiApp app(batch);
    Arguments arguments{"ferrowrite", "write"};
    InitToolkitAndOptions(app, arguments);
    app.ReadSettings();
    EXPECT_EQ(app.GetSignalLevel(), 0);
    EXPECT_EQ(app.GetBaudrate(), 100000);
    EXPECT_EQ(app.GetVoltage(), 0);
    EXPECT_EQ(app.GetClockMode(), 0);
    EXPECT_EQ(app.GetEraseType(), 0);
    EXPECT_EQ(app.GetDeviceTimeout(), 300000);
    EXPECT_EQ(app.GetBytesPerLine(), 16);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpiAppStoredRangeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Batch" : "Window"; });

TEST(SpiAppSettingsTest, BatchOptionsOverrideTheSettings)
{
    WriteSettings("ipaddress=10.2.2.2\ndevice=AT25256\nSPIBaudrate=400000\nSPIClockMode=2\nSPIDeviceTimeout=5\n");
    CSpiApp app(true);
    Arguments arguments{"ferrowrite", "write", "-file",          "/tmp/my images/first image.hex",
                        "-level",     "70000", "-volt",          "1",
                        "-nowindow",  "-?",    "-devicetimeout", "4294967295",
                        "-filetype",  "3"};
    InitToolkitAndOptions(app, arguments);
    EXPECT_EQ(app.GetCommand(), BATCH_WRITE);
    EXPECT_EQ(app.GetIpAddress(), "10.2.2.2") << "from the settings";
    EXPECT_EQ(app.GetDeviceName(), "AT25256") << "from the settings";
    EXPECT_EQ(app.GetBatchFile(), "/tmp/my images/first image.hex");
    EXPECT_EQ(app.GetBaudrate(), 100000) << "the fixed default, not the setting";
    EXPECT_EQ(app.GetClockMode(), 0);
    EXPECT_EQ(app.GetSignalLevel(), 0) << "70000 does not fit a short";
    EXPECT_EQ(app.GetVoltage(), 1);
    EXPECT_EQ(app.GetDeviceTimeout(), 300000) << "too large for the member";
    EXPECT_EQ(app.GetFileType(), 3);
    EXPECT_TRUE(app.IsNoWindow());
    EXPECT_FALSE(app.IsNoCrcError());

    // A later read of the settings keeps the command-line values.
    app.ReadSettings();
    EXPECT_EQ(app.GetBaudrate(), 100000);
}

TEST(SpiAppSettingsTest, BatchValuesOutsideTheirDomainTakeTheDefault)
{
    UseTemporaryHome();
    CSpiApp app(true);
    Arguments arguments{"ferrowrite", "write", "-baudrate",      "-5", "-filetype", "9",
                        "-volt",      "x",     "-devicetimeout", "0"};
    InitToolkitAndOptions(app, arguments);
    EXPECT_EQ(app.GetBaudrate(), 100000);
    EXPECT_EQ(app.GetFileType(), 9) << "every file type has its rule in the load and the save";
    EXPECT_EQ(app.GetVoltage(), 0);
    EXPECT_EQ(app.GetDeviceTimeout(), 300000) << "0 would fail every step at once";
}

// A stored time-out of 0 or less, or one set so, takes the default as well.
TEST(SpiAppSettingsTest, DeviceTimeoutOfZeroOrLessTakesTheDefault)
{
    WriteSettings("SPIDeviceTimeout=-7\n");
    CSpiApp app(false);
    Arguments arguments{"ferrowrite"};
    InitToolkitAndOptions(app, arguments);
    app.ReadSettings();
    EXPECT_EQ(app.GetDeviceTimeout(), 300000);
    app.SetDeviceTimeout(0);
    EXPECT_EQ(app.GetDeviceTimeout(), 300000);
    EXPECT_EQ(app.reg().readIntEntry("SETTINGS", "SPIDeviceTimeout", 1), 300000);
    app.SetDeviceTimeout(2500);
    EXPECT_EQ(app.GetDeviceTimeout(), 2500);
}

TEST(SpiAppSettingsTest, BatchOptionDefaults)
{
    UseTemporaryHome();
    CSpiApp app(true);
    Arguments arguments{"ferrowrite", "read", "-ipaddress", "192.0.2.7", "-eeprom", "M95040"};
    InitToolkitAndOptions(app, arguments);
    EXPECT_EQ(app.GetCommand(), BATCH_READ);
    EXPECT_EQ(app.GetIpAddress(), "192.0.2.7");
    EXPECT_EQ(app.GetDeviceName(), "M95040");
    EXPECT_EQ(app.GetBatchFile(), "missing");
    EXPECT_EQ(app.GetFileType(), 1);
    EXPECT_EQ(app.GetEraseType(), 0);
    EXPECT_EQ(app.GetDeviceTimeout(), 300000);
    EXPECT_FALSE(app.IsNoWindow());
}

// Settings that a batch job stores through the setters reach the registry file
// when the toolkit leaves.
TEST(SpiAppSettingsTest, StoredBatchValuesAreInTheRegistryFileAfterExit)
{
    UseTemporaryHome();
    CSpiApp app(true);
    Arguments arguments{"ferrowrite", "write", "-ipaddress", "10.9.8.7", "-baudrate", "250000", "-clock", "3"};
    InitToolkitAndOptions(app, arguments);
    app.SetIpAddress(app.GetIpAddress().c_str());
    app.SetBaudrate(app.GetBaudrate());
    app.SetClockMode(app.GetClockMode());
    app.exit(0);
    const std::string stored = ReadRegistryFile();
    EXPECT_NE(stored.find("ipaddress=10.9.8.7"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SPIBaudrate=250000"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SPIClockMode=3"), std::string::npos) << stored;
}

// Texts stored through the setters read back as written, whatever they hold; a text the
// registry file could not keep, and an address no host can have, are not stored, and the
// file stays readable.
TEST(SpiAppSettingsTest, StoredTextsReadBackAsWritten)
{
    UseTemporaryHome();
    const std::vector<std::string> names = {
        "M25P80\n[SETTINGS]\nipaddress=10.6.6.6", "  leading and trailing blanks  ", "a=b ; c # d",
        "quote\" apostrophe' backslash\\",        "\xC3\x84 \x01\x1F\xFF",           std::string(1900, 'n')};
    for (const std::string& name : names)
    {
        CSpiApp app(false);
        Arguments arguments{"ferrowrite"};
        InitToolkitAndOptions(app, arguments);
        app.SetIpAddress("gateway.example");
        app.SetDeviceName(name.c_str());
        for (const std::string& address : {std::string(3000, 'a'), std::string("10.0.0.1 10.0.0.2")})
        {
            app.SetIpAddress(address.c_str());
            EXPECT_EQ(address, app.GetIpAddress()) << "used for the run, though not stored";
        }
        // Too long for a line of the file, and a byte that would end the value read back.
        app.SetDeviceName(std::string(3000, 'x').c_str());
        app.SetDeviceName("M25P80\x7F");
        app.exit(0);
        FX::FXSettings stored;
        ASSERT_TRUE(stored.parseFile(RegistryFile().c_str(), true));
        EXPECT_EQ(name, stored.readStringEntry("SETTINGS", "device", "")) << name;
        EXPECT_STREQ("gateway.example", stored.readStringEntry("SETTINGS", "ipaddress", ""));
        EXPECT_EQ(1, stored.no()) << "one section, nothing cut into a broken key";
    }
}

// A probe that takes the toolkit's options and the command line but skips the
// main step.
class OptionsOnlyApp : public CSpiApp
{
public:
    using CSpiApp::CSpiApp;

protected:
    int Run() override { return 0; }
};

TEST(SpiAppSettingsTest, ToolkitOptionsAreRemovedBeforeTheOptionExchange)
{
    UseTemporaryHome();
    OptionsOnlyApp app(true);
    Arguments arguments{"ferrowrite", "read", "-tracelevel", "3", "-eeprom", "X"};
    app.Init(arguments.Count(), arguments.Vector());
    EXPECT_EQ(app.GetOptions().GetArguments(), (std::vector<std::string>{"ferrowrite", "read", "-eeprom", "X"}));
    EXPECT_EQ(app.GetDeviceName(), "X");
    EXPECT_EQ(app.GetCommand(), BATCH_READ);
}

// The job word in any case selects the batch mode; the argument stays as it was given, so
// that ps shows it and a file name keeps its case.
TEST(SpiAppModeTest, FirstArgumentSelectsBatchMode)
{
    const struct
    {
        const char* word;
        bool batch;
    } cases[] = {
        {"READ", true},     {"Set", true},      {"write", true}, {"cLeAr", true},         {"Types", true},
        {"readall", false}, {"-eeprom", false}, {"ÄSet", false}, {"Fw/Board.hex", false},
    };
    for (const auto& c : cases)
    {
        std::string word = c.word;
        EXPECT_EQ(CSpiApp::SelectBatchMode(word.data()), c.batch) << c.word;
        EXPECT_EQ(word, c.word) << "unchanged";
    }
}

TEST(SpiAppCatalogueTest, AnEmptyCatalogueIsFilledWithTheBuiltInTypes)
{
    UseTemporaryHome();
    CSpiApp app(false);
    app.GetEEPromTypes().GetTypes().clear();
    CEEPromTypes& types = app.GetEEPromTypes();
    EXPECT_EQ(types.GetTypes().size(), 33u);
    EXPECT_NE(types.Find("M25P80"), nullptr);
}

} // namespace
