#pragma once

#include <fx.h>

#include "COrvBaseApplication.h"

// An application of the class library that is at once the toolkit's
// application: event loop, registry store and top-level windows.
class CToolkitApplication : public COrvBaseApplication, public FX::FXApp
{
public:
    // The toolkit's registry store lives under vendor "Orvanta GmbH" and the
    // application name.
    CToolkitApplication(const char* appName, const char* logExtension);
    ~CToolkitApplication() override;

    // The result code of the run; main turns it into the process exit status.
    int GetExitCode() const { return m_iExitCode; }
    void SetExitCode(int code) { m_iExitCode = code; }

protected:
    // Creates the windows and runs the event loop; its result is the exit code.
    int Run() override;

    int m_iExitCode = 0;
};
