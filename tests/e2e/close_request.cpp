// Apart from the tests: Xlib's names (Window, Display, ...) clash with theirs.
#include <X11/Xlib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

bool e2e_request_close(const std::string& window_id)
{
    // On a thread that is left behind when the server does not answer in
    // time: one that takes the connection and never replies holds Xlib for good.
    auto sent = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = sent->get_future();
    std::thread([sent, window = std::stoul(window_id)] {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return sent->set_value(false);
        XEvent event{};
        event.xclient = {ClientMessage, 0, False, display, window, XInternAtom(display, "WM_PROTOCOLS", False), 32, {}};
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        const bool delivered = XSendEvent(display, window, False, NoEventMask, &event) != 0;
        XCloseDisplay(display);
        sent->set_value(delivered);
    }).detach();
    return answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready && answer.get();
}
