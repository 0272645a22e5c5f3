#pragma once

// A run of commands kept to be issued again, frame after frame, into any command buffer. It is
// expanded from the command list (GFXCommands.h): each argument is copied as its kind declares,
// and each command takes the holds the list gives it, so that nothing a kept stream names can be
// destroyed under it. A destroy() meanwhile waits until the stream lets go (clear()), and
// intact() tells the stream's owner that the stream names something that is meant to be gone.
// CommandCapture (GFXCommandCapture.h) fills one from the commands a buffer is given.

#include <cstdint>
#include <deque>
#include <type_traits>
#include <vector>

#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXCommands.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx {

namespace stream {

// A list argument as it was given: null stays null, and a list given empty is given again as a
// list, not as null. What it gives is worked out once, when it is kept: the list stays where it
// was made (the stream's records never move), so issuing it again is one load.
template <typename T>
class List {
public:
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;

    void assign(const T *first, size_t count) {
        _items.assign(first, first ? first + count : first);
        _given = !first ? nullptr : _items.empty() ? &_none : _items.data();
    }
    const T *get() const { return _given; }

private:
    std::vector<T> _items;
    T _none{}; // what a list given empty points at
    const T *_given{nullptr};
};

template <typename Pointer>
using ListOf = List<std::remove_cv_t<std::remove_pointer_t<Pointer>>>;

// What a command leaves out of a stream: texel blocks are the frame's own, so a stream that took
// an upload of them cannot be issued again.
struct Unkept {};

// A stored value handed to a parameter of type T; a parameter that takes its value over (an
// rvalue reference) gets a copy, so the stream keeps its own.
template <typename T, typename Stored>
decltype(auto) valueFor(const Stored &stored) {
    if constexpr (std::is_rvalue_reference_v<T>) {
        return std::remove_reference_t<T>(stored);
    } else {
        return (stored);
    }
}

} // namespace stream

class CommandStream {
public:
    CommandStream() = default;
    CommandStream(CommandStream &&) noexcept = default;
    CommandStream &operator=(CommandStream &&) noexcept = default;
    CommandStream(const CommandStream &) = delete;
    CommandStream &operator=(const CommandStream &) = delete;

    // Appending: one operation per command, as the command buffer has it.
#define OX_GFX_STREAM_APPEND_DECL(name, label, queueing, ...) void name(OX_GFX_PARAMS(__VA_ARGS__));
    OX_GFX_COMMANDS(OX_GFX_STREAM_APPEND_DECL)
#undef OX_GFX_STREAM_APPEND_DECL

    // Issues every command kept, in order, or those of [first, last); the target takes its own
    // holds as it records them.
    void replay(CommandBuffer &target) const { replay(target, 0, _order.size()); }
    void replay(CommandBuffer &target, size_t first, size_t last) const;
    // Forgets the commands and lets go of what they named (a destroy that waited on it runs).
    void clear();
    size_t size() const { return _order.size(); }
    bool empty() const { return _order.empty(); }
    // False once the stream took a command it keeps no copy of (an upload of texel blocks).
    bool replayable() const { return _replayable; }
    // False when an object the commands name was destroyed meanwhile: issuing them again would
    // draw with what is meant to be gone.
    bool intact() const;

private:
    // One record per command: its arguments as the stream keeps them.
#define OX_GFX_STREAM_MEMBER(kind, type, name, ...) OX_GFX_STREAM_MEMBER_##kind(type) name{};
#define OX_GFX_STREAM_MEMBER_OBJECT(type) type
#define OX_GFX_STREAM_MEMBER_OWNED(type) type
#define OX_GFX_STREAM_MEMBER_OBJECTS(type) stream::ListOf<type>
#define OX_GFX_STREAM_MEMBER_RECORD(type) std::decay_t<type>
#define OX_GFX_STREAM_MEMBER_ARRAY(type) stream::ListOf<type>
#define OX_GFX_STREAM_MEMBER_CLEAR_COLORS(type) stream::List<Color>
#define OX_GFX_STREAM_MEMBER_BYTES(type) stream::List<uint8_t>
#define OX_GFX_STREAM_MEMBER_LAYERS(type) stream::Unkept
#define OX_GFX_STREAM_MEMBER_VALUE(type) std::decay_t<type>
#define OX_GFX_STREAM_RECORD(name, label, queueing, ...)                                                               \
    struct name##Record {                                                                                              \
        OX_GFX_EACH(OX_GFX_STREAM_MEMBER, OX_GFX_NOTHING, __VA_ARGS__)                                                 \
    };
    OX_GFX_COMMANDS(OX_GFX_STREAM_RECORD)
#undef OX_GFX_STREAM_RECORD
#undef OX_GFX_STREAM_MEMBER

    // The records of each command, in the order kept; a deque leaves each where it was made.
#define OX_GFX_STREAM_RECORDS(name, label, queueing, ...) std::deque<name##Record> name##Records;
    struct Records {
        OX_GFX_COMMANDS(OX_GFX_STREAM_RECORDS)
    };
#undef OX_GFX_STREAM_RECORDS

    // The commands in order, each as the function that issues it and its record: issuing one is
    // one indirect call, with no dispatch on its kind and no look-up of its record.
    using Issue = void (*)(const void *record, CommandBuffer &target);
    struct Step {
        Issue issue;
        const void *record;
    };
    // One per command (cmd::<name>), defined where the stream is.
    template <typename Command>
    static void issue(const void *record, CommandBuffer &target);

    std::vector<Step> _order;
    Records _records;
    UsedObjects _used;
    bool _replayable{true};
    // How many destroys had been made to wait when the stream was last found intact; NOT_CHECKED
    // after a command is appended.
    static constexpr uint64_t NOT_CHECKED = UINT64_MAX;
    mutable uint64_t _intactAt{NOT_CHECKED};
};

} // namespace ox::gfx
