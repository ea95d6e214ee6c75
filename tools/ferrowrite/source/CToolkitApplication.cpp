#include "CToolkitApplication.h"

CToolkitApplication::CToolkitApplication(const char* appName, const char* logExtension)
    : COrvBaseApplication(nullptr, appName, logExtension), FX::FXApp(appName, "Orvanta GmbH")
{
}

CToolkitApplication::~CToolkitApplication() = default;

int CToolkitApplication::Run()
{
    create();
    m_iExitCode = run();
    return m_iExitCode;
}
