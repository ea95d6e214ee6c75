#pragma once
// An X server of the test's own, for tests that move the pointer and press keys
// with real X input: windows of tests running beside it cannot take the events.

#include <fx.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

struct _XDisplay;

class PrivateDisplay
{
public:
    // Starts Xvfb and points DISPLAY at it; the toolkit application must be
    // initialised afterwards, and closed before the display goes.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool IsRunning() const { return !m_sDisplay.empty(); }

private:
    std::unique_ptr<ChildProcess> m_poServer;
    // Our own connection to the server, for as long as the test runs.
    _XDisplay* m_pKeeper = nullptr;
    std::string m_sDisplay;
    std::string m_sPrevious;
};

// Runs xdotool with the arguments on the current display while the application's
// event loop goes on, so that the windows answer the input as it comes; xdotool's
// exit status, or -1 when it did not end within the tests' deadline.
int RunXdotool(FX::FXApp& app, const std::vector<std::string>& arguments);

// Moves the pointer onto the middle of widget's own X window and clicks it there with
// the first button, as a user does, once its layout is done; xdotool's exit status.
int ClickWithPointer(FX::FXApp& app, const FX::FXWindow& widget);

// Whether the widget and every window around it are shown, sized and laid out: the
// pointer finds it where the toolkit has placed it.
bool IsLaidOut(const FX::FXWindow& widget);

// Sends the top-level window what a window manager sends for the close button of its
// title bar, a WM_DELETE_WINDOW client message; the sender's exit status. The window
// takes the message in the event loop that runs next, so a modal window's answer may
// send it.
int SendWindowManagerClose(FX::FXApp& app, const FX::FXWindow& window);
