#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>

// Target events: events an engine object raises on itself, each type declared inside the
// raising class (OX_DECLARE_TARGET_EVENT) and listened to on one object at a time, unlike the
// process-wide bus of EventBus.h.
namespace ox::event {

// What one raised event carries to its listeners: the raising object and the arguments.
template <typename EventT>
struct Event {
    using TargetType = typename EventT::TargetType;
    TargetType *target{nullptr};
    TargetType *currentTarget{nullptr};
    typename EventT::ArgTypes args;
};

// The part of a listener that the list holding it sees.
class TargetEventListenerBase {
public:
    virtual ~TargetEventListenerBase() = default;
    // The name of the event type listened to, as declared ("EngineStatusChange").
    virtual const char *getEventName() const = 0;

    int32_t id{-1}; // -1 until the listener joins a list
    TargetEventListenerBase *next{nullptr};
    TargetEventListenerBase *prev{nullptr};
    bool enabled{true};
    int32_t onceState{0}; // 0 every time, 1 call once, 2 spent
    bool removed{false};  // removed while its list was raising; deleted when that ends

protected:
    TargetEventListenerBase() = default;
    TargetEventListenerBase(const TargetEventListenerBase &) = delete;
    TargetEventListenerBase &operator=(const TargetEventListenerBase &) = delete;
};

template <typename EventT>
class TargetEventListener final : public TargetEventListenerBase {
public:
    using TargetType = typename EventT::TargetType;
    using Callback = std::function<void(TargetType *, Event<EventT> *)>;

    explicit TargetEventListener(Callback fn) : callback(std::move(fn)) {}
    const char *getEventName() const override { return EventT::EVENT_NAME; }

    Callback callback;
};

namespace intl {

template <typename EventT, typename Fn, typename ArgTuple = typename EventT::ArgTypes>
struct TgtEvtFnTrait;

// Adapts a callable of (target, arguments...) to a listener's callback, which takes the
// arguments out of the event record in their declared order.
template <typename EventT, typename Fn, typename... Args>
struct TgtEvtFnTrait<EventT, Fn, std::tuple<Args...>> {
    static typename TargetEventListener<EventT>::Callback wrap(Fn fn) {
        return [fn = std::move(fn)](typename EventT::TargetType *target, Event<EventT> *event) {
            std::apply([&](Args &...args) { fn(target, args...); }, event->args);
        };
    }
};

} // namespace intl

// The listeners of one event type on one object: a circular list in joining order, ids counted
// from 2, and the depth of the raisings under way.
template <typename EventT>
class TargetEventList {
public:
    using TargetType = typename EventT::TargetType;
    using Listener = TargetEventListener<EventT>;

    TargetEventList() = default;
    ~TargetEventList() {
        while (_head) {
            Listener *listener = static_cast<Listener *>(_head);
            unlink(listener);
            delete listener;
        }
    }
    TargetEventList(const TargetEventList &) = delete;
    TargetEventList &operator=(const TargetEventList &) = delete;

    // Takes the listener, appends it and returns its new id.
    int32_t add(Listener *listener) {
        listener->id = ++_idCounter;
        if (!_head) {
            listener->next = listener->prev = listener;
            _head = listener;
        } else {
            listener->next = _head;
            listener->prev = _head->prev;
            _head->prev->next = listener;
            _head->prev = listener;
        }
        return listener->id;
    }

    // Unlinks and deletes the listener of that id; during a raising it is only disabled, and
    // goes when the outermost raising ends (it may be the one running). Unknown ids do nothing.
    void remove(int32_t id) {
        TargetEventListenerBase *listener = find(id);
        if (!listener) return;
        if (_depth > 0) {
            listener->removed = true;
            return;
        }
        unlink(listener);
        delete static_cast<Listener *>(listener);
    }

    // Calls every enabled, unspent listener in joining order (one added meanwhile included) with
    // the target and an event record of the arguments.
    template <typename... CallArgs>
    void emit(TargetType *target, CallArgs &&...args) {
        if (!_head) return;
        Event<EventT> record{target, target, typename EventT::ArgTypes(std::forward<CallArgs>(args)...)};
        ++_depth;
        TargetEventListenerBase *listener = _head;
        do {
            if (listener->enabled && !listener->removed && listener->onceState != 2) {
                if (listener->onceState == 1) listener->onceState = 2;
                static_cast<Listener *>(listener)->callback(target, &record);
            }
            listener = listener->next;
        } while (listener != _head);
        if (--_depth == 0) purgeRemoved();
    }

    size_t size() const {
        size_t count = 0;
        forEach([&](const TargetEventListenerBase *l) { count += l->removed ? 0 : 1; });
        return count;
    }
    // The listener of that id, or null.
    TargetEventListenerBase *find(int32_t id) const {
        TargetEventListenerBase *found = nullptr;
        forEach([&](TargetEventListenerBase *l) {
            if (!found && l->id == id && !l->removed) found = l;
        });
        return found;
    }

private:
    template <typename Fn>
    void forEach(Fn &&fn) const {
        if (!_head) return;
        TargetEventListenerBase *l = _head;
        do {
            fn(l);
            l = l->next;
        } while (l != _head);
    }

    void unlink(TargetEventListenerBase *listener) {
        if (listener->next == listener) {
            _head = nullptr;
        } else {
            listener->prev->next = listener->next;
            listener->next->prev = listener->prev;
            if (_head == listener) _head = listener->next;
        }
        listener->next = listener->prev = nullptr;
    }

    void purgeRemoved() {
        for (TargetEventListenerBase *l = _head; l;) {
            TargetEventListenerBase *next = l->next == _head ? nullptr : l->next;
            if (l->removed) {
                unlink(l);
                delete static_cast<Listener *>(l);
            }
            l = _head ? next : nullptr;
        }
    }

    TargetEventListenerBase *_head{nullptr};
    int32_t _idCounter{1};
    int32_t _depth{0};
};

} // namespace ox::event

// Declares, inside the raising class, a target event whose listeners get a pointer to the class
// followed by the given argument types.
#define OX_DECLARE_TARGET_EVENT(EventName, TargetClass, ...)     \
    struct EventName {                                           \
        using TargetType = TargetClass;                          \
        using ArgTypes = std::tuple<__VA_ARGS__>;                \
        static constexpr const char *EVENT_NAME = #EventName;    \
    }
