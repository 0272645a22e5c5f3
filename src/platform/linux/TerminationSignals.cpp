#include "platform/linux/TerminationSignals.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace ox {

namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
// The request's one state: handlers run on any thread, two of them at once when two signals come
// together, and the first one's record must be whole before another handler or the loop reads it.
enum RequestState : int {
    NONE,      // no signal yet
    RECORDING, // the first signal's handler is writing down which signal and when
    PENDING,   // recorded, not yet taken by the loop
    TAKEN,     // the game was given its close (gFirstSignal 0: not by a signal)
};
std::atomic<int> gState{NONE};
std::atomic<int> gFirstSignal{0};
std::atomic<int64_t> gFirstSignalAtNs{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

constexpr int CLOSING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
// One signal often arrives twice: `timeout` and a terminal send it to the process and to its group.
// The same signal again within this time is that one request, not the sender insisting.
constexpr int64_t SAME_REQUEST_NS = 1'000'000'000;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void onTerminationSignal(int signalNumber) {
    int state = NONE;
    if (gState.compare_exchange_strong(state, RECORDING)) {
        gFirstSignal.store(signalNumber);
        gFirstSignalAtNs.store(monotonicNs());
        gState.store(PENDING);
        return;
    }
    // Not yet handed to the game (or still being written down): still the one request.
    if (state != TAKEN) return;
    // The first one arriving again (never after a close that no signal asked for).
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

void TerminationSignals::noteCloseGiven() {
    // A signal already recorded stays the request the loop takes; it is the same close.
    int none = NONE;
    gState.compare_exchange_strong(none, TAKEN);
}

void TerminationSignals::reset() {
    gFirstSignal.store(0);
    gFirstSignalAtNs.store(0);
    gState.store(NONE);
}

bool TerminationSignals::takeCloseRequest() {
    int pending = PENDING;
    return gState.compare_exchange_strong(pending, TAKEN);
}

} // namespace ox
