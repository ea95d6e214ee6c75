// Usage: wm_close WINDOW
// Sends the window what a window manager sends for the close button of its title bar:
// a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Xvfb runs no window manager,
// and xdotool's windowclose destroys the window instead of asking it to close.
// WINDOW is the id as xdotool prints it, decimal or 0x-hex. Exit status 0 once the
// display has taken the message.

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: wm_close WINDOW\n");
        return 2;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0' || window == 0)
    {
        std::fprintf(stderr, "wm_close: no window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "wm_close: cannot open the display\n");
        return 1;
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0)
    {
        std::fprintf(stderr, "wm_close: the message could not be sent to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
