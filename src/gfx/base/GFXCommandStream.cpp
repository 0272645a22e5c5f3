#include "gfx/base/GFXCommandStream.h"

#include <algorithm>

#include "gfx/base/GFXCommandHolds.h"

namespace ox::gfx {

namespace {

size_t colorAttachmentCount(const RenderPass *pass) { return pass ? pass->getColorAttachments().size() : 0; }

} // namespace

// Appending: the holds first, then each argument copied as its kind says.
#define OX_GFX_STREAM_KEEP(kind, type, name, ...) OX_GFX_STREAM_KEEP_##kind(name, __VA_ARGS__)
#define OX_GFX_STREAM_KEEP_OBJECT(name, ...) record.name = name;
#define OX_GFX_STREAM_KEEP_OWNED(name, ...) record.name = name;
#define OX_GFX_STREAM_KEEP_OBJECTS(name, count) record.name.assign(name, count);
#define OX_GFX_STREAM_KEEP_RECORD(name, ...) record.name = name;
#define OX_GFX_STREAM_KEEP_ARRAY(name, count) record.name.assign(name, count);
#define OX_GFX_STREAM_KEEP_CLEAR_COLORS(name, pass) record.name.assign(name, colorAttachmentCount(pass));
#define OX_GFX_STREAM_KEEP_BYTES(name, buffer, size) record.name.assign(static_cast<const uint8_t *>(name), size);
#define OX_GFX_STREAM_KEEP_LAYERS(name, ...) _replayable = false;
#define OX_GFX_STREAM_KEEP_VALUE(name, ...) record.name = name;
#define OX_GFX_STREAM_APPEND(name, label, queueing, ...)                                                               \
    void CommandStream::name(OX_GFX_PARAMS(__VA_ARGS__)) {                                                             \
        cmd::hold(_used, cmd::name{} OX_GFX_THEN_ARGS(__VA_ARGS__));                                                   \
        [[maybe_unused]] auto &record = _records.name##Records.emplace_back();                                         \
        _order.push_back({&issue<cmd::name>, &record});                                                                \
        OX_GFX_EACH(OX_GFX_STREAM_KEEP, OX_GFX_NOTHING, __VA_ARGS__)                                                   \
        _intactAt = NOT_CHECKED;                                                                                       \
    }

// Issuing again: each argument as the command takes it.
#define OX_GFX_STREAM_GIVE(kind, type, name, ...) OX_GFX_STREAM_GIVE_##kind(type, name)
#define OX_GFX_STREAM_GIVE_OBJECT(type, name) record.name
#define OX_GFX_STREAM_GIVE_OWNED(type, name) record.name
#define OX_GFX_STREAM_GIVE_OBJECTS(type, name) record.name.get()
#define OX_GFX_STREAM_GIVE_RECORD(type, name) record.name
#define OX_GFX_STREAM_GIVE_ARRAY(type, name) record.name.get()
#define OX_GFX_STREAM_GIVE_CLEAR_COLORS(type, name) record.name.get()
#define OX_GFX_STREAM_GIVE_BYTES(type, name) record.name.get()
#define OX_GFX_STREAM_GIVE_LAYERS(type, name) static_cast<type>(nullptr)
#define OX_GFX_STREAM_GIVE_VALUE(type, name) stream::valueFor<type>(record.name)
#define OX_GFX_STREAM_ISSUE(name, label, queueing, ...)                                                                \
    template <>                                                                                                        \
    void CommandStream::issue<cmd::name>(const void *stored, CommandBuffer &target) {                                  \
        [[maybe_unused]] const auto &record = *static_cast<const name##Record *>(stored);                              \
        target.name(OX_GFX_EACH(OX_GFX_STREAM_GIVE, OX_GFX_COMMA, __VA_ARGS__));                                       \
    }
OX_GFX_COMMANDS(OX_GFX_STREAM_ISSUE)
#undef OX_GFX_STREAM_ISSUE

OX_GFX_COMMANDS(OX_GFX_STREAM_APPEND)
#undef OX_GFX_STREAM_APPEND

void CommandStream::replay(CommandBuffer &target, size_t first, size_t last) const {
    if (!_replayable) return;
    last = std::min(last, _order.size());
    if (first >= last) return;
    for (const Step *step = _order.data() + first, *end = _order.data() + last; step != end; ++step) {
        step->issue(step->record, target);
    }
}

void CommandStream::clear() {
    _order.clear();
#define OX_GFX_STREAM_CLEAR(name, label, queueing, ...) _records.name##Records.clear();
    OX_GFX_COMMANDS(OX_GFX_STREAM_CLEAR)
#undef OX_GFX_STREAM_CLEAR
    _used.release();
    _replayable = true;
    _intactAt = NOT_CHECKED;
}

// Only a destroy made to wait can turn a stream found intact into one that is not: while none has
// been since, what it names need not be looked at again.
bool CommandStream::intact() const {
    const uint64_t deferrals = GFXObject::deferredDestroyCount();
    if (_intactAt == deferrals) return true;
    if (_used.anyDestroyDeferred()) return false;
    _intactAt = deferrals;
    return true;
}

} // namespace ox::gfx
