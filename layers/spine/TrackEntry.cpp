#include <cmath>

#include "base/Log.h"
#include "spine/AnimationState.h"
#include "spine/MathUtil.h"

namespace spine {

void Listener::call(AnimationState *state, EventType type, TrackEntry *entry, Event *event) const {
    if (object != nullptr) {
        object->callback(state, type, entry, event);
    } else if (function != nullptr) {
        function(state, type, entry, event);
    }
}

TrackEntry::TrackEntry() = default;

TrackEntry::~TrackEntry() = default;

float TrackEntry::getAnimationTime() {
    if (_loop) {
        const float duration = _animationEnd - _animationStart;
        if (duration == 0) {
            return _animationStart;
        }
        return std::fmod(_trackTime, duration) + _animationStart;
    }
    return MathUtil::min(_trackTime + _animationStart, _animationEnd);
}

bool TrackEntry::isComplete() { return _trackTime >= _animationEnd - _animationStart; }

void TrackEntry::resetRotationDirections() { _timelinesRotation.clear(); }

void TrackEntry::reset() {
    _animation = nullptr;
    _next = _mixingFrom = _mixingTo = nullptr;
    setRendererObject(nullptr);
    _timelineMode.clear();
    _timelineHoldMix.clear();
    _timelinesRotation.clear();
    _listener = Listener();
}

void EventQueue::start(TrackEntry *entry) {
    _entries.add(EventQueueEntry(EventType_Start, entry));
    _state._animationsChanged = true;
}

void EventQueue::interrupt(TrackEntry *entry) { _entries.add(EventQueueEntry(EventType_Interrupt, entry)); }

void EventQueue::end(TrackEntry *entry) {
    _entries.add(EventQueueEntry(EventType_End, entry));
    _state._animationsChanged = true;
}

void EventQueue::dispose(TrackEntry *entry) { _entries.add(EventQueueEntry(EventType_Dispose, entry)); }

void EventQueue::complete(TrackEntry *entry) { _entries.add(EventQueueEntry(EventType_Complete, entry)); }

void EventQueue::event(TrackEntry *entry, Event *event) {
    _entries.add(EventQueueEntry(EventType_Event, entry, event));
}

void EventQueue::drain() {
    // Listeners that enable the queue again still do not re-enter the drain.
    if (_drainDisabled || _draining) {
        return;
    }
    _draining = true;
    // A listener may destroy the state: the destructor clears this flag, and nothing of the
    // state is touched once it is gone.
    bool alive = true;
    _state._drainAlive = &alive;
    AnimationState *state = &_state;
    // Listeners may queue more: the list may grow (and move) while it is walked.
    size_t i = 0;
    for (; i < _entries.size() && i < MaxDrained; ++i) {
        const EventQueueEntry queued = _entries[i];
        TrackEntry *entry = queued._entry;
        // An end is also the entry's dispose.
        const EventType types[2] = {queued._type, EventType_Dispose};
        const int count = queued._type == EventType_End ? 2 : 1;
        for (int t = 0; t < count; ++t) {
            const Listener entryListener = entry->_listener;
            entryListener.call(state, types[t], entry, queued._event);
            if (!alive) {
                return;
            }
            const Listener stateListener = state->_listener;
            stateListener.call(state, types[t], entry, queued._event);
            if (!alive) {
                return;
            }
            if (types[t] == EventType_Dispose) {
                state->recycle(entry);
            }
        }
    }
    if (i < _entries.size()) {
        if (!_boundLogged) {
            _boundLogged = true;
            OX_LOGE("spine: listeners raised more than %zu notifications in one drain; the rest wait for the next",
                    MaxDrained);
        }
        const size_t left = _entries.size() - i;
        for (size_t k = 0; k < left; ++k) {
            _entries[k] = _entries[i + k];
        }
        _entries.setSize(left, EventQueueEntry(EventType_Start, nullptr));
    } else {
        _entries.clear();
    }
    _state._drainAlive = nullptr;
    _draining = false;
}

} // namespace spine
