#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/TargetEvent.h"

namespace ox {

class Scheduler;

// The engine interface the application and the platform see. Always owned by the shared
// pointer made for the concrete engine, so the destructor need not be virtual.
class BaseEngine : public std::enable_shared_from_this<BaseEngine> {
public:
    enum class EngineStatus : int32_t { ON_START = 0, ON_PAUSE = 1, ON_RESUME = 2, ON_CLOSE = 3 };

    // The engine's status event, raised on the engine itself.
    OX_DECLARE_TARGET_EVENT(EngineStatusChange, BaseEngine, EngineStatus);
    // Sender and status of one status change.
    using EngineStatusCallback = std::function<void(BaseEngine *, EngineStatus)>;
    using SchedulerPtr = std::shared_ptr<Scheduler>;

    static std::shared_ptr<BaseEngine> createEngine();
    // The current application's engine, for the areas above the platform that reach it; null
    // when there is none. The application installs the lookup when it starts.
    static std::shared_ptr<BaseEngine> getCurrent();
    static void setCurrentLookup(std::function<std::shared_ptr<BaseEngine>()> lookup);

    virtual int32_t init() = 0;
    virtual int32_t run() = 0;
    virtual int32_t pause() = 0;
    virtual int32_t resume() = 0;
    virtual int32_t restart() = 0;
    virtual void close() = 0;
    virtual uint32_t getTotalFrames() const = 0;
    virtual void setPreferredFramesPerSecond(int fps) = 0;
    virtual SchedulerPtr getScheduler() const = 0;
    virtual bool isInited() const = 0;

    // Listeners of the engine's status changes, called in registration order. Returns the id
    // that removes the listener again; ids start at 2. An empty callable registers nothing and
    // gives id 0.
    int32_t addStatusChangeListener(EngineStatusCallback callback, bool once = false);
    void removeStatusChangeListener(int32_t id);
    size_t getStatusChangeListenerCount() const;
    void emitStatusChange(EngineStatus status);

protected:
    BaseEngine() = default;
    ~BaseEngine() = default;

private:
    event::TargetEventList<EngineStatusChange> _statusListeners;
};

} // namespace ox
