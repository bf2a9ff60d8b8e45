#include "support/signals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>

namespace {

constexpr int termination_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Set by the signal handler, on whatever thread the signal lands.
std::atomic<int> caught_termination_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void on_termination_signal(int number)
{
    int none = 0;
    if (!caught_termination_signal.compare_exchange_strong(none, number)) {
        // Already shutting down: the second one is not asked politely.
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
}

sigset_t termination_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : termination_signals)
        sigaddset(&set, number);
    return set;
}

}  // namespace

Signals_Held::Signals_Held()
{
    sigset_t all;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&all, fault);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

Signals_Held::~Signals_Held()
{
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void hold_termination_signals()
{
    const sigset_t set = termination_signal_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void catch_termination_signals()
{
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : termination_signals)
        sigaction(number, &action, nullptr);
    // A signal held meanwhile lands now, on our handler. Released also when
    // held by whoever started us: a cabinet must always be able to stop it,
    // and the programs it starts must not inherit them held.
    const sigset_t set = termination_signal_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int termination_signal()
{
    return caught_termination_signal.load();
}

const char* termination_signal_name(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "an unknown signal";
    }
}
