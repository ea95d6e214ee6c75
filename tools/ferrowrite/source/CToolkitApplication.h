#pragma once

#include <fx.h>

#include <string>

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

    // The registry's own file of the application is read only when it is a regular file
    // of at most 64 MiB; otherwise the settings start from their defaults, standard error
    // says so once, and the registry is never written over that file.
    void init(int& argc, char** argv, bool connect = true) override;
    // Writes changed settings as ReplaceFileContents does (through a link, keeping the
    // file's permissions, leaving no temporary file); a failure is one warning line.
    void exit(FX::FXint code = 0) override;
    // The file the registry reads and writes for this application.
    std::string GetRegistryFile() const;

protected:
    // Creates the windows and runs the event loop; its result is the exit code.
    int Run() override;

    int m_iExitCode = 0;

private:
    void SaveRegistry();

    bool m_bRegistryFileRefused = false;
};
