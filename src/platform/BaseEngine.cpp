#include "platform/BaseEngine.h"

#include <algorithm>

namespace ox {

int32_t BaseEngine::addStatusChangeListener(EngineStatusCallback callback, bool once) {
    StatusListener listener;
    listener.id = ++_statusListenerIdCounter;
    listener.onceState = once ? 1 : 0;
    listener.callback = std::move(callback);
    _statusListeners.push_back(std::move(listener));
    return _statusListeners.back().id;
}

void BaseEngine::removeStatusChangeListener(int32_t id) {
    auto it = std::find_if(_statusListeners.begin(), _statusListeners.end(),
                           [id](const StatusListener &l) { return l.id == id && !l.removed; });
    if (it == _statusListeners.end()) {
        return;
    }
    if (_statusEmitDepth > 0) {
        // The running emission may be inside this listener's callback: erase once it is over.
        it->removed = true;
        return;
    }
    _statusListeners.erase(it);
}

size_t BaseEngine::getStatusChangeListenerCount() const {
    return std::count_if(_statusListeners.begin(), _statusListeners.end(), [](const StatusListener &l) { return !l.removed; });
}

void BaseEngine::emitStatusChange(EngineStatus status) {
    if (_statusListeners.empty()) {
        return;
    }
    ++_statusEmitDepth;
    // Listeners added during the emission are appended and reached by this walk as well.
    for (auto &listener : _statusListeners) {
        if (!listener.enabled || listener.removed || listener.onceState == 2) {
            continue;
        }
        if (listener.onceState == 1) {
            listener.onceState = 2;
        }
        listener.callback(this, status);
    }
    if (--_statusEmitDepth == 0) {
        _statusListeners.remove_if([](const StatusListener &l) { return l.removed; });
    }
}

} // namespace ox
