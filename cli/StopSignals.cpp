#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

namespace {

// Set by the first signal. The process has several threads, and two signals
// sent together may be handled at the same time on two of them: the one
// that finds a signal already recorded is the second.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop signal is set from a signal handler");

void Default(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void OnStopSignal(int signal) {
    int none = 0;
    if (!stopSignal.compare_exchange_strong(none, signal)) {
        // The second: end at once, by this signal (raised again with its
        // default action; it is taken once this handler returns).
        Default(signal);
        raise(signal);
        return;
    }
    // Both go back to their default action (sigaction is safe in a handler):
    // the next SIGINT or SIGTERM, whichever it is, ends the program.
    Default(SIGINT);
    Default(SIGTERM);
}

}  // namespace

void CatchStopSignals() {
    stopSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Both are blocked while the handler runs on a thread, so that a second
    // one for that thread waits for the reset and then ends the program.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return stopSignal.load(); }
