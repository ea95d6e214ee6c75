#pragma once

#include <array>
#include <memory>
#include <string>

#include "CAppSettings.h"
#include "CBatchJob.h"
#include "CBatchOptions.h"
#include "CEEPromCatalogue.h"
#include "CHexProgrammer.h"
#include "CHtmlHelp.h"
#include "CNexbridClient.h"
#include "CStartRequest.h"
#include "CToolkitApplication.h"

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
    // The exit status of the main window where no display can be opened.
    static constexpr int kNoDisplay = 152;

    // catalogueFile: the memory catalogue's option file, in the program
    // directory unless the path is absolute.
    explicit CSpiApp(bool batch, const char* catalogueFile = "Ferrowrite.ini");
    ~CSpiApp() override;

    // Whether word names a batch command, in any case.
    static bool SelectBatchMode(const char* word) { return CBatchOptions::SelectBatchMode(word); }

    // Initialises the toolkit without the display (it takes its own options out of argv
    // and reads the settings) and runs the application's sequence over the rest; Run opens
    // the display only where WantsWindow.
    int Init(int argc, char** argv);
    // Whether this run shows a window: the main window, and a job without -nowindow. Every
    // other run (set, types, a job with -nowindow, the usage text, the version) never
    // connects to the display.
    bool WantsWindow() const;

    void Exchange(COrvExchangeContext& context) override;
    // The application a window belongs to: every Ferrowrite window reaches the
    // settings, the catalogue and the icons through it. A window built in any other
    // application is a fault of the caller: std::logic_error, before it is shown.
    static CSpiApp& Of(const FX::FXWindow* window);

    // Reads the stored settings, once per application object.
    void ReadSettings() { m_oSettings.Read(); }
    CAppSettings& GetSettings() { return m_oSettings; }

    // Fills an empty catalogue with the built-in types first.
    CEEPromTypes& GetEEPromTypes() { return m_oCatalogue.GetTypes(); }
    void SetCatalogueModified() { m_oCatalogue.SetModified(); }
    // The application saves a modified catalogue when it ends; a window calls this
    // where the user should learn at once that the edits are not kept
    // (CEEPromCatalogue::Save).
    bool SaveCatalogue(FX::FXWindow* owner) { return m_oCatalogue.Save(owner); }
    // Quit (menu, Ctl-Q, closing the main window) first asks about each image that is in
    // no file, then saves a modified catalogue; when that fails the user chooses between
    // ending without it and going on.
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

    std::string& GetIpAddress() { return m_oSettings.Text(Setting::IpAddress); }
    int GetPort() const { return m_iPort; }
    std::string& GetDeviceName() { return m_oSettings.Text(Setting::DeviceName); }
    short GetSignalLevel() const { return Short(Setting::SignalLevel); }
    int GetBaudrate() const { return Int(Setting::Baudrate); }
    short GetVoltage() const { return Short(Setting::Voltage); }
    short GetClockMode() const { return Short(Setting::ClockMode); }
    short GetEraseType() const { return Short(Setting::EraseType); }
    int GetDeviceTimeout() const { return Int(Setting::DeviceTimeout); }
    std::string& GetLocale() { return m_oSettings.Text(Setting::Locale); }
    // One of the widths the hex view offers, whatever was set.
    int GetBytesPerLine() const
    {
        return static_cast<int>(
            CAppSettings::Checked(Setting::BytesPerLine, m_oSettings.Number(Setting::BytesPerLine)));
    }
    FX::FXString GetLastDirectory() const { return m_sLastDirectory; }
    bool IsBatchMode() const { return m_bBatchMode; }
    int GetCommand() const { return m_oBatch.GetCommand(); }
    std::string& GetBatchFile() { return m_oBatch.GetBatchFile(); }
    int GetFileType() const { return m_oBatch.GetFileType(); }
    bool IsNoWindow() const { return m_oBatch.IsNoWindow(); }
    bool IsNoCrcError() const { return m_oBatch.IsNoCrcError(); }
    // The operation of the batch job word.
    ProgrammerMode GetJobMode() const;
    // The batch job as the settings and the command line give it.
    BatchJobRequest GetBatchJobRequest();
    // Whether the command line names the batch option ("-" and name).
    bool IsOptionGiven(const char* name);
    // Why an address that fails OrvSockets::IsPossibleHostAddress is refused.
    static std::string InvalidAddressText() { return CAppSettings::InvalidAddressText(); }

    // Those with a registry key write it at once; a text that would not read back
    // as written (see FitsRegistryLine), and an address that no host can have,
    // change the member only.
    void SetIpAddress(const char* address) { m_oSettings.SetText(Setting::IpAddress, address); }
    void SetDeviceName(const char* name) { m_oSettings.SetText(Setting::DeviceName, name); }
    void SetLocale(const char* code) { m_oSettings.SetText(Setting::Locale, code); }
    void SetSignalLevel(short level) { m_oSettings.SetNumber(Setting::SignalLevel, level); }
    void SetVoltage(short voltage) { m_oSettings.SetNumber(Setting::Voltage, voltage); }
    void SetClockMode(short mode) { m_oSettings.SetNumber(Setting::ClockMode, mode); }
    void SetEraseType(short type) { m_oSettings.SetNumber(Setting::EraseType, type); }
    void SetBaudrate(int baudrate) { m_oSettings.SetNumber(Setting::Baudrate, baudrate); }
    // 0 or less would fail every step at once: such a time-out takes the default.
    void SetDeviceTimeout(int timeoutMs) { m_oSettings.SetNumber(Setting::DeviceTimeout, timeoutMs); }
    void SetBytesPerLine(int bytes) { m_oSettings.SetNumber(Setting::BytesPerLine, bytes); }
    void SetPort(int port) { m_iPort = port; }
    void SetLastDirectory(const FX::FXString& directory) { m_sLastDirectory = directory; }
    void SetFileType(int type) { m_oBatch.SetFileType(type); }
    // The values of an operation become the settings (those with a key are written at once).
    void StoreJob(const ProgrammerJob& job);

protected:
    int Run() override;
    // A job with its window runs on to its end without it; the main window ends as a signal
    // ends it, after cancelling a running operation.
    int OnDisplayLost() override;

private:
    void CreateIcons();
    void InstallTranslator();
    // Opens the files of the command line in the main window, each as File, Open does.
    void OpenStartFiles();
    // Sends the SPI parameters to the gateway; returns the first failing result, or the
    // engine's cancelled when a signal came before they were sent.
    int RunSetCommand();
    int Int(Setting setting) const { return static_cast<int>(m_oSettings.Number(setting)); }
    short Short(Setting setting) const { return static_cast<short>(m_oSettings.Number(setting)); }

    std::array<std::unique_ptr<FX::FXGIFIcon>, static_cast<size_t>(AppIcon::Count)> m_aIcons;
    FX::FXMainWindow* m_pMainWindow = nullptr;
    CHtmlHelp m_oHelp;
    CAppSettings m_oSettings{reg()};
    // Only while the program runs: the SPI gateway's own port.
    int m_iPort = CNexbridClient::DefaultPort(NexbridSPI);
    CEEPromCatalogue m_oCatalogue;
    // Set by Terminate: the event loop is not entered after it.
    bool m_bTerminated = false;
    // Set once the event loop has ended: the result stands, whatever becomes of the display.
    bool m_bEventLoopEnded = false;
    FX::FXString m_sLastDirectory;
    const bool m_bBatchMode;
    CBatchOptions m_oBatch;
    CStartRequest m_oStart;
};
