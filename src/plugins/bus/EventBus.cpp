#include "plugins/bus/EventBus.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace ox::plugin {

namespace {
std::unordered_map<BusType, std::unique_ptr<EventBus>> &buses() {
    static std::unordered_map<BusType, std::unique_ptr<EventBus>> map;
    return map;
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
    if (it != _listeners.end()) {
        _listeners.erase(it);
    }
}

void EventBus::dispatch(EventBase *event) {
    const char *signature = event->signature();
    for (Listener *listener : _listeners) {
        for (const auto &handler : listener->handlers()) {
            if (std::strcmp(handler->signature(), signature) == 0) {
                handler->invoke(event);
            }
        }
    }
}

Listener::Listener(BusType type) : Listener(EventBus::acquire(type)) {}

Listener::Listener(BusType type, const char * /*name*/) : Listener(EventBus::acquire(type)) {}

Listener::Listener(EventBus *bus) : _bus(bus) { _bus->addListener(this); }

Listener::~Listener() { _bus->removeListener(this); }

void loadAllPlugins() { ox_load_all_plugins(); }

} // namespace ox::plugin

extern "C" void ox_load_all_plugins() {}
