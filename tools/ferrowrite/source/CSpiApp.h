#pragma once

#include <array>
#include <memory>
#include <string>

#include "CEEPromCatalogue.h"
#include "CHexProgrammer.h"
#include "CHtmlHelp.h"
#include "CToolkitApplication.h"

// Job of a batch run, chosen by the first command-line argument.
enum BatchCommand
{
    BATCH_READ = 1,
    BATCH_WRITE = 2,
    BATCH_SET = 3,
    BATCH_CLEAR = 4,
};

// The icons of the menus and tool bars, in the order the application creates them.
enum class AppIcon
{
    Open,
    ReadData,
    Quit,
    ClearData,
    WriteData,
    VerifyData,
    SaveAs,
    About,
    DeviceList,
    Help,
    Info,
    DigitalIO,
    SmallWindow,
    Window,
    EditByte,
    Optimize,
    Count
};

// The root object: owns the settings, the memory catalogue, the help, the
// icons and the version record, and decides per mode which top-level window
// exists and what the process exit code is.
class CSpiApp : public CToolkitApplication
{
    FXDECLARE_ABSTRACT(CSpiApp)

public:
    // catalogueFile: the memory catalogue's option file, in the program
    // directory unless the path is absolute.
    explicit CSpiApp(bool batch, const char* catalogueFile = "Ferrowrite.ini");
    ~CSpiApp() override;

    // Lower-cases the letters A-Z of word in place; true when it then names a
    // batch command.
    static bool SelectBatchMode(char* word);

    // Initialises the toolkit (which takes its own options out of argv) and
    // runs the application's sequence over the rest.
    int Init(int argc, char** argv);

    void Exchange(COrvExchangeContext& context) override;
    // The application a window belongs to: every Ferrowrite window reaches the
    // settings, the catalogue and the icons through it. A window built in any other
    // application is a fault of the caller: std::logic_error, before it is shown.
    static CSpiApp& Of(const FX::FXWindow* window);

    // Reads section "SETTINGS" of the registry, once per process.
    void ReadSettings();

    // Fills an empty catalogue with the built-in types first.
    CEEPromTypes& GetEEPromTypes() { return m_oCatalogue.GetTypes(); }
    void SetCatalogueModified() { m_oCatalogue.SetModified(); }
    // The application saves a modified catalogue when it ends; a window calls this
    // where the user should learn at once that the edits are not kept
    // (CEEPromCatalogue::Save).
    bool SaveCatalogue(FX::FXWindow* owner) { return m_oCatalogue.Save(owner); }
    // Quit (menu, Ctl-Q, closing the main window) first saves a modified catalogue;
    // when that fails the user chooses between ending without it and going on.
    long OnCmdQuit(FX::FXObject*, FX::FXSelector, void*);
    // A signal: ends the program without asking anything. A catalogue that cannot be
    // written unasked stays as it is, and standard error says so.
    void Terminate();

    FX::FXIcon* GetIcon(AppIcon icon) const { return m_aIcons[static_cast<size_t>(icon)].get(); }
    FX::FXIcon* GetWriteIcon() const { return GetIcon(AppIcon::WriteData); }
    FX::FXMainWindow* GetMainWindow() const { return m_pMainWindow; }
    CHtmlHelp& GetHelp() { return m_oHelp; }
    // Shows "Help not available." when the help cannot be opened.
    bool ShowHelp();
    void ShowAbout();
    // The text the About box shows.
    std::string GetAboutText();

    std::string& GetIpAddress() { return m_sIpAddress; }
    int GetPort() const { return m_iPort; }
    std::string& GetDeviceName() { return m_sDeviceName; }
    short GetSignalLevel() const { return m_nSignalLevel; }
    int GetBaudrate() const { return m_iBaudrate; }
    short GetVoltage() const { return m_nVoltage; }
    short GetClockMode() const { return m_nClockMode; }
    short GetEraseType() const { return m_nEraseType; }
    int GetDeviceTimeout() const { return m_iDeviceTimeout; }
    std::string& GetLocale() { return m_sLocale; }
    int GetBytesPerLine() const { return m_iBytesPerLine; }
    FX::FXString GetLastDirectory() const { return m_sLastDirectory; }
    bool IsBatchMode() const { return m_bBatchMode; }
    int GetCommand() const { return m_iCommand; }
    std::string& GetBatchFile() { return m_sBatchFile; }
    int GetFileType() const { return m_iFileType; }
    bool IsNoWindow() const { return m_bNoWindow; }
    bool IsNoCrcError() const { return m_bNoCrcError; }
    // Whether the command line names the batch option ("-" and name).
    bool IsOptionGiven(const char* name);
    // Why an address that fails OrvSockets::IsPossibleHostAddress is refused.
    static std::string InvalidAddressText();

    // Those with a registry key write it at once; a text that would not read back
    // as written (see FitsRegistryLine), and an address that no host can have,
    // change the member only.
    void SetIpAddress(const char* address);
    void SetDeviceName(const char* name);
    void SetLocale(const char* code);
    void SetSignalLevel(short level);
    void SetVoltage(short voltage);
    void SetClockMode(short mode);
    void SetEraseType(short type);
    void SetBaudrate(int baudrate);
    // 0 or less would fail every step at once: such a time-out takes the default.
    void SetDeviceTimeout(int timeoutMs);
    void SetBytesPerLine(int bytes);
    void SetPort(int port) { m_iPort = port; }
    void SetLastDirectory(const FX::FXString& directory) { m_sLastDirectory = directory; }
    void SetFileType(int type) { m_iFileType = type; }

protected:
    int Run() override;

private:
    void CreateIcons();
    void InstallTranslator();
    // Sends the SPI parameters to the gateway; returns the first failing result.
    int RunSetCommand();
    void WriteTextSetting(const char* key, std::string& member, const char* value, bool storable = true);
    void WriteIntSetting(const char* key, int value);

    std::array<std::unique_ptr<FX::FXGIFIcon>, static_cast<size_t>(AppIcon::Count)> m_aIcons;
    FX::FXMainWindow* m_pMainWindow = nullptr;
    CHtmlHelp m_oHelp;
    std::string m_sIpAddress;
    int m_iPort = 5002;
    CEEPromCatalogue m_oCatalogue;
    std::string m_sDeviceName;
    // Set by Terminate: the event loop is not entered after it.
    bool m_bTerminated = false;
    short m_nSignalLevel = 0;
    int m_iBaudrate = 100000;
    short m_nVoltage = 0;
    short m_nClockMode = 0;
    short m_nEraseType = 0;
    int m_iDeviceTimeout = CHexProgrammer::DefaultStepTimeoutMs;
    std::string m_sLocale;
    FX::FXString m_sLastDirectory;
    int m_iBytesPerLine = 16;
    bool m_bNoWindow = false;
    bool m_bNoCrcError = false;
    const bool m_bBatchMode;
    int m_iCommand = BATCH_WRITE;
    std::string m_sBatchFile = "missing";
    int m_iFileType = 1;
};
