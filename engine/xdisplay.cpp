#include "engine/xdisplay.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>

#include <allegro.h>
#include <xalleg.h>

namespace GameEngine {

namespace {

std::atomic<bool> connection_lost{false};
std::atomic<bool> close_requested{false};
char display_name[256] = "";

// Where the library's input handling on this thread goes back to when the
// connection breaks under it; null outside it.
thread_local std::jmp_buf* input_escape = nullptr;

// Xlib's own handler ends the process with exit(1) from whichever thread
// noticed, while the others still draw through the library: a crash or a
// wrong exit code, and the state never saved. Here the loss becomes a flag,
// and the thread goes on without waiting on X.
int on_connection_lost(Display* display)
{
    connection_lost.store(true);
    // Xlib leaves the display locked to this thread alone, for the exit it
    // expects; the other threads must get through to find it dead too.
    XUnlockDisplay(display);
    // The library's input thread holds its own X lock here: leaving Xlib's
    // frames at once (none of them holds anything more) lets it release it.
    if (std::jmp_buf* escape = input_escape) {
        input_escape = nullptr;
        std::longjmp(*escape, 1);
    }
    return 0;
}

// Instead of exit(1): the failed call returns, and the main loop ends the run.
void after_connection_lost(Display*, void*) {}

// The library's input handling, run under its X lock; never again once the
// connection is lost.
void guarded_input()
{
    if (connection_lost.load(std::memory_order_relaxed)) {
        return;
    }
    std::jmp_buf escape;
    input_escape = &escape;
    if (setjmp(escape) == 0) {
        _xwin_private_handle_input();
    }
    input_escape = nullptr;
}

// Runs on the library's input thread: only the flag is set.
void on_close_request()
{
    close_requested.store(true);
}

}  // namespace

void watch_display()
{
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS || !_xwin.display) {
        return;
    }
    std::snprintf(display_name, sizeof display_name, "%s", DisplayString(_xwin.display));
    XSetIOErrorHandler(on_connection_lost);
    XSetIOErrorExitHandler(_xwin.display, after_connection_lost, nullptr);
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-volatile"  // the library's lock counts in a volatile int
#endif
    XLOCK();
    _xwin_input_handler = guarded_input;
    XUNLOCK();
#ifdef __clang__
#pragma clang diagnostic pop
#endif
    set_close_button_callback(on_close_request);
}

bool display_lost()
{
    return connection_lost.load(std::memory_order_relaxed);
}

const char* watched_display_name()
{
    return display_name;
}

bool take_close_request()
{
    return close_requested.exchange(false, std::memory_order_relaxed);
}

}  // namespace GameEngine
