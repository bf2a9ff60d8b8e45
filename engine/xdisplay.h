// The X display the library draws on, watched for what ends the menu from
// outside: a lost connection (the server gone, the window killed) and the
// window's close box. Both only raise a flag for the main loop to read, as
// they are noticed on whichever of the library's threads talked to X.
#ifndef MARVO_ENGINE_XDISPLAY_H
#define MARVO_ENGINE_XDISPLAY_H

namespace GameEngine {

// Call once the library's system driver has opened the display. Does nothing
// without one (no X driver).
void watch_display();

// True once the connection to the display has been lost; the library then
// talks to X no more and the process must end without waiting on it.
bool display_lost();

// The name of the display watched ("" before watch_display).
const char* watched_display_name();

// True once for each close request (WM_DELETE_WINDOW) that came since the
// last call.
bool take_close_request();

}  // namespace GameEngine

#endif
