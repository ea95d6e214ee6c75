/*
 * Builds the application object and runs the program: the constructor fills the version record and
 * makes the icons, and Init reads the start request from the raw arguments before the toolkit
 * takes its own options out of them. Run then sets the language and answers whatever needs no
 * window (usage, version, a refusal, set, types, a job without a window). Otherwise it opens the
 * display, creates the main or the batch window and enters the event loop. Quit, Terminate and
 * OnDisplayLost end the program on their different paths, and they share the flags m_bTerminated
 * and m_bEventLoopEnded and the exit code that Run keeps.
 */
#include "CSpiApp.h"

#include <libintl.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "BatchExitStatus.h"
#include "CGettextDomain.h"
#include "CHeadlessRunner.h"
#include "CHexProgrammer.h"
#include "CMainBatchWindow.h"
#include "CMainFrame.h"
#include "CProgressDialogEx.h"
#include "CSetCommand.h"
#include "CTerminationSignals.h"
#include "CTypesListing.h"
#include "CUsageText.h"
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
// CreateIcons indexes kIconData by every AppIcon up to Count, so an enum value added without its
// GIF data fails the build here instead of reading past the table.
static_assert(std::size(kIconData) == static_cast<size_t>(AppIcon::Count));

} // namespace

// Routes the toolkit's quit command to OnCmdQuit, so that the questions about images and the
// catalogue come before the toolkit's own quit.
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
    version.SetVersion(FERRO_VERSION_MAJOR, FERRO_VERSION_MINOR, FERRO_VERSION_PATCH);
    version.SetCompany("Orvanta GmbH");
    version.SetContact(kContact);
    version.SetCopyright("Copyright (C) 2009-2026");
    CreateIcons();
}

CSpiApp::~CSpiApp()
{
    // The icons are freed in the body, before the catalogue is ended and before any member is
    // destroyed.
    for (auto& icon : m_aIcons)
        icon.reset();
    // Ends the catalogue without asking, as Terminate does, so a program that ends without Quit
    // takes the same route for it.
    m_oCatalogue.EndUnasked();
}

long CSpiApp::OnCmdQuit(FX::FXObject* sender, FX::FXSelector selector, void* data)
{
    // In batch mode, or before any main window exists, nothing is asked and the toolkit quits at
    // once.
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
    // Reached only when every question let the program go on.
    return FX::FXApp::onCmdQuit(sender, selector, data);
}

void CSpiApp::Terminate()
{
    m_oCatalogue.EndUnasked();
    // Set before exit so that Run does not enter the event loop and OpenStartFiles stops opening
    // files after a signal.
    m_bTerminated = true;
    // Inside a member of the application, unqualified exit resolves to FXApp::exit, which ends the
    // event loop and every modal loop inside it; it is not the process's exit.
    exit(0);
}

CSpiApp& CSpiApp::Of(const FX::FXWindow* window)
{
    // A null window and a window of another application both end in the logic_error.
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
    // Taken from argv before init, which removes the toolkit's own options from it.
    m_oStart = CStartRequest::Of(argc, argv);
    // The false keeps the display closed; Run opens it only where WantsWindow.
    init(argc, argv, false);
    return Execute(argc, argv);
}

bool CSpiApp::WantsWindow() const
{
    if (!m_oStart.NeedsDisplay())
        return false;
    // Example: "set" never shows a window, a job word with -nowindow shows none, and help,
    // version, a refusal and "types" already return false above.
    return !m_bBatchMode || (GetCommand() != BATCH_SET && !IsNoWindow());
}

ProgrammerMode CSpiApp::GetJobMode() const
{
    switch (GetCommand())
    {
    case BATCH_READ:
        return PROGRAMMER_MODE_READ;
    case BATCH_CLEAR:
        return PROGRAMMER_MODE_CLEAR;
    case BATCH_VERIFY:
        return PROGRAMMER_MODE_VERIFY;
    // Every other command word runs as a write.
    default:
        return PROGRAMMER_MODE_WRITE;
    }
}

BatchJobRequest CSpiApp::GetBatchJobRequest()
{
    BatchJobRequest request;
    request.mode = GetJobMode();
    request.values = ProgrammerJob{.address = GetIpAddress(),
                                   .port = static_cast<uint16_t>(GetPort()),
                                   .deviceName = GetDeviceName(),
                                   .baudRate = GetBaudrate(),
                                   .stepTimeoutMs = GetDeviceTimeout()};
    request.choice = JobChoice{.signalLevel = GetSignalLevel(),
                               .voltage = GetVoltage(),
                               .clockMode = GetClockMode(),
                               .eraseType = GetEraseType()};
    request.file = GetBatchFile();
    request.fileType = GetFileType();
    request.noCrcError = IsNoCrcError();
    // Only these three, each only when given literally as "-clock", "-level" or "-volt", in this
    // order.
    for (const char* option : {"clock", "level", "volt"})
        if (IsOptionGiven(option))
            request.namedOptions.emplace_back(option);
    return request;
}

void CSpiApp::StoreJob(const ProgrammerJob& job)
{
    SetClockMode(job.clockMode);
    SetSignalLevel(job.signalLevel);
    SetVoltage(job.voltage);
    SetBaudrate(job.baudRate);
    // Only the port goes to a member instead of the settings (see SetPort).
    SetEraseType(static_cast<short>(job.eraseType));
    SetIpAddress(job.address.c_str());
    SetPort(job.port);
    SetDeviceName(job.deviceName.c_str());
}

void CSpiApp::Exchange(COrvExchangeContext& context)
{
    if (!m_bBatchMode)
        return;
    // The options that fall back to the settings must see the stored values.
    auto* commandLine = dynamic_cast<COrvCommandLineExchangeContext*>(&context);
    // Only a reading command-line context loads the stored settings first and then matches the
    // memory type; writing exchanges the batch options only.
    const bool reading = commandLine != nullptr && commandLine->IsReading();
    if (reading)
        ReadSettings();
    m_oBatch.Exchange(context, m_oSettings);
    if (reading)
        CBatchOptions::MatchMemoryType(GetEEPromTypes(), m_oSettings);
}

void CSpiApp::InstallTranslator()
{
    FX::FXTranslator* previous = getTranslator();
    setTranslator(new FXGetTextTranslator(this));
    // The old translator is deleted only after the new one is installed, so the application never
    // points at a freed one.
    delete previous;
}

int CSpiApp::Run()
{
    ReadSettings();
    // The language is set before the translator and the help name, so gettext returns the help
    // file of that language.
    if (!GetLocale().empty())
        CGettextDomain::Process().SetLanguage(GetLocale().c_str());
    InstallTranslator();
    m_oHelp.SetFileName(gettext("Ferrowrite.chm"));
    // Help, version and a refusal are answered here, after the language is set and before any
    // display is opened.
    if (const std::optional<int> answer = m_oStart.Answer(std::cout, GetComponentVersion(), GetRegistryFile()))
        return m_iExitCode = *answer;
    if (m_bBatchMode && !m_oBatch.GetRefusal().empty())
    {
        // Before anything is sent: the job would take another part, gateway or value.
        m_iExitCode = ReportBatchResult(CBatchOptions::kRefusedOption, m_oBatch.GetRefusal());
        return m_iExitCode;
    }
    // The interactive mode shows them in a box once its window is up.
    if (m_bBatchMode)
        m_oCatalogue.ReportProblems(nullptr);

    // The one place where the display is opened: a run that shows no window never asks for
    // one, and a job whose window cannot be shown runs without it.
    if (!WantsWindow() || !OpenDisplay())
    {
        if (!m_bBatchMode)
        {
            ReportError(
                SubstituteText(gettext("cannot open the display %s; a job word with -nowindow runs without one"),
                               {DescribeDisplay()}));
            // The interactive program has nothing to show without a display: it ends with
            // kNoDisplay (152).
            m_iExitCode = kNoDisplay;
        }
        else if (GetCommand() == BATCH_SET)
            m_iExitCode = RunSetCommand();
        else if (GetCommand() == BATCH_TYPES)
        {
            const int result =
                CTypesListing::Run(std::cout, GetEEPromTypes(), IsOptionGiven("eeprom") ? &GetDeviceName() : nullptr);
            const int written = CUsageText::Finish(std::cout);
            // A failing listing wins; otherwise the status of finishing the output on standard
            // output counts.
            m_iExitCode = result != 0 ? result : written;
        }
        else
            m_iExitCode = CHeadlessRunner::Run(*this);
        return m_iExitCode;
    }

    // The toolkit quits when its last main window is closed.
    if (!m_bBatchMode)
        m_pMainWindow = new CMainFrame(this);
    else
        m_pMainWindow = new CMainBatchWindow(this);

    // The event loop is entered below only while this stays 0 and no Terminate came.
    m_iExitCode = 0;
    create();
    if (!m_bBatchMode)
    {
        // Problems are shown as a box over the created window, then the command-line files are
        // opened.
        m_oCatalogue.ReportProblems(m_pMainWindow);
        OpenStartFiles();
    }
    // A signal while the warning was up ended its loop; a new one would run on.
    if (m_iExitCode == 0 && !m_bTerminated)
        m_iExitCode = run();
    // From here on OnDisplayLost returns this stored result.
    m_bEventLoopEnded = true;
    return m_iExitCode;
}

void CSpiApp::OpenStartFiles()
{
    // For the batch window the cast yields null and no file is opened.
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWindow);
    for (const std::string& file : m_oStart.GetFiles())
        // A signal while a box was up ends the program: the rest stays unopened.
        if (frame != nullptr && !m_bTerminated)
            frame->LoadHexfile(file.c_str(), CHexfile::formatUndefined);
}

int CSpiApp::RunSetCommand()
{
    // A signal before the values are sent cancels the command; once they are sent, their
    // result stands.
    const std::atomic<bool>& cancel = CTerminationSignals::GetCancelRequest();
    // Stays cancelled when a signal came before the command was built.
    int result = PROGRAMMER_CANCELLED;
    if (!cancel)
    {
        CSetCommand command({.address = GetIpAddress(),
                             .baudRate = static_cast<uint32_t>(GetBaudrate()),
                             .signalLevel = static_cast<uint8_t>(GetSignalLevel()),
                             .voltage = static_cast<uint8_t>(GetVoltage()),
                             .clockMode = static_cast<uint8_t>(GetClockMode())},
                            cancel);
        command.Begin();
        // Blocks on the command's end descriptor and the signal pipe; a signal meanwhile calls
        // Cancel, and Finish still gives the command's result.
        CTerminationSignals::AwaitWithoutToolkit(command.GetEndDescriptor(), [&command] { command.Cancel(); });
        result = command.Finish();
    }
    // The result is reported in every case, a cancelled one too.
    ReportBatchResult(static_cast<unsigned>(result), CHexProgrammer::ErrorText(result));
    return result;
}

int CSpiApp::OnDisplayLost()
{
    // The result stands once the event loop has ended; the settings are written.
    if (m_bEventLoopEnded)
        return m_bBatchMode ? BatchExitStatus(static_cast<unsigned>(m_iExitCode)) : m_iExitCode;
    // A job not begun runs headless from the start, a running one is finished without its window,
    // and a finished one gives its stored result; each result is mapped by BatchExitStatus.
    if (m_bBatchMode)
    {
        auto* window = dynamic_cast<CMainBatchWindow*>(m_pMainWindow);
        CBatchJob* job = window != nullptr ? window->GetJob() : nullptr;
        int result = 0;
        // A job that has not begun begins again without its window.
        if (job == nullptr || !job->HasBegun())
            result = CHeadlessRunner::Run(*this);
        else if (job->IsRunning())
            result = CHeadlessRunner::Finish(*job);
        else
            result = job->GetResult();
        return BatchExitStatus(static_cast<unsigned>(result));
    }
    // As a signal ends the main window: a running operation cancelled as its Cancel button
    // cancels it, the catalogue kept as Terminate keeps it.
    if (auto* progress = dynamic_cast<CProgressDialogEx*>(getModalWindow()); progress && progress->IsRunning())
    {
        progress->Cancel();
        progress->DeleteThread();
    }
    m_oCatalogue.EndUnasked();
    return 0;
}

bool CSpiApp::IsOptionGiven(const char* name)
{
    const std::vector<std::string>& arguments = GetOptions().GetArguments();
    // Always false in interactive mode; the match is exact, so "-clock" matches but "--clock" and
    // "-clock=2" do not.
    return m_bBatchMode && std::find(arguments.begin(), arguments.end(), std::string("-") + name) != arguments.end();
}

bool CSpiApp::ShowHelp()
{
    // The box owned by the application reports a help file that cannot be shown.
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
    // The toolkit's version comes from the library it runs with, fxversion.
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
    // Declared before the dialog, so it outlives the dialog and its label that shows it.
    FXGIFIcon picture(this, g_gifAboutPicture, FXRGB(192, 192, 192), IMAGE_OPAQUE);
    // Placed over the main window when there is one, otherwise owned by the application alone.
    std::unique_ptr<FXDialogBox> dialog =
        m_pMainWindow != nullptr
            ? std::make_unique<FXDialogBox>(m_pMainWindow, gettext("About Ferrowrite"), DECOR_TITLE | DECOR_BORDER)
            : std::make_unique<FXDialogBox>(this, gettext("About Ferrowrite"), DECOR_TITLE | DECOR_BORDER);
    // The frames, labels and button are children of the dialog and are destroyed with it when the
    // unique_ptr goes.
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
    // Runs a modal loop until OK, Escape or a signal ends it.
    dialog->execute(PLACEMENT_OWNER);
}
