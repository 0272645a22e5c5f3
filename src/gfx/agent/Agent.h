#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "base/RefCounted.h"
#include "base/threading/MessageQueue.h"

namespace ox {

// A proxy that stands in for a gfx object (its actor) and lets the actor's calls run on the
// render thread. The agent owns the actor.
template <typename Actor> class Agent : public Actor {
public:
    using ActorType = Actor;

    explicit Agent(Actor *actor) : _actor(actor) {}
    ~Agent() override = default;
    Agent(const Agent &) = delete;
    Agent &operator=(const Agent &) = delete;

    Actor *getActor() const { return _actor; }

protected:
    Actor *_actor{nullptr};
};

// Counted actors are held by their agent and by the actors that name them (a framebuffer its
// textures), so an agent lets go of its reference instead of deleting its actor; others are
// deleted. Dropping runs where the actor lives (the render thread).
template <typename Actor> void holdActor(Actor *actor) {
    if constexpr (std::is_base_of_v<RefCounted, Actor>) actor->addRef();
}
template <typename Actor> void dropActor(Actor *actor) {
    if constexpr (std::is_base_of_v<RefCounted, Actor>) {
        actor->release();
    } else {
        delete actor;
    }
}

// The actor behind an agent; null stays null. Every gfx object the device agent hands out is an
// agent, so the cast is safe for everything the engine passes in.
template <typename T> T *actorOf(T *agent) {
    return agent ? static_cast<Agent<std::remove_const_t<T>> *>(const_cast<std::remove_const_t<T> *>(agent))->getActor()
                 : nullptr;
}

void logDroppedCall(const char *name);
void logListAllocationFailure(uint32_t count, size_t elementSize);

// One message class per agent call: the label names the call, the callable is the actor call
// with its arguments already translated and copied. Captured state lives in queue memory and is
// destroyed, with whatever it owns, right after the render thread ran it.
template <typename Label, typename Fn> class AgentMessage final : public Message {
public:
    explicit AgentMessage(Fn &&fn) : _fn(std::move(fn)) {}
    void execute() override { _fn(); }
    const char *getName() const noexcept override { return Label::NAME; }

private:
    Fn _fn;
};

// Runs the call at once when the queue is immediate (or gone, after device teardown), otherwise
// writes it as a message. The message is not published here, unless the label says its caller
// waits: then this returns once the render thread has run everything written so far. False
// (logged) when the message could not be placed: the call is dropped.
template <typename Label, typename Fn> bool placeOrRun(MessageQueue *queue, Fn &&fn) {
    bool placed = true;
    if (!queue || queue->isImmediateMode()) {
        fn();
    } else if (queue->enqueue<AgentMessage<Label, std::decay_t<Fn>>>(std::forward<Fn>(fn)) == nullptr) {
        logDroppedCall(Label::NAME);
        placed = false;
    }
    if constexpr (Label::WAITS) {
        if (queue) queue->kickAndWait();
    }
    return placed;
}

// A copy of a caller's array that lives as long as the message naming it: in queue memory, or on
// the heap (owned here) when the list is longer than queue memory takes or no queue is given.
// Empty lists give null; a list that could not be allocated is logged and reports failed().
template <typename T> class QueueArray {
public:
    static constexpr size_t QUEUE_LIMIT = 32768; // bytes; queue chunks are 64 KiB

    T *data() const { return _data; }
    bool failed() const { return _failed; }
    // What the message hands on.
    T *replay() const { return _data; }

    template <typename Fill> static QueueArray make(MessageQueue *queue, uint32_t count, Fill &&fill) {
        QueueArray array;
        if (count == 0) {
            return array;
        }
        if (queue && sizeof(T) * count <= QUEUE_LIMIT) {
            array._data = queue->allocate<T>(count);
        }
        if (!array._data) {
            array._heap.reset(new (std::nothrow) T[count]);
            array._data = array._heap.get();
        }
        if (!array._data) {
            logListAllocationFailure(count, sizeof(T));
            array._failed = true;
            return array;
        }
        for (uint32_t i = 0; i < count; ++i) {
            array._data[i] = fill(i);
        }
        return array;
    }

private:
    T *_data{nullptr};
    std::unique_ptr<T[]> _heap;
    bool _failed{false};
};

// True when none of the lists failed; a call with a failed list is dropped.
template <typename... Arrays> bool allMade(const Arrays &...arrays) { return (!arrays.failed() && ...); }

// A null list copies as no list.
template <typename T>
QueueArray<std::remove_const_t<T>> copyToQueue(MessageQueue *queue, const T *src, uint32_t count) {
    return QueueArray<std::remove_const_t<T>>::make(queue, src ? count : 0, [src](uint32_t i) { return src[i]; });
}

// The agents' actors, in array order.
template <typename T> QueueArray<T *> actorsToQueue(MessageQueue *queue, T *const *agents, uint32_t count) {
    return QueueArray<T *>::make(queue, agents ? count : 0, [agents](uint32_t i) { return actorOf(agents[i]); });
}

} // namespace ox
