#include "platform/linux/TerminationSignals.h"

#include <signal.h>

#include <atomic>

namespace ox {

namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
std::atomic<bool> gCloseAsked{false};
std::atomic<bool> gCloseRequestPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int CLOSING_SIGNALS[] = {SIGTERM, SIGINT};

void onTerminationSignal(int signalNumber) {
    if (gCloseAsked.exchange(true)) {
        // Closing already: the sender insists. sigaction and raise are async-signal-safe; the
        // raised signal is delivered with its default action once this handler returns.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        sigaction(signalNumber, &defaultAction, nullptr);
        raise(signalNumber);
        return;
    }
    gCloseRequestPending.store(true);
}

} // namespace

void TerminationSignals::install() {
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : CLOSING_SIGNALS) sigaddset(&action.sa_mask, signalNumber);
    // Interrupted system calls go on: the request is taken by the loop, not by whoever was waiting.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : CLOSING_SIGNALS) sigaction(signalNumber, &action, nullptr);
}

bool TerminationSignals::takeCloseRequest() { return gCloseRequestPending.exchange(false); }

} // namespace ox
