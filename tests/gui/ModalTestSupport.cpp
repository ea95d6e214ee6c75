#include "ModalTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "ChildProcess.h"

FXDEFMAP(TimerProbe)
TimerProbeMap[] = {
    FXMAPFUNCS(FX::SEL_TIMEOUT, TimerProbe::ID_FIRST_STEP, TimerProbe::ID_LAST_STEP, TimerProbe::OnStep)};
FXIMPLEMENT(TimerProbe, FX::FXObject, TimerProbeMap, ARRAYNUMBER(TimerProbeMap))

FXDEFMAP(Script) ScriptMap[] = {FXMAPFUNC(FX::SEL_TIMEOUT, Script::ID_TICK, Script::OnTick)};
FXIMPLEMENT(Script, FX::FXObject, ScriptMap, ARRAYNUMBER(ScriptMap))

std::string SaveScreenshot(FX::FXApp& app, const std::string& name)
{
    // Layout and painting wait for an idle event loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end)
        app.runOneEvent(FALSE);
    app.repaint();
    app.flush(true);
    char cwd[4096];
    const std::string path = std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + name + ".png";
    const ProcessResult shot = RunProcess({"/usr/bin/import", "-window", "root", path});
    EXPECT_EQ(0, ::access(path.c_str(), R_OK)) << "no screenshot " << path << ": " << shot.err;
    std::cout << "screenshot: " << path << std::endl;
    return path;
}
