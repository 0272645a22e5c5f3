#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

// Events an object raises to listeners registered on that very object (a node, the root): one
// listener list per event kind, called in registration order. Listeners added while a kind is
// being raised are called in the same walk; removed ones are skipped at once and erased when the
// outermost walk of that kind ends.
namespace ox::event {

template <typename Owner, size_t KindCount>
class TargetEventTable {
public:
    TargetEventTable() = default;
    TargetEventTable(const TargetEventTable &) = delete;
    TargetEventTable &operator=(const TargetEventTable &) = delete;

    // Registers a listener of event E; returns its id (per table, from 1). A once-listener is
    // spent by its first call.
    template <typename E, typename Fn>
    uint32_t on(Fn &&fn, bool once = false) {
        static_assert(E::INDEX < KindCount);
        auto listener = std::make_unique<Listener<typename E::Callback>>();
        listener->id = _nextId++;
        listener->once = once;
        listener->fn = std::forward<Fn>(fn);
        const uint32_t id = listener->id;
        if (!_kinds) _kinds = std::make_unique<std::array<Kind, KindCount>>();
        (*_kinds)[E::INDEX].listeners.push_back(std::move(listener));
        return id;
    }

    // Removes the listener with that id from E's list; false when there is none.
    template <typename E>
    bool off(uint32_t id) {
        return _kinds && remove((*_kinds)[E::INDEX], [id](const ListenerBase &l) { return l.id == id; });
    }

    template <typename E>
    size_t listenerCount() const {
        size_t count = 0;
        if (!_kinds) return 0;
        for (const auto &l : (*_kinds)[E::INDEX].listeners) count += l->removed ? 0 : 1;
        return count;
    }

    template <typename E, typename... Args>
    void raise(Owner *owner, Args &&...args) {
        if (!_kinds) return;
        Kind &kind = (*_kinds)[E::INDEX];
        if (kind.listeners.empty()) return;
        ++kind.depth;
        // Index, not iterator: a listener may register further listeners of this kind.
        for (size_t i = 0; i < kind.listeners.size(); ++i) {
            auto *listener = static_cast<Listener<typename E::Callback> *>(kind.listeners[i].get());
            if (listener->removed || listener->spent || !listener->enabled) continue;
            if (listener->once) listener->spent = true;
            // Removal during a walk only marks, so the listener outlives its own call.
            if (listener->fn) listener->fn(owner, args...);
        }
        if (--kind.depth == 0) compact(kind);
    }

    // Drops every listener of every kind.
    void clear() {
        if (!_kinds) return;
        for (Kind &kind : *_kinds) remove(kind, [](const ListenerBase &) { return true; });
    }

private:
    struct ListenerBase {
        virtual ~ListenerBase() = default;
        uint32_t id{0};
        bool once{false};
        bool spent{false};
        bool enabled{true};
        bool removed{false};
    };
    template <typename Signature>
    struct Listener final : ListenerBase {
        std::function<Signature> fn;
    };
    struct Kind {
        std::vector<std::unique_ptr<ListenerBase>> listeners;
        int32_t depth{0};
    };

    template <typename Pred>
    static bool remove(Kind &kind, Pred &&pred) {
        bool found = false;
        for (auto &l : kind.listeners) {
            if (!l->removed && pred(*l)) {
                l->removed = true;
                found = true;
            }
        }
        if (kind.depth == 0) compact(kind);
        return found;
    }
    static void compact(Kind &kind) {
        std::erase_if(kind.listeners, [](const auto &l) { return l->removed; });
    }

    // Made with the first listener: most objects never get one.
    std::unique_ptr<std::array<Kind, KindCount>> _kinds;
    uint32_t _nextId{1};
};

// Base of an object that raises its own events: registration for others, raising for itself.
template <typename Owner, size_t KindCount>
class TargetEventSource {
public:
    template <typename E, typename Fn>
    uint32_t on(Fn &&fn, bool once = false) {
        return _events.template on<E>(std::forward<Fn>(fn), once);
    }
    template <typename E>
    bool off(uint32_t id) {
        return _events.template off<E>(id);
    }
    template <typename E>
    size_t listenerCount() const {
        return _events.template listenerCount<E>();
    }
    template <typename E, typename... Args>
    void emit(Args &&...args) {
        _events.template raise<E>(static_cast<Owner *>(this), std::forward<Args>(args)...);
    }

protected:
    TargetEventTable<Owner, KindCount> _events;
};

} // namespace ox::event

// Declares event kind Name at fixed index Index of Owner's table; listeners take the owner and
// the listed arguments.
#define OX_DECLARE_TARGET_EVENT(Name, Owner, Index, ...)                              \
    struct Name {                                                                    \
        static constexpr size_t INDEX = Index;                                       \
        using Callback = void(Owner * __VA_OPT__(, ) __VA_ARGS__);                   \
    }
