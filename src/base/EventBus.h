#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <vector>

#include "base/Log.h"

// The process-wide engine bus: one listener list per event type. Listeners added or removed
// while an event of that type is being announced take effect when the outermost announcement
// ends, removals first.
namespace ox::event {

class BusEventListenerBase;

struct BusEventListenerEntry {
    BusEventListenerEntry *next{nullptr};
    BusEventListenerEntry *prev{nullptr};
    BusEventListenerBase *listener{nullptr};
    bool pending{false}; // linked in the pending ring rather than the listener ring
};

class BusEventListenerBase {
public:
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    BusEventListenerEntry *entry() const { return _entry; }

protected:
    BusEventListenerBase() : _entry(new BusEventListenerEntry{nullptr, nullptr, this, false}) {}
    ~BusEventListenerBase() = default;
    BusEventListenerBase(const BusEventListenerBase &) = delete;
    BusEventListenerBase &operator=(const BusEventListenerBase &) = delete;

    BusEventListenerEntry *_entry;
    bool _enabled{true};
};

class BusEventListenerContainer {
public:
    virtual ~BusEventListenerContainer() = default;

    void addListener(BusEventListenerBase *listener);
    // Frees the listener's entry, at once or when the running announcement ends.
    void removeListener(BusEventListenerBase *listener);
    void addOrRemovePendingListeners();

    BusEventListenerEntry *head() const { return _head; }
    bool hasPendingChanges() const { return _pendingHead || !_removed.empty(); }

    int32_t depth{0};

private:
    void unlink(BusEventListenerEntry *entry);

    BusEventListenerEntry *_head{nullptr};
    BusEventListenerEntry *_pendingHead{nullptr};
    std::vector<BusEventListenerEntry *> _removed;
};

// One container per event type, created on first use and kept until the process ends.
template <typename EventT>
struct BusEventListenerDB {
    static BusEventListenerContainer *container() {
        if (!ctn) {
            ctn = new BusEventListenerContainer();
        }
        return ctn;
    }
    static inline BusEventListenerContainer *ctn{nullptr};
};

template <typename EventT, typename ArgsTuple = typename EventT::ArgTypes>
class Listener;

// A bus listener for EventT; usually a member of its owner, which binds the callback.
template <typename EventT, typename... Args>
class Listener<EventT, std::tuple<Args...>> : public BusEventListenerBase {
public:
    using Callback = std::function<void(Args...)>;

    Listener() { BusEventListenerDB<EventT>::container()->addListener(this); }
    template <typename Fn>
    explicit Listener(Fn &&fn) : Listener() {
        bind(std::forward<Fn>(fn));
    }
    ~Listener() { BusEventListenerDB<EventT>::container()->removeListener(this); }

    template <typename Fn>
    void bind(Fn &&fn) {
        _callback = std::forward<Fn>(fn);
    }
    void reset() { _callback = nullptr; }
    bool hasCallback() const { return static_cast<bool>(_callback); }

    template <typename... CallArgs>
    void invoke(CallArgs &&...args) {
        _callback(std::forward<CallArgs>(args)...);
    }

private:
    Callback _callback;
};

// Announces one event to every enabled listener of its type.
template <typename EventT, typename... CallArgs>
void broadcast(CallArgs &&...args) {
    BusEventListenerContainer *ctn = BusEventListenerDB<EventT>::container();
    ++ctn->depth;
    if (BusEventListenerEntry *head = ctn->head()) {
        BusEventListenerEntry *entry = head;
        BusEventListenerEntry *next = nullptr;
        do {
            next = entry->next;
            if (entry->listener) {
                auto *listener = static_cast<Listener<EventT> *>(entry->listener);
                if (listener->isEnabled() && listener->hasCallback()) {
                    listener->invoke(args...);
                } else {
                    OX_LOGD("EventBus[%s] has no listener found!", EventT::BUS_NAME);
                }
            }
            entry = next;
        } while (next != ctn->head() && next != nullptr);
    }
    if (--ctn->depth == 0 && ctn->hasPendingChanges()) {
        ctn->addOrRemovePendingListeners();
    }
}

} // namespace ox::event

// Declares a bus event type whose callbacks take the given argument types.
#define OX_DECLARE_BUS_EVENT(EventName, BusName, ...)            \
    struct EventName {                                           \
        using ArgTypes = std::tuple<__VA_ARGS__>;                \
        static constexpr const char *BUS_NAME = #BusName;        \
        static constexpr const char *EVENT_NAME = #EventName;    \
    }
