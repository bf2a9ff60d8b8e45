// Apart from the tests: Xlib's names (Window, Display, ...) clash with theirs.
#include <X11/Xlib.h>

#include <string>

bool e2e_request_close(const std::string& window_id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient = {ClientMessage, 0, False, display, std::stoul(window_id),
                     XInternAtom(display, "WM_PROTOCOLS", False), 32, {}};
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
    XCloseDisplay(display);
    return sent;
}
