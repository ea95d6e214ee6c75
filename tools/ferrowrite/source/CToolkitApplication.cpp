#include "CToolkitApplication.h"

#include <libintl.h>

#include "OrvPaths.h"

namespace
{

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
    // The toolkit would put a regular file in the place of what the user keeps there.
    if (m_bRegistryFileRefused)
        reg().setModified(false);
    FX::FXApp::exit(code);
}

int CToolkitApplication::Run()
{
    create();
    m_iExitCode = run();
    return m_iExitCode;
}
