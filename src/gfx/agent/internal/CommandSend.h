#pragma once

// How each kind of command argument travels from the recording thread to the replay: what the
// command-buffer agent copies or translates when it records (send...), and what the message hands
// the actor when it runs (replay()). A message runs once, so values are moved out.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/threading/MessageQueue.h"
#include "gfx/agent/Agent.h"
#include "gfx/agent/ResourceAgent.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXRenderPass.h"

namespace ox::gfx::send {

template <typename T> struct Value {
    T value;
    bool failed() const { return false; }
    T &&replay() { return std::move(value); }
};
// A value copied, or moved when it came as an rvalue.
template <typename Declared, typename V> Value<std::decay_t<Declared>> value(V &&v) { return {std::forward<V>(v)}; }

// An object as its actor.
template <typename T> struct Object {
    T *actor;
    bool failed() const { return false; }
    T *replay() const { return actor; }
};
template <typename T> Object<T> object(T *agent) { return {actorOf(agent)}; }

// An info record with every agent in it replaced by its actor (ResourceAgent.h).
template <typename Info> Value<Info> info(const Info &given) {
    Info copy = given;
    translateToActors(copy);
    return {std::move(copy)};
}

// A dispatch with its indirect buffer's actor.
inline Value<DispatchInfo> record(const DispatchInfo &info) {
    DispatchInfo actorInfo = info;
    actorInfo.indirectBuffer = actorOf(info.indirectBuffer);
    return {actorInfo};
}

// One clear colour per colour attachment of the pass; none given clears to zero.
inline QueueArray<Color> clearColors(MessageQueue *queue, const Color *colors, const RenderPass *pass) {
    const auto count = pass ? static_cast<uint32_t>(pass->getColorAttachments().size()) : 0U;
    return QueueArray<Color>::make(queue, count, [colors](uint32_t i) { return colors ? colors[i] : Color{}; });
}

// The bytes of a buffer update, where the buffer agent's staging rule puts them; heap copies are
// freed with the message, whether it ran or not.
class Bytes {
public:
    bool failed() const { return _data == nullptr; }
    const void *replay() const { return _data; }

    static Bytes make(MessageQueue *queue, Buffer *buffer, const void *data, uint32_t size);

private:
    struct Free {
        void operator()(uint8_t *bytes) const { std::free(bytes); }
    };
    uint8_t *_data{nullptr};
    std::unique_ptr<uint8_t, Free> _heap;
};

} // namespace ox::gfx::send

// A call's arguments sent into `queue` as their kinds say (GFXCommands.h, GFXDeviceCalls.h, and
// INFO and DROPPED of the resource calls), then a message that runs the actor's `member` with them;
// the call is dropped when a list could not be copied. For the body of an agent's member, which
// names its actor `_actor` and its queue `queue`.
#define OX_AGENT_SEND(kind, type, name, ...) OX_AGENT_SEND_##kind(type, name, __VA_ARGS__)
#define OX_AGENT_SEND_OBJECT(type, name, ...) auto name##Sent = send::object(name);
#define OX_AGENT_SEND_OWNED(type, name, ...) auto name##Sent = send::object(name);
#define OX_AGENT_SEND_OBJECTS(type, name, count) auto name##Sent = actorsToQueue(queue, name, count);
#define OX_AGENT_SEND_RECORD(type, name, ...) auto name##Sent = send::record(name);
#define OX_AGENT_SEND_INFO(type, name, ...) auto name##Sent = send::info(name);
#define OX_AGENT_SEND_ARRAY(type, name, count) auto name##Sent = copyToQueue(queue, name, count);
#define OX_AGENT_SEND_CLEAR_COLORS(type, name, pass) auto name##Sent = send::clearColors(queue, name, pass);
#define OX_AGENT_SEND_BYTES(type, name, buffer, size) auto name##Sent = send::Bytes::make(queue, buffer, name, size);
#define OX_AGENT_SEND_VALUE(type, name, ...) auto name##Sent = send::value<type>(static_cast<type>(name));
#define OX_AGENT_SEND_DROPPED(type, name, ...)
// What each sent argument adds behind a leading comma to the list of sent values, to the
// message's captures and to the actor's call; a dropped one adds nothing.
#define OX_AGENT_SENT(kind, type, name, ...) OX_AGENT_IF_SENT_##kind(, name##Sent)
#define OX_AGENT_CAPTURE(kind, type, name, ...) OX_AGENT_IF_SENT_##kind(, name##Sent = std::move(name##Sent))
#define OX_AGENT_REPLAY(kind, type, name, ...) OX_AGENT_IF_SENT_##kind(, name##Sent.replay())
#define OX_AGENT_IF_SENT_OBJECT(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_OWNED(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_OBJECTS(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_RECORD(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_INFO(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_ARRAY(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_CLEAR_COLORS(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_BYTES(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_VALUE(...) __VA_ARGS__
#define OX_AGENT_IF_SENT_DROPPED(...)
// A list made behind leading commas, without its first one.
#define OX_AGENT_REST(...) OX_AGENT_REST_(__VA_ARGS__)
#define OX_AGENT_REST_(first, ...) __VA_ARGS__

#define OX_AGENT_QUEUE_CALL(member, label, ...)                                                                        \
    OX_GFX_EACH(OX_AGENT_SEND, OX_GFX_NOTHING, __VA_ARGS__)                                                            \
    if (!allMade(OX_AGENT_REST(OX_GFX_EACH(OX_AGENT_SENT, OX_GFX_NOTHING, __VA_ARGS__)))) return;                      \
    placeOrRun<labels::label>(                                                                                         \
        queue, [actor = _actor OX_GFX_EACH(OX_AGENT_CAPTURE, OX_GFX_NOTHING, __VA_ARGS__)]() mutable {                 \
            actor->member(OX_AGENT_REST(OX_GFX_EACH(OX_AGENT_REPLAY, OX_GFX_NOTHING, __VA_ARGS__)));                   \
        });
