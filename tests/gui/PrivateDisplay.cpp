#include "PrivateDisplay.h"

#include <fx.h>

#include <cstdlib>

#include "ModalTestSupport.h"
#include "TestDeadline.h"

// Last: its macros (None, Bool) would change the names of the headers above.
#include <X11/Xlib.h>

namespace
{
// The toolkit registers its drag types once per process, on the display of the
// first window it creates; a window on another display needs them anew.
void ForgetDragTypes()
{
    for (FX::FXDragType* type :
         {&FX::FXWindow::octetType, &FX::FXWindow::deleteType, &FX::FXWindow::textType, &FX::FXWindow::utf8Type,
          &FX::FXWindow::utf16Type, &FX::FXWindow::colorType, &FX::FXWindow::urilistType})
        *type = 0;
}
} // namespace

PrivateDisplay::PrivateDisplay()
{
    ForgetDragTypes();
    if (const char* previous = std::getenv("DISPLAY"))
        m_sPrevious = previous;
    // Xvfb writes the number of the display it took to standard output, and ends
    // when its last client goes, also when the test process dies. A connection of
    // our own keeps it up until the test ends: a client of another test that still
    // knew an earlier server by this number could otherwise come and go before the
    // test's first window, and end it. Should that happen before our connection, the
    // next server is tried.
    for (int attempt = 0; attempt < 3 && m_pKeeper == nullptr; ++attempt)
    {
        m_poServer = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-terminate"});
        const std::string number = m_poServer->ReadLine(kDeadlineMs);
        if (number.empty())
            continue;
        m_sDisplay = ":" + number;
        m_pKeeper = XOpenDisplay(m_sDisplay.c_str());
    }
    if (m_pKeeper == nullptr)
    {
        m_sDisplay.clear();
        return;
    }
    ::setenv("DISPLAY", m_sDisplay.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    ForgetDragTypes();
    if (m_pKeeper != nullptr)
        XCloseDisplay(m_pKeeper);
    if (m_sPrevious.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", m_sPrevious.c_str(), 1);
}

namespace
{
// The xdotool that runs now, while the event loop goes on: an answer to what its input
// caused may send input of its own.
struct RunningXdotool
{
    ChildProcess* process = nullptr;
    int status = -1;
    bool ended = false;
};
RunningXdotool* g_pRunningXdotool = nullptr;
} // namespace

int RunXdotool(FX::FXApp& app, const std::vector<std::string>& arguments)
{
    // Input sent before this must be complete: a key still held by an earlier xdotool
    // (the Ctrl of Ctrl-Q) would change this one's.
    if (RunningXdotool* earlier = g_pRunningXdotool; earlier != nullptr && !earlier->ended)
    {
        earlier->status = earlier->process->WaitFor(kDeadlineMs);
        earlier->ended = true;
    }
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    app.flush(true);
    ChildProcess xdotool(argv);
    RunningXdotool running{&xdotool};
    RunningXdotool* const outer = g_pRunningXdotool;
    g_pRunningXdotool = &running;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    int status = -1;
    while (std::chrono::steady_clock::now() < end)
    {
        status = running.ended ? running.status : xdotool.WaitFor(0);
        if (status >= 0 || running.ended)
            break;
        app.runOneEvent(FALSE);
    }
    g_pRunningXdotool = outer;
    if (status < 0)
        return -1;
    // What the input caused is handled before the caller looks.
    app.flush(true);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < settle)
        app.runOneEvent(FALSE);
    return status;
}

int SendWindowManagerClose(FX::FXApp& app, const FX::FXWindow& window)
{
    app.flush(true);
    const ProcessResult sent = RunProcess({WM_CLOSE_EXE, std::to_string(window.id())});
    EXPECT_EQ("", sent.err);
    return sent.status;
}

int ClickWithPointer(FX::FXApp& app, const FX::FXWindow& widget)
{
    // A click on a widget whose layout is still to come lands where it was, or nowhere.
    if (!RunEventsUntil(app, [&] { return IsLaidOut(widget); }))
        ADD_FAILURE() << "the widget to click was never laid out";
    return RunXdotool(app, {"mousemove", "--window", std::to_string(widget.id()), std::to_string(widget.getWidth() / 2),
                            std::to_string(widget.getHeight() / 2), "click", "1"});
}

namespace
{
// The toolkit keeps whether a window waits for its layout to itself.
struct LayoutFlags : FX::FXWindow
{
    static bool Pending(const FX::FXWindow& window) { return (window.*(&LayoutFlags::flags) & FLAG_DIRTY) != 0; }
};
} // namespace

bool IsLaidOut(const FX::FXWindow& widget)
{
    if (widget.getWidth() <= 1 || widget.getHeight() <= 1)
        return false;
    // Up to its top-level window: the root is never laid out.
    for (const FX::FXWindow* window = &widget; window != nullptr; window = window->getParent())
    {
        if (!window->shown() || LayoutFlags::Pending(*window))
            return false;
        if (window == widget.getShell())
            break;
    }
    return true;
}
