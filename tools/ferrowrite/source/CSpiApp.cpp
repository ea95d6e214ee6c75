#include "CSpiApp.h"

#include <libintl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "BatchExitStatus.h"
#include "CGettextDomain.h"
#include "CHexProgrammer.h"
#include "CHexfile.h"
#include "CMainBatchWindow.h"
#include "CMainFrame.h"
#include "CNexbridClientSPI.h"
#include "COrvCommandLineExchangeContext.h"
#include "FXGetTextTranslator.h"
#include "FXRegistryLine.h"
#include "FerrowriteIcons.h"
#include "HexFormats.h"
#include "OrvStrings.h"
#include "FXMessageBoxEx.h"
#include "OrvSockets.h"

namespace
{

constexpr const char* kAppName = "Ferrowrite";
constexpr const char* kSection = "SETTINGS";
constexpr const char* kContact = "www.orvanta.de";
constexpr const char* kFactoryAddress = "192.168.0.100";
constexpr int kDefaultBaudrate = 100000;
constexpr short kDefaultFileType = CHexfile::formatIntel;

// Settings are read once per process, whatever object asks.
bool s_bSettingsRead = false;

// In the order of AppIcon.
const unsigned char* const kIconData[] = {
    g_gifOpen,        g_gifReadData, g_gifQuit,       g_gifClearData, g_gifWriteData, g_gifVerifyData,
    g_gifSaveAs,      g_gifAbout,    g_gifDeviceList, g_gifHelp,      g_gifInfo,      g_gifDigitalIO,
    g_gifSmallWindow, g_gifWindow,   g_gifEditByte,   g_gifOptimize,
};
static_assert(std::size(kIconData) == static_cast<size_t>(AppIcon::Count));

struct CommandWord
{
    const char* word;
    int command;
};

// In the order the option exchange compares them.
constexpr CommandWord kCommandWords[] = {
    {"write", BATCH_WRITE}, {"read", BATCH_READ}, {"set", BATCH_SET}, {"clear", BATCH_CLEAR}};

COrvCommandLineExchangeContext* ReadPass(COrvExchangeContext& context)
{
    auto* commandLine = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    return commandLine != nullptr && commandLine->IsReading() ? commandLine : nullptr;
}

// The values an integer setting may hold; anything else read for it is no value and
// gives its default.
struct SettingRange
{
    const char* key;
    long long minimum;
    long long maximum;
    int fallback;

    int Checked(long long value) const
    {
        return value >= minimum && value <= maximum ? static_cast<int>(value) : fallback;
    }
};

constexpr SettingRange kLevelRange{"SPILevel", 0, 3, 0};
// A baud rate of 0 or less would reach the gateway as a huge unsigned clock.
constexpr SettingRange kBaudrateRange{"SPIBaudrate", 1, INT_MAX, kDefaultBaudrate};
constexpr SettingRange kVoltageRange{"SPIVoltage", 0, 1, 0};
// 4: the memory type offers no SPI mode.
constexpr SettingRange kClockModeRange{"SPIClockMode", 0, 4, 0};
constexpr SettingRange kEraseTypeRange{"SPIEraseType", 0, 3, 0};
// A device time-out of 0 or less would fail every job at once with "Step timeout.".
constexpr SettingRange kDeviceTimeoutRange{"SPIDeviceTimeout", 1, INT_MAX, CHexProgrammer::DefaultStepTimeoutMs};
constexpr int kDefaultBytesPerLine = 16;

// The stored value, current when none is stored, the range's default when it lies outside.
int ReadSetting(FX::FXRegistry& registry, const SettingRange& range, int current)
{
    return range.Checked(registry.readIntEntry(kSection, range.key, current));
}

} // namespace

FXDEFMAP(CSpiApp)
CSpiAppMap[] = {
    FXMAPFUNC(FX::SEL_COMMAND, FX::FXApp::ID_QUIT, CSpiApp::OnCmdQuit),
};

FXIMPLEMENT_ABSTRACT(CSpiApp, FX::FXApp, CSpiAppMap, ARRAYNUMBER(CSpiAppMap))

CSpiApp::CSpiApp(bool batch, const char* catalogueFile)
    : CToolkitApplication(kAppName, nullptr), m_oHelp("Ferrowrite.chm"), m_oCatalogue(catalogueFile),
      m_bBatchMode(batch)
{
    SetName(kAppName);
    COrvComponentVersion& version = GetComponentVersion();
    version.SetTitle(kAppName);
    version.SetVersion(1, 1, 21);
    version.SetCompany("Orvanta GmbH");
    version.SetContact(kContact);
    version.SetCopyright("Copyright (C) 2009-2026");
    CreateIcons();
    m_sIpAddress = kFactoryAddress;
    m_sDeviceName = "M25P80";
}

CSpiApp::~CSpiApp()
{
    for (auto& icon : m_aIcons)
        icon.reset();
    m_oCatalogue.EndUnasked();
}

long CSpiApp::OnCmdQuit(FX::FXObject* sender, FX::FXSelector selector, void* data)
{
    // Saved here, not at the end: the user sees the box over the window and can
    // make the file writable and quit again.
    if (!m_bBatchMode && m_pMainWindow != nullptr && !m_oCatalogue.MayEnd(m_pMainWindow))
        return 1;
    return FX::FXApp::onCmdQuit(sender, selector, data);
}

void CSpiApp::Terminate()
{
    m_oCatalogue.EndUnasked();
    m_bTerminated = true;
    exit(0);
}

CSpiApp& CSpiApp::Of(const FX::FXWindow* window)
{
    auto* app = window ? dynamic_cast<CSpiApp*>(window->getApp()) : nullptr;
    if (!app)
        throw std::logic_error("a Ferrowrite window needs the Ferrowrite application");
    return *app;
}

bool CSpiApp::SelectBatchMode(char* word)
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

void CSpiApp::CreateIcons()
{
    for (size_t i = 0; i < m_aIcons.size(); ++i)
        m_aIcons[i] = std::make_unique<FX::FXGIFIcon>(this, kIconData[i]);
}

int CSpiApp::Init(int argc, char** argv)
{
    init(argc, argv, true);
    return Execute(argc, argv);
}

void CSpiApp::ReadSettings()
{
    if (s_bSettingsRead)
        return;
    FX::FXRegistry& registry = reg();
    m_sIpAddress = registry.readStringEntry(kSection, "ipaddress", m_sIpAddress.c_str());
    m_sDeviceName = registry.readStringEntry(kSection, "device", m_sDeviceName.c_str());
    m_sLocale = registry.readStringEntry(kSection, "locale", m_sLocale.c_str());
    m_nSignalLevel = static_cast<short>(ReadSetting(registry, kLevelRange, m_nSignalLevel));
    m_iBaudrate = ReadSetting(registry, kBaudrateRange, m_iBaudrate);
    m_nVoltage = static_cast<short>(ReadSetting(registry, kVoltageRange, m_nVoltage));
    m_nClockMode = static_cast<short>(ReadSetting(registry, kClockModeRange, m_nClockMode));
    m_nEraseType = static_cast<short>(ReadSetting(registry, kEraseTypeRange, m_nEraseType));
    m_iDeviceTimeout = ReadSetting(registry, kDeviceTimeoutRange, CHexProgrammer::DefaultStepTimeoutMs);
    // The hex view offers these three widths only.
    const int bytesPerLine = registry.readIntEntry(kSection, "FormatBytesPerLine", m_iBytesPerLine);
    m_iBytesPerLine =
        bytesPerLine == 8 || bytesPerLine == 16 || bytesPerLine == 32 ? bytesPerLine : kDefaultBytesPerLine;
    s_bSettingsRead = true;
}

void CSpiApp::Exchange(COrvExchangeContext& context)
{
    if (!m_bBatchMode)
        return;
    COrvCommandLineExchangeContext* readPass = ReadPass(context);
    if (readPass)
        ReadSettings();

    std::string program;
    std::string command;
    std::string ipAddress;
    std::string deviceName;
    std::string batchFile;
    int baudrate = 0;
    short level = 0;
    short voltage = 0;
    short clockMode = 0;
    short eraseType = 0;
    unsigned deviceTimeout = 0;
    short fileType = 0;
    bool noWindow = false;
    bool noCrcError = false;
    // "?" is accepted and has no effect.
    bool helpRequest = false;
    GetCommandLineArgument(context, program, kAppName);
    GetCommandLineArgument(context, command, "write");
    GetCommandLineOption(context, "ipaddress", true, ipAddress, m_sIpAddress);
    GetCommandLineOption(context, "eeprom", true, deviceName, m_sDeviceName);
    GetCommandLineOption(context, "file", true, batchFile, "missing");
    GetCommandLineOption(context, "baudrate", true, baudrate, kDefaultBaudrate);
    GetCommandLineOption(context, "level", true, level, 0);
    GetCommandLineOption(context, "volt", true, voltage, 0);
    GetCommandLineOption(context, "clock", true, clockMode, 0);
    GetCommandLineOption(context, "erasetype", true, eraseType, 0);
    GetCommandLineOption(context, "devicetimeout", true, deviceTimeout,
                         static_cast<unsigned>(CHexProgrammer::DefaultStepTimeoutMs));
    GetCommandLineOption(context, "filetype", true, fileType, kDefaultFileType);
    GetCommandLineOption(context, "nowindow", false, noWindow, false);
    GetCommandLineOption(context, "nocrcerror", false, noCrcError, false);
    GetCommandLineOption(context, "?", false, helpRequest, false);
    if (!readPass)
        return;

    // The job goes on without them, but a mistyped option must not pass unseen.
    for (const std::string& argument : readPass->GetRemainingArguments())
        if (argument.size() > 1 && argument[0] == '-')
            ReportWarning(SubstituteText(gettext("Unknown or repeated option ignored: %s"), {argument}));

    // Such an address reaches no gateway and is never stored; the job fails at its connect.
    if (!OrvSockets::IsPossibleHostAddress(ipAddress))
        ReportError(InvalidAddressText());
    m_sIpAddress = ipAddress;
    m_sDeviceName = deviceName;
    m_sBatchFile = batchFile;
    // A value outside its domain is no value: a negative baud rate would reach the
    // gateway as a huge unsigned clock, an unknown file type the wrong reader.
    m_iBaudrate = kBaudrateRange.Checked(baudrate);
    m_nSignalLevel = level;
    m_nVoltage = voltage;
    m_nClockMode = clockMode;
    m_nEraseType = eraseType;
    m_iDeviceTimeout = kDeviceTimeoutRange.Checked(deviceTimeout);
    // Every file type is taken: the load and the save read it by the format table, whose
    // rule covers the codes that are no format (FormatToRead, FormatToWrite).
    m_iFileType = fileType;
    m_bNoWindow = noWindow;
    m_bNoCrcError = noCrcError;
    for (const CommandWord& word : kCommandWords)
        if (command == word.word)
        {
            m_iCommand = word.command;
            break;
        }
}

void CSpiApp::InstallTranslator()
{
    FX::FXTranslator* previous = getTranslator();
    setTranslator(new FXGetTextTranslator(this));
    delete previous;
}

int CSpiApp::Run()
{
    ReadSettings();
    if (!m_sLocale.empty())
        CGettextDomain::Process().SetLanguage(m_sLocale.c_str());
    InstallTranslator();
    m_oHelp.SetFileName(gettext("Ferrowrite.chm"));
    // The interactive mode shows them in a box once its window is up.
    if (m_bBatchMode)
        m_oCatalogue.ReportProblems(nullptr);

    if (!m_bBatchMode)
    {
        // The toolkit quits when its last main window is closed.
        m_pMainWindow = new CMainFrame(this);
    }
    else if (m_iCommand == BATCH_SET)
    {
        m_iExitCode = RunSetCommand();
        return m_iExitCode;
    }
    else
    {
        m_pMainWindow = new CMainBatchWindow(this);
    }

    m_iExitCode = 0;
    create();
    if (!m_bBatchMode)
        m_oCatalogue.ReportProblems(m_pMainWindow);
    // A signal while the warning was up ended its loop; a new one would run on.
    if (m_iExitCode == 0 && !m_bTerminated)
        m_iExitCode = run();
    return m_iExitCode;
}

int CSpiApp::RunSetCommand()
{
    int result = 0;
    {
        CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
        result = client.ConnectAndSetGlobals(m_sIpAddress.c_str(), 0, static_cast<uint32_t>(m_iBaudrate),
                                             static_cast<uint8_t>(m_nSignalLevel), static_cast<uint8_t>(m_nVoltage),
                                             static_cast<uint8_t>(m_nClockMode));
        client.CloseWithin((result & 0xFF0000) == NexbridResult::Timeout ? CMemoryPart::CloseAfterTimeoutMs
                                                                         : client.GetTimeout());
    }
    ReportBatchResult(static_cast<unsigned>(result), CHexProgrammer::ErrorText(result));
    return result;
}

void CSpiApp::WriteTextSetting(const char* key, std::string& member, const char* value, bool storable)
{
    member = value != nullptr ? value : "";
    if (storable && FitsRegistryLine(key, member.c_str()))
        reg().writeStringEntry(kSection, key, member.c_str());
}

void CSpiApp::WriteIntSetting(const char* key, int value)
{
    reg().writeIntEntry(kSection, key, value);
}

void CSpiApp::SetIpAddress(const char* address)
{
    WriteTextSetting("ipaddress", m_sIpAddress, address,
                     OrvSockets::IsPossibleHostAddress(address != nullptr ? address : ""));
}
void CSpiApp::SetDeviceName(const char* name)
{
    WriteTextSetting("device", m_sDeviceName, name);
}
void CSpiApp::SetLocale(const char* code)
{
    WriteTextSetting("locale", m_sLocale, code);
}

void CSpiApp::SetSignalLevel(short level)
{
    m_nSignalLevel = level;
    WriteIntSetting("SPILevel", level);
}

void CSpiApp::SetVoltage(short voltage)
{
    m_nVoltage = voltage;
    WriteIntSetting("SPIVoltage", voltage);
}

void CSpiApp::SetClockMode(short mode)
{
    m_nClockMode = mode;
    WriteIntSetting("SPIClockMode", mode);
}

void CSpiApp::SetEraseType(short type)
{
    m_nEraseType = type;
    WriteIntSetting("SPIEraseType", type);
}

void CSpiApp::SetBaudrate(int baudrate)
{
    m_iBaudrate = baudrate;
    WriteIntSetting("SPIBaudrate", baudrate);
}

void CSpiApp::SetDeviceTimeout(int timeoutMs)
{
    m_iDeviceTimeout = kDeviceTimeoutRange.Checked(timeoutMs);
    WriteIntSetting("SPIDeviceTimeout", m_iDeviceTimeout);
}

std::string CSpiApp::InvalidAddressText()
{
    return gettext("The gateway address must be a host name or address of at most 255 characters, without blanks "
                   "or control characters.");
}

bool CSpiApp::IsOptionGiven(const char* name)
{
    const std::vector<std::string>& arguments = GetOptions().GetArguments();
    return m_bBatchMode && std::find(arguments.begin(), arguments.end(), std::string("-") + name) != arguments.end();
}

void CSpiApp::SetBytesPerLine(int bytes)
{
    m_iBytesPerLine = bytes;
    WriteIntSetting("FormatBytesPerLine", bytes);
}

bool CSpiApp::ShowHelp()
{
    const bool shown = m_oHelp.Show();
    if (!shown)
        FXMessageBoxEx::error(this, FX::MBOX_OK, gettext("Application error"), gettext("Help not available."));
    return shown;
}

std::string CSpiApp::GetAboutText()
{
    const COrvComponentVersion& application = GetComponentVersion();
    const COrvComponentVersion nexbrid("Nexbrid API", "1.10", "Orvanta GmbH", "Orvanta Nexbrid API", kContact,
                                       "Copyright (C) 2009-2026");
    const COrvComponentVersion toolkit("FOX Toolkit", FX::fxversion[0], FX::fxversion[1], FX::fxversion[2],
                                       "Jeroen van der Zijp", nullptr, "jeroen@fox-toolkit.org",
                                       "Copyright (C) 1997-2006, GNU Lesser General Public License,");
    auto record = [](const COrvComponentVersion& version)
    { return version.GetTitleLine() + "\n" + version.GetCopyrightLine(); };
    return "\n" + record(application) + "\n\n" + application.GetTitle() + " uses following components: \n\n" +
           record(GetLibraryComponentVersion()) + "\n\n" + record(nexbrid) + "\n\n" + record(toolkit);
}

void CSpiApp::ShowAbout()
{
    using namespace FX;
    FXGIFIcon picture(this, g_gifAboutPicture, FXRGB(192, 192, 192), IMAGE_OPAQUE);
    std::unique_ptr<FXDialogBox> dialog =
        m_pMainWindow != nullptr
            ? std::make_unique<FXDialogBox>(m_pMainWindow, gettext("About Ferrowrite"), DECOR_TITLE | DECOR_BORDER)
            : std::make_unique<FXDialogBox>(this, gettext("About Ferrowrite"), DECOR_TITLE | DECOR_BORDER);
    auto* content = new FXHorizontalFrame(dialog.get(), LAYOUT_FILL_X | LAYOUT_FILL_Y);
    auto* pictureFrame = new FXVerticalFrame(content, FRAME_GROOVE | LAYOUT_CENTER_Y);
    new FXLabel(pictureFrame, FXString::null, &picture);
    auto* textFrame = new FXVerticalFrame(content, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 10, 10, 10, 10);
    new FXLabel(textFrame, "F . e . r . r . o . w . r . i . t . e", nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(textFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    new FXLabel(textFrame, GetAboutText().c_str(), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X | LAYOUT_FILL_Y);
    auto* ok = new FXButton(textFrame, gettext("&OK"), nullptr, dialog.get(), FXDialogBox::ID_ACCEPT,
                            BUTTON_DEFAULT | BUTTON_INITIAL | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0, 32,
                            32, 2, 2);
    ok->setFocus();
    dialog->execute(PLACEMENT_OWNER);
}
