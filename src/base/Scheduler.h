#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/RefCounted.h"

namespace ox {

class Scheduler;

// Repeat count of a timer that never ends (−2 as a signed 32-bit number).
constexpr unsigned int REPEAT_FOREVER = 0xFFFFFFFEU;

// One timer of a target. Its first update only starts the clock; later updates fire it once per
// interval, catching up after a long frame, with the interval (not the frame time) as argument.
// One update fires it at most MAX_FIRINGS_PER_UPDATE times; the firings beyond are dropped.
class Timer : public RefCounted {
public:
    ~Timer() override = default;

    static constexpr unsigned int MAX_FIRINGS_PER_UPDATE = 10000;

    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    void update(float dt);

    virtual void trigger(float dt) = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    unsigned int getTimesExecuted() const { return _timesExecuted; }
    float getElapsed() const { return _elapsed; }

protected:
    Timer() = default;

    Scheduler *_scheduler{nullptr};
    float _elapsed{-1.0F};
    bool _runForever{false};
    bool _useDelay{false};
    unsigned int _timesExecuted{0};
    unsigned int _repeat{0};
    float _delay{0.0F};
    float _interval{0.0F};

private:
    friend class Scheduler;
    // Set when the scheduler drops the timer, so a timer removed by its own callback stops firing.
    bool _removed{false};
};

class TimerTargetCallback : public Timer {
public:
    TimerTargetCallback() = default;

    bool initWithCallback(Scheduler *scheduler, const std::function<void(float)> &callback, void *target,
                          const std::string &key, float seconds, unsigned int repeat, float delay);

    void trigger(float dt) override;
    void cancel() override;

    const std::function<void(float)> &getCallback() const { return _callback; }
    const std::string &getKey() const { return _key; }
    void *getTarget() const { return _target; }

private:
    void *_target{nullptr};
    std::function<void(float)> _callback;
    std::string _key;
};

// Per-target keyed timers advanced once per frame, and the queue through which other threads
// hand functions to the engine thread. Only performFunctionInOrvixThread may be called from
// other threads; everything else belongs to the engine thread.
class Scheduler {
public:
    struct HashTimerEntry {
        std::vector<Timer *> timers; // each holds one reference
        void *target{nullptr};
        int timerIndex{0};
        Timer *currentTimer{nullptr};
        bool currentTimerSalvaged{false};
        bool paused{false};
        size_t slot{0}; // position in the update order
    };

    // How long one run of the engine-thread queue may take before the rest waits.
    static constexpr int64_t FUNCTION_BUDGET_NS = 16'999'999;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    void schedule(const std::function<void(float)> &callback, void *target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string &key);
    void schedule(const std::function<void(float)> &callback, void *target, float interval, bool paused,
                  const std::string &key);
    void unschedule(const std::string &key, void *target);
    void unscheduleAllForTarget(void *target);
    void unscheduleAll();
    bool isScheduled(const std::string &key, void *target) const;

    void pauseTarget(void *target);
    void resumeTarget(void *target);
    bool isTargetPaused(void *target) const;

    // Advances every timer, then runs the engine-thread queue.
    void update(float dt);

    void performFunctionInOrvixThread(const std::function<void()> &function);
    void runFunctionsToBePerformedInOrvixThread();
    void removeAllFunctionsToBePerformedInOrvixThread();

    void removeHashElement(HashTimerEntry *entry);
    // Drops this timer of the target, whatever its key: how a timer whose repeats are used up
    // ends, even one scheduled with an empty key or a null target, which unschedule ignores.
    void unscheduleTimer(Timer *timer, void *target);

    bool isCurrentTargetSalvaged() const { return _currentTargetSalvaged; }

private:
    HashTimerEntry *findEntry(void *target) const;
    void removeTimerAt(HashTimerEntry *entry, size_t index);
    void compactEntries();

    std::unordered_map<void *, HashTimerEntry *> _hashForTimers;
    // Update order. Entries removed during an update leave a null slot until the walk ends,
    // so the walk survives callbacks that add or remove targets.
    std::vector<HashTimerEntry *> _entries;
    size_t _freeSlots{0};
    int _updateDepth{0};

    HashTimerEntry *_currentTarget{nullptr};
    bool _currentTargetSalvaged{false};

    std::vector<std::function<void()>> _functionsToPerform;
    std::vector<std::function<void()>> _spareFunctions; // engine thread only; keeps its capacity
    std::mutex _performMutex;
};

} // namespace ox
