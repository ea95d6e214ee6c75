#pragma once

#include <fx.h>

#include <string>

#include "COrvBaseApplication.h"

struct _XDisplay;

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
    // says so once, and the registry is never written over that file. Without connect the
    // display is left for OpenDisplay.
    void init(int& argc, char** argv, bool connect = true) override;
    // Connects to the display that the toolkit option -display or DISPLAY names; false
    // (and nothing tried) when neither names one, or when it cannot be reached. Once it is
    // open, its loss ends the program through OnDisplayLost, never the toolkit's abort.
    bool OpenDisplay();
    // The display OpenDisplay connects to, quoted, or why there is none, for a message.
    std::string DescribeDisplay() const;
    // Writes changed settings as ReplaceFileContents does (through a link, keeping the
    // file's permissions, leaving no temporary file); a failure is one warning line.
    void exit(FX::FXint code = 0) override;
    // The file the registry reads and writes for this application.
    std::string GetRegistryFile() const;

protected:
    // Creates the windows and runs the event loop; its result is the exit code.
    int Run() override;
    // The display has gone under the program, which the toolkit noticed somewhere below: what
    // is left to do without any window (nothing here may ask the display for anything); the
    // exit status the program then ends with, as returning from main would end it (changed
    // settings written, the end traced). The toolkit's code below is never returned to.
    virtual int OnDisplayLost() { return 0; }

    int m_iExitCode = 0;

private:
    // Only settings changed since the last write, and never over a refused file.
    void WriteChangedSettings();
    void SaveRegistry();
    // Installed once the display is open, in place of the toolkit's, which aborts.
    [[noreturn]] static int OnDisplayIOError(_XDisplay* display);
    [[noreturn]] void EndWithoutDisplay(int status);

    bool m_bRegistryFileRefused = false;
    // The value of the toolkit option -display, when the command line gives one.
    std::string m_sDisplayOption;
    bool m_bDisplayOption = false;
};
