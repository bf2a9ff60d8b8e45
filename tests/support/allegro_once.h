// Allegro for the tests of one process, started once.
#pragma once

#include <allegro.h>

// Starts Allegro the first time it is asked for; true while it runs. Tests
// that share a process must not start it again: a second allegro_init()
// leaves no system driver, and install_allegro() over a running one swaps
// the system driver under the first one's timer thread. Either way that
// thread's next tick calls through a missing driver hook and the process
// dies.
inline bool start_allegro()
{
    static const bool started = allegro_init() == 0;
    return started;
}
