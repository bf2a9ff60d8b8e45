// Allegro for the tests of one process, started once.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <allegro.h>

// Starts Allegro the first time it is asked for; true while it runs. Tests
// that share a process must not start it again: a second allegro_init()
// leaves no system driver, and install_allegro() over a running one swaps
// the system driver under the first one's timer thread. Either way that
// thread's next tick calls through a missing driver hook and the process
// dies.
inline bool start_allegro()
{
    static const bool started = [] {
        // A display that takes the connection and never answers would hold
        // allegro_init() until ctest's limit: past a deadline the process ends.
        struct sigaction give_up {
        }, saved{};
        give_up.sa_handler = [](int) {
            static const char said[] = "allegro_init: the X display did not answer within 30 s\n";
            (void)!write(2, said, sizeof said - 1);
            _exit(1);
        };
        sigaction(SIGALRM, &give_up, &saved);
        alarm(30);
        const bool ok = allegro_init() == 0;
        alarm(0);
        sigaction(SIGALRM, &saved, nullptr);
        return ok;
    }();
    return started;
}
