#include "base/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "base/Log.h"

namespace ox {

// Timer

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    _elapsed = -1.0F;
    _interval = seconds;
    _delay = delay;
    _useDelay = delay > 0.0F;
    _repeat = repeat;
    _runForever = repeat == REPEAT_FOREVER;
}

void Timer::update(float dt) {
    // A frame time that is not a finite non-negative number would stick in the elapsed time
    // (NaN never compares again) or run the clock backwards: it counts as no time at all.
    if (!std::isfinite(dt) || dt < 0.0F) {
        dt = 0.0F;
    }
    if (_elapsed == -1.0F) {
        _elapsed = 0.0F;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    if (_useDelay) {
        if (_elapsed < _delay) {
            return;
        }
        trigger(_delay);
        _elapsed -= _delay;
        ++_timesExecuted;
        _useDelay = false;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            return;
        }
        if (_removed) {
            return;
        }
    }

    const float step = _interval > 0.0F ? _interval : _elapsed;
    if (!(_elapsed >= step)) {
        return;
    }
    // The firings due are counted, not subtracted one by one: an interval below the float
    // resolution of the elapsed time would never bring it down. Firings beyond the bound per
    // update are dropped; what stays is the remainder.
    // An interval of 0 fires once with all the time gathered, even when that is 0.
    unsigned int firings = 1;
    if (_interval > 0.0F) {
        const double due = std::floor(static_cast<double>(_elapsed) / static_cast<double>(step));
        _elapsed = static_cast<float>(std::max(0.0, static_cast<double>(_elapsed) - due * static_cast<double>(step)));
        firings = due >= MAX_FIRINGS_PER_UPDATE ? MAX_FIRINGS_PER_UPDATE : static_cast<unsigned int>(due);
    } else {
        _elapsed = 0.0F;
    }
    if (!_runForever) {
        // Fired while the count stays at or below the repeat count.
        firings = std::min(firings, _timesExecuted > _repeat ? 1U : _repeat - _timesExecuted + 1U);
    }
    for (unsigned int i = 0; i < firings; ++i) {
        trigger(step);
        ++_timesExecuted;
        if (!_runForever && _timesExecuted > _repeat) {
            cancel();
            return;
        }
        if (_removed || _scheduler->isCurrentTargetSalvaged()) {
            return;
        }
    }
}

// TimerTargetCallback

bool TimerTargetCallback::initWithCallback(Scheduler *scheduler, const std::function<void(float)> &callback, void *target,
                                           const std::string &key, float seconds, unsigned int repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt) {
    if (_callback) {
        _callback(dt);
    }
}

void TimerTargetCallback::cancel() { _scheduler->unscheduleTimer(this, _target); }

// Scheduler

Scheduler::Scheduler() { _functionsToPerform.reserve(30); }

Scheduler::~Scheduler() {
    unscheduleAll();
    for (HashTimerEntry *entry : _entries) {
        delete entry; // only entries salvaged by a walk that never finished can remain
    }
}

Scheduler::HashTimerEntry *Scheduler::findEntry(void *target) const {
    auto found = _hashForTimers.find(target);
    return found == _hashForTimers.end() ? nullptr : found->second;
}

void Scheduler::schedule(const std::function<void(float)> &callback, void *target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string &key) {
    HashTimerEntry *entry = findEntry(target);
    if (entry == nullptr) {
        entry = new HashTimerEntry();
        entry->target = target;
        entry->paused = paused;
        entry->slot = _entries.size();
        _entries.push_back(entry);
        _hashForTimers.emplace(target, entry);
    }

    for (Timer *timer : entry->timers) {
        auto *callbackTimer = dynamic_cast<TimerTargetCallback *>(timer);
        if (callbackTimer != nullptr && callbackTimer->getKey() == key) {
            OX_LOGD("OXScheduler#scheduleSelector. Selector already scheduled. Updating interval from: %.4f to %.4f",
                    timer->getInterval(), interval);
            timer->setInterval(interval);
            return;
        }
    }
    if (entry->timers.empty() && entry->timers.capacity() < 10) {
        entry->timers.reserve(10);
    }

    auto *timer = new TimerTargetCallback();
    timer->addRef();
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    entry->timers.push_back(timer);
}

void Scheduler::schedule(const std::function<void(float)> &callback, void *target, float interval, bool paused,
                         const std::string &key) {
    schedule(callback, target, interval, REPEAT_FOREVER, 0.0F, paused, key);
}

void Scheduler::unschedule(const std::string &key, void *target) {
    if (target == nullptr || key.empty()) {
        return;
    }
    HashTimerEntry *entry = findEntry(target);
    if (entry == nullptr) {
        return;
    }
    for (size_t i = 0; i < entry->timers.size(); ++i) {
        auto *timer = dynamic_cast<TimerTargetCallback *>(entry->timers[i]);
        if (timer != nullptr && timer->getKey() == key) {
            removeTimerAt(entry, i);
            return;
        }
    }
}

void Scheduler::unscheduleTimer(Timer *timer, void *target) {
    HashTimerEntry *entry = findEntry(target);
    if (entry == nullptr) {
        return;
    }
    auto found = std::find(entry->timers.begin(), entry->timers.end(), timer);
    if (found != entry->timers.end()) {
        removeTimerAt(entry, static_cast<size_t>(found - entry->timers.begin()));
    }
}

void Scheduler::removeTimerAt(HashTimerEntry *entry, size_t i) {
    Timer *timer = entry->timers[i];
    // The timer being updated must outlive its own update: the walk drops this reference.
    if (timer == entry->currentTimer && !entry->currentTimerSalvaged) {
        timer->addRef();
        entry->currentTimerSalvaged = true;
    }
    timer->_removed = true;
    entry->timers.erase(entry->timers.begin() + static_cast<std::ptrdiff_t>(i));
    timer->release();
    if (entry->timerIndex >= static_cast<int>(i)) {
        --entry->timerIndex;
    }
    if (entry->timers.empty()) {
        if (entry == _currentTarget) {
            _currentTargetSalvaged = true;
        } else {
            removeHashElement(entry);
        }
    }
}

void Scheduler::unscheduleAllForTarget(void *target) {
    if (target == nullptr) {
        return;
    }
    HashTimerEntry *entry = findEntry(target);
    if (entry == nullptr) {
        return;
    }
    if (entry->currentTimer != nullptr && !entry->currentTimerSalvaged) {
        for (Timer *timer : entry->timers) {
            if (timer == entry->currentTimer) {
                timer->addRef();
                entry->currentTimerSalvaged = true;
                break;
            }
        }
    }
    std::vector<Timer *> timers;
    timers.swap(entry->timers);
    for (Timer *timer : timers) {
        timer->_removed = true;
        timer->release();
    }
    if (entry == _currentTarget) {
        _currentTargetSalvaged = true;
    } else {
        removeHashElement(entry);
    }
}

void Scheduler::unscheduleAll() {
    std::vector<void *> targets;
    targets.reserve(_hashForTimers.size());
    for (const auto &[target, entry] : _hashForTimers) {
        targets.push_back(target);
    }
    for (void *target : targets) {
        unscheduleAllForTarget(target);
    }
}

bool Scheduler::isScheduled(const std::string &key, void *target) const {
    const HashTimerEntry *entry = findEntry(target);
    if (entry == nullptr) {
        return false;
    }
    for (Timer *timer : entry->timers) {
        const auto *callbackTimer = dynamic_cast<const TimerTargetCallback *>(timer);
        if (callbackTimer != nullptr && callbackTimer->getKey() == key) {
            return true;
        }
    }
    return false;
}

void Scheduler::pauseTarget(void *target) {
    if (HashTimerEntry *entry = findEntry(target); entry != nullptr) {
        entry->paused = true;
    }
}

void Scheduler::resumeTarget(void *target) {
    if (HashTimerEntry *entry = findEntry(target); entry != nullptr) {
        entry->paused = false;
    }
}

bool Scheduler::isTargetPaused(void *target) const {
    const HashTimerEntry *entry = findEntry(target);
    return entry != nullptr && entry->paused;
}

void Scheduler::removeHashElement(HashTimerEntry *entry) {
    if (entry == nullptr) {
        return;
    }
    for (Timer *timer : entry->timers) {
        timer->_removed = true;
        timer->release();
    }
    entry->timers.clear();
    _hashForTimers.erase(entry->target);
    _entries[entry->slot] = nullptr;
    ++_freeSlots;
    delete entry;
    if (_updateDepth == 0 && _freeSlots * 2 > _entries.size()) {
        compactEntries();
    }
}

void Scheduler::compactEntries() {
    size_t kept = 0;
    for (HashTimerEntry *entry : _entries) {
        if (entry != nullptr) {
            entry->slot = kept;
            _entries[kept++] = entry;
        }
    }
    _entries.resize(kept);
    _freeSlots = 0;
}

void Scheduler::update(float dt) {
    ++_updateDepth;
    // Entries appended meanwhile are walked too; removed ones leave null slots.
    for (size_t i = 0; i < _entries.size(); ++i) {
        HashTimerEntry *entry = _entries[i];
        if (entry == nullptr) {
            continue;
        }
        HashTimerEntry *const previousTarget = _currentTarget;
        const bool previousSalvaged = _currentTargetSalvaged;
        _currentTarget = entry;
        _currentTargetSalvaged = false;
        if (!entry->paused) {
            for (entry->timerIndex = 0; entry->timerIndex < static_cast<int>(entry->timers.size()); ++entry->timerIndex) {
                entry->currentTimer = entry->timers[static_cast<size_t>(entry->timerIndex)];
                entry->currentTimerSalvaged = false;
                entry->currentTimer->update(dt);
                if (entry->currentTimerSalvaged) {
                    entry->currentTimer->release();
                }
                entry->currentTimer = nullptr;
            }
        }
        const bool salvaged = _currentTargetSalvaged;
        _currentTarget = previousTarget;
        _currentTargetSalvaged = previousSalvaged;
        if (salvaged && entry->timers.empty()) {
            removeHashElement(entry);
        }
    }
    if (--_updateDepth == 0 && _freeSlots > 0) {
        compactEntries();
    }
    runFunctionsToBePerformedInOrvixThread();
}

// Engine-thread function queue

namespace {

// Time since the start of a queue run, read before every function. Reading the steady clock
// costs more than a trivial posted function, so on x86-64 the time-stamp counter says when a
// real reading is due: the counter ticks at least once per nanosecond, so fewer than
// SKIP_TICKS ticks since the last reading mean less than SKIP_TICKS ns have passed, and the
// budget is still kept to within that.
class BudgetClock {
public:
    explicit BudgetClock(std::chrono::steady_clock::time_point start) : _start(start) { mark(); }

    int64_t elapsedNs() {
#if defined(__x86_64__)
        if (__rdtsc() - _markTicks < SKIP_TICKS) {
            return _elapsedNs;
        }
#endif
        mark();
        return _elapsedNs;
    }

private:
    static constexpr uint64_t SKIP_TICKS = 20'000;

    void mark() {
#if defined(__x86_64__)
        _markTicks = __rdtsc();
#endif
        _elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - _start).count();
    }

    std::chrono::steady_clock::time_point _start;
    uint64_t _markTicks{0};
    int64_t _elapsedNs{0};
};

} // namespace

void Scheduler::performFunctionInOrvixThread(const std::function<void()> &function) {
    if (!function) {
        OX_LOGE("Scheduler: an empty function cannot be queued for the engine thread");
        return;
    }
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(function);
}

void Scheduler::runFunctionsToBePerformedInOrvixThread() {
    const auto start = std::chrono::steady_clock::now();
    // Take the queue in one swap so that posting threads wait only for that; the spare list
    // keeps its capacity from run to run.
    std::vector<std::function<void()>> running;
    running.swap(_spareFunctions);
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        if (_functionsToPerform.empty()) {
            running.swap(_spareFunctions);
            return;
        }
        running.swap(_functionsToPerform);
    }

    BudgetClock clock(start);
    size_t next = 0;
    for (; next < running.size(); ++next) {
        if (next > 0 && clock.elapsedNs() > FUNCTION_BUDGET_NS) {
            break;
        }
        running[next]();
    }
    if (next < running.size()) {
        // What did not fit runs first next time, ahead of functions posted meanwhile.
        std::lock_guard<std::mutex> lock(_performMutex);
        _functionsToPerform.insert(_functionsToPerform.begin(), std::make_move_iterator(running.begin() + static_cast<std::ptrdiff_t>(next)),
                                   std::make_move_iterator(running.end()));
    }
    running.clear();
    if (running.capacity() > _spareFunctions.capacity()) {
        running.swap(_spareFunctions);
    }
}

void Scheduler::removeAllFunctionsToBePerformedInOrvixThread() {
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.clear();
}

} // namespace ox
