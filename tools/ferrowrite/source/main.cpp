#include "BatchExitStatus.h"
#include "COrvProcessInfo.h"
#include "CSpiApp.h"
#include "CTerminationSignals.h"
#include "OrvSockets.h"

int main(int argc, char** argv, char**)
{
    // The program file is "ferrowrite-bin", started by the command "ferrowrite": users and
    // their tools look for the command's name. First, so that every thread carries it.
    COrvProcessInfo::SetName("ferrowrite");
    // Before anything takes time (the display, the files): from here on no signal ends
    // the program by its default action.
    CTerminationSignals::Install();
    // A display or gateway connection that breaks must fail its write, not end the
    // process: ignore SIGPIPE before the toolkit opens its display.
    OrvSockets::StartSocketLayer();
    bool batch = false;
    if (argc > 1)
        batch = CSpiApp::SelectBatchMode(argv[1]);
    int result = 0;
    {
        CSpiApp application(batch);
        application.Init(argc, argv);
        result = application.GetExitCode();
    }
    // A batch result is 32 bits wide; the exit status keeps only 8.
    return batch ? BatchExitStatus(static_cast<unsigned>(result)) : result;
}
