#include "CToolkitApplication.h"

#include <X11/Xlib.h>
#include <libintl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "COrvDescriptor.h"
#include "OrvPaths.h"

namespace
{

std::string SystemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// The settings as the toolkit writes its file, formatted by the toolkit itself into a
// file in memory: what the user keeps stays, byte for byte, what the toolkit reads.
// Returns an empty text, or why they could not be formatted.
std::string FormatSettings(FX::FXSettings& settings, std::string& content)
{
    const COrvDescriptor memory(::memfd_create("Ferrowrite settings", MFD_CLOEXEC));
    if (memory.Get() < 0)
        return SystemReason(errno);
    const std::string path = "/proc/self/fd/" + std::to_string(memory.Get());
    errno = 0;
    if (!settings.unparseFile(path.c_str()))
        return SystemReason(errno != 0 ? errno : EIO);
    std::string problem;
    return ReadOwnFile(path, kMaxOwnFileBytes, content, problem) == OwnFileRead::read ? std::string() : problem;
}

// The registry reads and writes the file named by its application key; while that key
// is empty it reads only the desktop and vendor files.
struct RegistryKey : FX::FXRegistry
{
    static FX::FXString& Application(FX::FXRegistry& registry) { return registry.*(&RegistryKey::applicationkey); }
};

} // namespace

CToolkitApplication::CToolkitApplication(const char* appName, const char* logExtension)
    : COrvBaseApplication(nullptr, appName, logExtension), FX::FXApp(appName, "Orvanta GmbH")
{
}

CToolkitApplication::~CToolkitApplication() = default;

std::string CToolkitApplication::GetRegistryFile() const
{
    const std::string home = StripTrailingSeparator(FX::FXSystem::getHomeDirectory().text());
    return home + "/.foxrc/" + getVendorName().text() + "/" + getAppName().text();
}

void CToolkitApplication::init(int& argc, char** argv, bool connect)
{
    // The toolkit takes its options out of argv and keeps the display's name to itself.
    for (int i = 1; argv != nullptr && i + 1 < argc; ++i)
        if (argv[i] != nullptr && argv[i + 1] != nullptr && std::strcmp(argv[i], "-display") == 0)
        {
            m_sDisplayOption = argv[++i];
            m_bDisplayOption = true;
        }
    // A named pipe would block the start, a link to a device feed it without end.
    const std::string path = GetRegistryFile();
    std::string content;
    std::string problem;
    m_bRegistryFileRefused = ReadOwnFile(path, kMaxOwnFileBytes, content, problem) == OwnFileRead::refused;
    if (!m_bRegistryFileRefused)
    {
        FX::FXApp::init(argc, argv, connect);
        return;
    }
    WarnOwnFile(path, problem + "; " + gettext("the settings start from their defaults and are not saved"));
    FX::FXString& key = RegistryKey::Application(reg());
    const FX::FXString application = key;
    key = FX::FXString::null;
    FX::FXApp::init(argc, argv, connect);
    key = application;
}

void CToolkitApplication::exit(FX::FXint code)
{
    // The toolkit's own write would put a regular file in the place of a link, or of what
    // else the user keeps there, and leave its temporary file behind when it fails.
    WriteChangedSettings();
    FX::FXApp::exit(code);
}

void CToolkitApplication::WriteChangedSettings()
{
    if (reg().isModified() && !m_bRegistryFileRefused)
        SaveRegistry();
    reg().setModified(false);
}

void CToolkitApplication::SaveRegistry()
{
    const std::string path = GetRegistryFile();
    std::string content;
    std::string problem = FormatSettings(reg(), content);
    if (problem.empty())
    {
        // The folders as the toolkit makes them; a failure shows in the save.
        const std::string vendor = GetDirectoryPart(path.c_str());
        ::mkdir(GetDirectoryPart(StripTrailingSeparator(vendor).c_str()).c_str(), 0777);
        ::mkdir(vendor.c_str(), 0777);
        int error = 0;
        if (!ReplaceFileContents(path, content, error))
            problem = SystemReason(error);
    }
    if (!problem.empty())
        WarnOwnFile(path, problem + "; " + gettext("the settings were not saved"));
}

std::string CToolkitApplication::DescribeDisplay() const
{
    const char* display = m_bDisplayOption ? m_sDisplayOption.c_str() : std::getenv("DISPLAY");
    if (!m_bDisplayOption && (display == nullptr || *display == '\0'))
        return gettext("(DISPLAY is not set)");
    std::string quoted(1, '"');
    quoted += display;
    quoted += '"';
    return quoted;
}

bool CToolkitApplication::OpenDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // Without a name the toolkit would try a display of its own choice.
    if (!m_bDisplayOption && (display == nullptr || *display == '\0'))
        return false;
    if (!openDisplay())
        return false;
    XSetIOErrorHandler(&CToolkitApplication::OnDisplayIOError);
    return true;
}

int CToolkitApplication::OnDisplayIOError(Display*)
{
    // Reached again only if what runs below asked the dead display for something.
    static bool handling = false;
    if (handling)
        std::_Exit(EXIT_FAILURE);
    handling = true;
    auto* application = dynamic_cast<CToolkitApplication*>(FX::FXApp::instance());
    if (application == nullptr)
        std::_Exit(EXIT_FAILURE);
    application->EndWithoutDisplay(application->OnDisplayLost());
}

void CToolkitApplication::EndWithoutDisplay(int status)
{
    WriteChangedSettings();
    End();
    std::exit(status);
}

int CToolkitApplication::Run()
{
    create();
    m_iExitCode = run();
    return m_iExitCode;
}
