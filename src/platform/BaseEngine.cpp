#include "platform/BaseEngine.h"

#include <utility>

#include "base/SharedSlot.h"

namespace ox {

namespace {

using CurrentLookup = std::function<std::shared_ptr<BaseEngine>()>;

SharedSlot<CurrentLookup> &currentLookup() {
    static SharedSlot<CurrentLookup> &slot = SharedSlot<CurrentLookup>::make();
    return slot;
}

} // namespace

std::shared_ptr<BaseEngine> BaseEngine::getCurrent() {
    const CurrentLookup lookup = currentLookup().get();
    return lookup ? lookup() : nullptr;
}

void BaseEngine::setCurrentLookup(CurrentLookup lookup) { currentLookup().set(std::move(lookup)); }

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
