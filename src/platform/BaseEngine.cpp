#include "platform/BaseEngine.h"

#include <mutex>
#include <utility>

namespace ox {

namespace {

using CurrentLookup = std::function<std::shared_ptr<BaseEngine>()>;

// Never destroyed: threads and destructors that run while the process exits may still ask.
std::mutex &lookupMutex() {
    static auto *mutex = new std::mutex;
    return *mutex;
}

CurrentLookup &currentLookup() {
    static auto *lookup = new CurrentLookup;
    return *lookup;
}

} // namespace

std::shared_ptr<BaseEngine> BaseEngine::getCurrent() {
    CurrentLookup lookup;
    {
        std::lock_guard<std::mutex> lock(lookupMutex());
        lookup = currentLookup();
    }
    return lookup ? lookup() : nullptr;
}

void BaseEngine::setCurrentLookup(CurrentLookup lookup) {
    std::lock_guard<std::mutex> lock(lookupMutex());
    currentLookup() = std::move(lookup);
}

int32_t BaseEngine::addStatusChangeListener(EngineStatusCallback callback, bool once) {
    // An empty callable registers nothing, as with the target events.
    if (!callback) return 0;
    using Wrap = event::intl::TgtEvtFnTrait<EngineStatusChange, EngineStatusCallback>;
    auto *listener = new event::TargetEventListener<EngineStatusChange>(Wrap::wrap(std::move(callback)));
    listener->onceState = once ? 1 : 0;
    return _statusListeners.add(listener);
}

void BaseEngine::removeStatusChangeListener(int32_t id) { _statusListeners.remove(id); }

size_t BaseEngine::getStatusChangeListenerCount() const { return _statusListeners.size(); }

void BaseEngine::emitStatusChange(EngineStatus status) { _statusListeners.emit(this, status); }

} // namespace ox
