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
