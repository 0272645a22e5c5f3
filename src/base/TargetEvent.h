#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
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

// Only pointers and callables that say whether they hold a target (std::function) can be
// empty; a lambda converts to a function pointer that never is.
template <typename Fn>
constexpr bool mayBeEmpty = std::is_pointer_v<Fn> || std::is_member_pointer_v<Fn> ||
                            requires(const Fn &fn) { fn.operator bool(); };

} // namespace intl

// The ring of listeners behind one event type on one object, whatever the type: a circular list
// in joining order and the depth of the raisings under way. Owns its listeners.
class TargetEventListBase {
public:
    TargetEventListBase() = default;
    virtual ~TargetEventListBase() { deleteAll(); }
    TargetEventListBase(const TargetEventListBase &) = delete;
    TargetEventListBase &operator=(const TargetEventListBase &) = delete;

    // Unlinks and deletes the listener of that id; during a raising it is only disabled, and
    // goes when the outermost raising ends (it may be the one running). False for an unknown id.
    bool remove(int32_t id) {
        TargetEventListenerBase *listener = find(id);
        if (!listener) return false;
        if (_depth > 0) {
            listener->removed = true;
            return true;
        }
        unlink(listener);
        delete listener;
        return true;
    }

    // Removes every listener, with the same rule as remove during a raising.
    void clear() {
        if (_depth > 0) {
            forEach([](TargetEventListenerBase *l) { l->removed = true; });
            return;
        }
        deleteAll();
    }

    bool empty() const { return _head == nullptr; }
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

protected:
    // Takes the listener and appends it under the given id.
    int32_t link(TargetEventListenerBase *listener, int32_t id) {
        listener->id = id;
        if (!_head) {
            listener->next = listener->prev = listener;
            _head = listener;
        } else {
            listener->next = _head;
            listener->prev = _head->prev;
            _head->prev->next = listener;
            _head->prev = listener;
        }
        return id;
    }

    // Calls fn on every enabled, unspent listener in joining order, among those present when the
    // walk began: one added meanwhile waits for the next raising, so a listener that registers
    // listeners cannot keep its own raising going. The last of them stays linked until the walk
    // ends (removal during a raising only marks), so it marks the end.
    template <typename Fn>
    void walk(Fn &&fn) {
        if (!_head) return;
        ++_depth;
        TargetEventListenerBase *listener = _head;
        TargetEventListenerBase *const last = _head->prev;
        for (;;) {
            if (listener->enabled && !listener->removed && listener->onceState != 2) {
                if (listener->onceState == 1) listener->onceState = 2;
                fn(listener);
            }
            if (listener == last) break;
            listener = listener->next;
        }
        if (--_depth == 0) purgeRemoved();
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

    void deleteAll() {
        while (_head) {
            TargetEventListenerBase *listener = _head;
            unlink(listener);
            delete listener;
        }
    }

    void purgeRemoved() {
        for (TargetEventListenerBase *l = _head; l;) {
            TargetEventListenerBase *next = l->next == _head ? nullptr : l->next;
            if (l->removed) {
                unlink(l);
                delete l;
            }
            l = _head ? next : nullptr;
        }
    }

    TargetEventListenerBase *_head{nullptr};
    int32_t _depth{0};
};

// The listeners of one event type on one object, with ids counted from 2.
template <typename EventT>
class TargetEventList : public TargetEventListBase {
public:
    using TargetType = typename EventT::TargetType;
    using Listener = TargetEventListener<EventT>;

    // Takes the listener, appends it and returns its new id.
    int32_t add(Listener *listener) { return link(listener, ++_idCounter); }
    // Takes the listener and appends it under an id the caller counts (see TargetEventSource).
    int32_t add(Listener *listener, int32_t id) { return link(listener, id); }

    // Calls every enabled, unspent listener present when it began, in joining order, with the
    // target and an event record of the arguments.
    template <typename... CallArgs>
    void emit(TargetType *target, CallArgs &&...args) {
        if (empty()) return;
        Event<EventT> record{target, target, typename EventT::ArgTypes(std::forward<CallArgs>(args)...)};
        walk([&](TargetEventListenerBase *l) { static_cast<Listener *>(l)->callback(target, &record); });
    }

private:
    int32_t _idCounter{1};
};

// Base of an object raising event types declared with a fixed slot (OX_DECLARE_TARGET_EVENT_AT):
// one list per slot, made with the object's first listener (most objects never get one), and
// ids from one counter of the object, counted from 2, so an id names one listener of the object.
template <typename TargetT, size_t SlotCount>
class TargetEventSource {
public:
    TargetEventSource() = default;
    TargetEventSource(const TargetEventSource &) = delete;
    TargetEventSource &operator=(const TargetEventSource &) = delete;

    // Registers fn(target, arguments...) for EventT and returns its id; a once-listener is spent
    // by its first call.
    // An empty callable registers nothing and gives id 0.
    template <typename EventT, typename Fn>
    int32_t on(Fn fn, bool once = false) {
        if constexpr (intl::mayBeEmpty<Fn>) {
            if (!static_cast<bool>(fn)) return 0;
        }
        auto *listener = new TargetEventListener<EventT>(intl::TgtEvtFnTrait<EventT, Fn>::wrap(std::move(fn)));
        listener->onceState = once ? 1 : 0;
        if (!_lists) _lists = std::make_unique<std::array<std::unique_ptr<TargetEventListBase>, SlotCount>>();
        auto &slot = (*_lists)[slotOf<EventT>()];
        if (!slot) slot = std::make_unique<TargetEventList<EventT>>();
        return static_cast<TargetEventList<EventT> *>(slot.get())->add(listener, ++_idCounter);
    }
    // Removes EventT's listener of that id; false when there is none.
    template <typename EventT>
    bool off(int32_t id) {
        TargetEventList<EventT> *list = listOf<EventT>();
        return list && list->remove(id);
    }
    template <typename EventT>
    size_t listenerCount() const {
        const TargetEventList<EventT> *list = listOf<EventT>();
        return list ? list->size() : 0;
    }
    template <typename EventT, typename... Args>
    void emit(Args &&...args) {
        if (TargetEventList<EventT> *list = listOf<EventT>()) list->emit(static_cast<TargetT *>(this), std::forward<Args>(args)...);
    }

protected:
    // Removes every listener of every type.
    void clearTargetEvents() {
        if (!_lists) return;
        for (auto &list : *_lists) {
            if (list) list->clear();
        }
    }

private:
    template <typename EventT>
    static constexpr size_t slotOf() {
        static_assert(std::is_same_v<typename EventT::TargetType, TargetT>, "event of another target");
        static_assert(EventT::SLOT < SlotCount, "slot out of range");
        return EventT::SLOT;
    }
    template <typename EventT>
    TargetEventList<EventT> *listOf() const {
        if (!_lists) return nullptr;
        return static_cast<TargetEventList<EventT> *>((*_lists)[slotOf<EventT>()].get());
    }

    std::unique_ptr<std::array<std::unique_ptr<TargetEventListBase>, SlotCount>> _lists;
    int32_t _idCounter{1};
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

// The same, for a target whose event types each take a fixed slot of its listener lists
// (see TargetEventSource).
#define OX_DECLARE_TARGET_EVENT_AT(EventName, TargetClass, Slot, ...) \
    struct EventName {                                                \
        using TargetType = TargetClass;                               \
        using ArgTypes = std::tuple<__VA_ARGS__>;                     \
        static constexpr const char *EVENT_NAME = #EventName;         \
        static constexpr size_t SLOT = Slot;                          \
    }
