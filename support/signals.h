// The signals that end the process: held back while a save is under way,
// and caught so that a cabinet going down ends the run as the quit key does.
// Free of Allegro, as the saving that uses it.
#pragma once

#include <signal.h>

// Holds back every signal that could end the process (termination signals,
// SIGXFSZ, ...) for as long as it lives, so that a save of several parts is
// never cut between two of them; what came meanwhile lands at its end.
// Faults raised by our own code stay deliverable. Holds nest.
class Signals_Held {
public:
    Signals_Held();
    ~Signals_Held();
    Signals_Held(const Signals_Held&) = delete;
    Signals_Held& operator=(const Signals_Held&) = delete;

private:
    sigset_t saved_;
};

// Holds SIGTERM, SIGHUP, SIGINT and SIGQUIT back; call first in main, so that one
// coming while install_allegro's own handlers are in place (they crash the
// process) waits for catch_termination_signals.
void hold_termination_signals();
// Makes SIGTERM, SIGHUP, SIGINT and SIGQUIT end the run as the quit key does, with
// the state saved once it was read; a second one while shutting down ends
// the process at once. Releases the held signals. Call after install_allegro.
void catch_termination_signals();
// The termination signal caught so far, 0 when none.
int termination_signal();
// "SIGTERM", ... for the log.
const char* termination_signal_name(int number);
