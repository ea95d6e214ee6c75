#include "CSpiApp.h"

#include <libintl.h>

#include <algorithm>
#include <stdexcept>

#include "BatchExitStatus.h"
#include "CGettextDomain.h"
#include "CHexProgrammer.h"
#include "CMainBatchWindow.h"
#include "CMainFrame.h"
#include "CNexbridClientSPI.h"
#include "CTerminationSignals.h"
#include "COrvCommandLineExchangeContext.h"
#include "FXGetTextTranslator.h"
#include "FerrowriteIcons.h"
#include "OrvStrings.h"
#include "FXMessageBoxEx.h"
#include "OrvSockets.h"

namespace
{

constexpr const char* kAppName = "Ferrowrite";
constexpr const char* kContact = "www.orvanta.de";

// In the order of AppIcon.
const unsigned char* const kIconData[] = {
    g_gifOpen,        g_gifReadData, g_gifQuit,       g_gifClearData, g_gifWriteData, g_gifVerifyData,
    g_gifSaveAs,      g_gifAbout,    g_gifDeviceList, g_gifHelp,      g_gifInfo,      g_gifDigitalIO,
    g_gifSmallWindow, g_gifWindow,   g_gifEditByte,   g_gifOptimize,
};
static_assert(std::size(kIconData) == static_cast<size_t>(AppIcon::Count));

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
}

CSpiApp::~CSpiApp()
{
    for (auto& icon : m_aIcons)
        icon.reset();
    m_oCatalogue.EndUnasked();
}

long CSpiApp::OnCmdQuit(FX::FXObject* sender, FX::FXSelector selector, void* data)
{
    if (!m_bBatchMode && m_pMainWindow != nullptr)
    {
        // The images first: going on from one of them keeps the catalogue's changes too.
        // A signal in a question ends it as a Cancel, and the program then ends unasked.
        if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWindow); frame != nullptr && !frame->MayQuit())
            return 1;
        // Saved here, not at the end: the user sees the box over the window and can
        // make the file writable and quit again.
        if (!m_oCatalogue.MayEnd(m_pMainWindow))
            return 1;
    }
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

void CSpiApp::Exchange(COrvExchangeContext& context)
{
    if (!m_bBatchMode)
        return;
    // The options that fall back to the settings must see the stored values.
    auto* commandLine = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    if (commandLine != nullptr && commandLine->IsReading())
        ReadSettings();
    m_oBatch.Exchange(context, m_oSettings);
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
    if (!GetLocale().empty())
        CGettextDomain::Process().SetLanguage(GetLocale().c_str());
    InstallTranslator();
    m_oHelp.SetFileName(gettext("Ferrowrite.chm"));
    if (m_bBatchMode && !m_oBatch.GetRefusal().empty())
    {
        // Before anything is sent: the job would take another part, gateway or value.
        m_iExitCode = ReportBatchResult(CBatchOptions::kRefusedOption, m_oBatch.GetRefusal());
        return m_iExitCode;
    }
    // The interactive mode shows them in a box once its window is up.
    if (m_bBatchMode)
        m_oCatalogue.ReportProblems(nullptr);

    if (!m_bBatchMode)
    {
        // The toolkit quits when its last main window is closed.
        m_pMainWindow = new CMainFrame(this);
    }
    else if (GetCommand() == BATCH_SET)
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
    // A signal before the values are sent cancels the command; once they are sent, their
    // result stands.
    const std::atomic<bool>& cancel = CTerminationSignals::GetCancelRequest();
    int result = PROGRAMMER_CANCELLED;
    if (!cancel)
    {
        CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
        int gateway = client.ConnectAndOpen(GetIpAddress().c_str());
        const bool send = gateway == NexbridResult::Ok && !cancel;
        if (send)
            gateway = client.SetGlobals(static_cast<uint32_t>(GetBaudrate()), static_cast<uint8_t>(GetSignalLevel()),
                                        static_cast<uint8_t>(GetVoltage()), static_cast<uint8_t>(GetClockMode()));
        client.CloseWithin((gateway & 0xFF0000) == NexbridResult::Timeout ? CMemoryPart::CloseAfterTimeoutMs
                                                                          : client.GetTimeout());
        result = send || !cancel ? gateway : PROGRAMMER_CANCELLED;
    }
    ReportBatchResult(static_cast<unsigned>(result), CHexProgrammer::ErrorText(result));
    return result;
}

bool CSpiApp::IsOptionGiven(const char* name)
{
    const std::vector<std::string>& arguments = GetOptions().GetArguments();
    return m_bBatchMode && std::find(arguments.begin(), arguments.end(), std::string("-") + name) != arguments.end();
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
