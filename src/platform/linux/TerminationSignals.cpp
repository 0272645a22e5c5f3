#include "platform/linux/TerminationSignals.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace ox {

namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
std::atomic<bool> gCloseAsked{false};
std::atomic<bool> gCloseRequestPending{false};
std::atomic<int> gFirstSignal{0};
std::atomic<int64_t> gFirstSignalAtNs{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

constexpr int CLOSING_SIGNALS[] = {SIGTERM, SIGINT};
// One signal often arrives twice: `timeout` and a terminal send it to the process and to its group.
// The same signal again within this time is that one request, not the sender insisting.
constexpr int64_t SAME_REQUEST_NS = 1'000'000'000;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void onTerminationSignal(int signalNumber) {
    if (!gCloseAsked.exchange(true)) {
        gFirstSignal.store(signalNumber);
        gFirstSignalAtNs.store(monotonicNs());
        gCloseRequestPending.store(true);
        return;
    }
    // Not yet handed to the game, or the first one arriving again: still the one request.
    if (gCloseRequestPending.load()) return;
    if (signalNumber == gFirstSignal.load() && monotonicNs() - gFirstSignalAtNs.load() < SAME_REQUEST_NS) return;
    // Closing already: the sender insists. sigaction and raise are async-signal-safe; the raised
    // signal is delivered with its default action once this handler returns.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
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
