#include "plugins/bus/EventBus.h"
#include "base/ProcessLifetime.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace ox::plugin {

namespace {
std::unordered_map<BusType, std::unique_ptr<EventBus>> &buses() {
    static ProcessLifetime<std::unordered_map<BusType, std::unique_ptr<EventBus>>> map;
    return *map;
}
} // namespace

EventBus *EventBus::acquire(BusType type) {
    auto &slot = buses()[type];
    if (!slot) {
        slot = std::make_unique<EventBus>();
    }
    return slot.get();
}

void EventBus::addListener(Listener *listener) { _listeners.push_back(listener); }

void EventBus::removeListener(Listener *listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end()) return;
    if (_dispatchDepth > 0) {
        *it = nullptr;
    } else {
        _listeners.erase(it);
    }
}

size_t EventBus::listenerCount() const {
    return static_cast<size_t>(std::count_if(_listeners.begin(), _listeners.end(), [](Listener *l) { return l != nullptr; }));
}

void EventBus::dispatch(EventBase *event) {
    const char *signature = event->signature();
    ++_dispatchDepth;
    // By index, with counts taken up front: handlers may add listeners (growing the vector) or
    // handlers, and may destroy listeners, the one being called included.
    const size_t listenerTotal = _listeners.size();
    for (size_t i = 0; i < listenerTotal; ++i) {
        const size_t handlerTotal = _listeners[i] ? _listeners[i]->handlers().size() : 0;
        for (size_t h = 0; h < handlerTotal && _listeners[i]; ++h) {
            const std::shared_ptr<HandlerBase> handler = _listeners[i]->handlers()[h]; // lives through its call
            if (std::strcmp(handler->signature(), signature) == 0) {
                handler->invoke(event);
            }
        }
    }
    if (--_dispatchDepth == 0) {
        std::erase(_listeners, nullptr);
    }
}

Listener::Listener(BusType type) : Listener(EventBus::acquire(type)) {}

Listener::Listener(BusType type, const char * /*name*/) : Listener(EventBus::acquire(type)) {}

Listener::Listener(EventBus *bus) : _bus(bus) { _bus->addListener(this); }

Listener::~Listener() { _bus->removeListener(this); }

void loadAllPlugins() { ox_load_all_plugins(); }

} // namespace ox::plugin

extern "C" void ox_load_all_plugins() {}
