/*
 * Implements the event-loop helpers declared beside it: message maps that route toolkit timeouts
 * to TimerProbe, Script and MessageBoxCloser, a screenshot taken once the loop has gone idle,
 * widget lookup and a bounded event pump. A helper that acts inside a modal loop does so from a
 * timer it re-arms itself, because a timer fires in whichever event loop is running.
 */
#include "ModalTestSupport.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "ChildProcess.h"

// One entry covers the whole range of step selectors; OnStep turns the selector id back into an
// index, so selector 3 runs the third scheduled step.
FXDEFMAP(TimerProbe)
TimerProbeMap[] = {
    FXMAPFUNCS(FX::SEL_TIMEOUT, TimerProbe::ID_FIRST_STEP, TimerProbe::ID_LAST_STEP, TimerProbe::OnStep)};
FXIMPLEMENT(TimerProbe, FX::FXObject, TimerProbeMap, ARRAYNUMBER(TimerProbeMap))

FXDEFMAP(Script) ScriptMap[] = {FXMAPFUNC(FX::SEL_TIMEOUT, Script::ID_TICK, Script::OnTick)};
FXIMPLEMENT(Script, FX::FXObject, ScriptMap, ARRAYNUMBER(ScriptMap))

std::string SaveScreenshot(FX::FXApp& app, const std::string& name)
{
    // Layout and painting wait for an idle event loop.
    const auto end = std::chrono::steady_clock::now() + Scaled(std::chrono::milliseconds(300));
    while (std::chrono::steady_clock::now() < end)
        app.runOneEvent(FALSE);
    app.repaint();
    app.flush(true);
    char cwd[4096];
    // getcwd fails for a path longer than the 4096-byte buffer, and the file then goes to the
    // relative directory ".".
    const std::string path = std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + name + ".png";
    const ProcessResult shot = RunProcess({"/usr/bin/import", "-window", "root", path});
    EXPECT_EQ(0, ::access(path.c_str(), R_OK)) << "no screenshot " << path << ": " << shot.err;
    std::cout << "screenshot: " << path << std::endl;
    return path;
}

ShownWindow Describe(FX::FXTopWindow* window)
{
    ShownWindow shown;
    shown.title = window->getTitle().text();
    CollectLabels(window, shown.labels);
    return shown;
}

FXDEFMAP(MessageBoxCloser)
MessageBoxCloserMap[] = {FXMAPFUNC(FX::SEL_TIMEOUT, MessageBoxCloser::ID_POLL, MessageBoxCloser::OnPoll)};
FXIMPLEMENT(MessageBoxCloser, FX::FXObject, MessageBoxCloserMap, ARRAYNUMBER(MessageBoxCloserMap))

namespace
{
constexpr FX::FXuint kPollMs = 20;
}

MessageBoxCloser::MessageBoxCloser(FX::FXApp& app) : m_pApp(&app)
{
    m_pApp->addTimeout(this, ID_POLL, kPollMs);
}

MessageBoxCloser::~MessageBoxCloser()
{
    if (m_pApp != nullptr)
        m_pApp->removeTimeout(this, ID_POLL);
}

long MessageBoxCloser::OnPoll(FX::FXObject*, FX::FXSelector, void*)
{
    // Only message boxes are closed, and any other modal window is left to the test. The poll is
    // re-armed on every call, so one object keeps answering until it is destroyed.
    if (auto* box = dynamic_cast<FX::FXMessageBox*>(m_pApp->getModalWindow()))
    {
        m_oBoxes.push_back(Describe(box));
        m_pApp->stopModal(box, FX::MBOX_CLICKED_OK);
    }
    m_pApp->addTimeout(this, ID_POLL, kPollMs);
    return 1;
}

bool RunEventsUntil(FX::FXApp& app, const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    // done is tested before the clock, so a condition that already holds returns true even with a
    // zero deadline.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        app.runWhileEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

FX::FXButton* FindButton(FX::FXWindow* root, const char* text)
{
    return FindWidget<FX::FXButton>(root, [&](FX::FXButton* button) { return button->getText() == text; });
}
