#pragma once

// What a set-up did to its graph, call by call: each builder call that says what it does puts its
// kind and arguments here as bytes. A graph started empty and changed only by such calls is a
// function of their bytes (and of the layout graph they look names up in), so two set-ups with the
// same bytes made the same graph, values set on vertices aside: a frame that sets its graph up
// again as the last one did is told so without its graph being walked.
//
// The bytes are compared with the last set-up's as they come, and written only from the first
// call that differs, so a set-up like the last one writes nothing. A change to the graph made any
// other way (a vertex inserted directly, a call that tells nothing) leaves the set-up untold:
// it is like no other set-up.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gfx/base/GFXInfos.h"

namespace ox::render {

// The builder calls that say what they do. Values (uniforms, textures, samplers set on a vertex)
// are no part of a set-up's record: a setter puts nothing, saying only that it changed nothing else.
enum class SetupCall : uint8_t {
    RENDER_PASS = 1,
    MULTISAMPLE_RENDER_PASS,
    COMPUTE_PASS,
    RENDER_TARGET,
    DEPTH_STENCIL,
    TEXTURE,
    STORAGE_BUFFER,
    STORAGE_IMAGE,
    MATERIAL_TEXTURE,
    QUEUE,
    PASS_VIEWPORT,
    SHOW_STATISTICS,
    SCENE_OF_CAMERA,
    SCENE,
    SCENE_WITH_OVERLAYS, // a scene that adds the UI or profiler queues too
    FULLSCREEN_QUAD,
    CAMERA_QUAD,
    DRAW_3D,
    DRAW_2D,
    PROFILER,
    CLEAR_RENDER_TARGET,
    QUEUE_VIEWPORT,
    CUSTOM_COMMAND,
    LIGHT_FRUSTUM,
    NAME,
    CUSTOM_BEHAVIOR,
};

// The calls a graph kept from the last set-up repeats in place, and makes again when the set-up
// parts from the last one (SetupReplay); a set-up with any other call is not kept.
constexpr bool canKeep(SetupCall call) {
    switch (call) {
    case SetupCall::RENDER_PASS:
    case SetupCall::RENDER_TARGET:
    case SetupCall::DEPTH_STENCIL:
    case SetupCall::TEXTURE:
    case SetupCall::QUEUE:
    case SetupCall::PASS_VIEWPORT:
    case SetupCall::QUEUE_VIEWPORT:
    case SetupCall::SCENE:
    case SetupCall::FULLSCREEN_QUAD:
    case SetupCall::CLEAR_RENDER_TARGET:
        return true;
    default:
        return false;
    }
}

class SetupRecord {
public:
    // The next set-up begins on an empty graph; the one before is kept to compare with.
    void restart();
    // The graph was changed by something that did not say what it did.
    void markUntold() { _told = false; }
    bool told() const { return _told; }
    // Names what the graph holds: two records with the same bytes from an empty graph, nothing
    // untold, give the same number; 0 when the set-up is untold.
    uint64_t contents() const;

    // A told call: its arguments go in between enter and leave (only the outermost call's), and
    // what it does to the graph meanwhile is what they say.
    void enter() { ++_depth; }
    void leave() { --_depth; }
    bool telling() const { return _depth != 0; }
    bool outermost() const { return _depth == 1; }

    // Whether every byte so far repeats the last set-up's, and how many of them.
    bool matching() const { return _matching; }
    size_t cursor() const { return _cursor; }
    // Whether the set-up repeated the last one to its end.
    bool repeatedAll() const { return _matching && _cursor == _last.size(); }
    // The first `size` bytes of the last set-up (at most those this one repeated).
    std::span<const uint8_t> lastBytes(size_t size) const { return {_last.data(), std::min(size, _last.size())}; }

    // Scalars alone: a record's padding bytes are not its value.
    template <class T>
        requires std::is_scalar_v<T>
    void put(T value) {
        putBytes(&value, sizeof(T));
    }
    void put(std::string_view text) {
        put(text.size());
        putBytes(text.data(), text.size());
    }
    void putBytes(const void *bytes, size_t size) {
        _contents = 0;
        if (_matching && size <= _last.size() - _cursor && std::memcmp(_last.data() + _cursor, bytes, size) == 0) {
            _cursor += size;
            return;
        }
        differ(bytes, size);
    }

    // A call's arguments gathered before they go in, so that the record compares a call at once
    // (a scalar costs a store into the entry).
    class Entry {
    public:
        explicit Entry(SetupRecord &record) : _record(record) {}
        ~Entry() { flush(); }
        Entry(const Entry &) = delete;
        Entry &operator=(const Entry &) = delete;

        template <class T>
            requires std::is_scalar_v<T>
        [[gnu::always_inline]] void add(T value) {
            addBytes(&value, sizeof(T));
        }
        void add(std::string_view text) {
            add(text.size());
            addBytes(text.data(), text.size());
        }
        // Records of 4-byte members, so without padding.
        void add(const gfx::Color &color) { addBytes(&color, sizeof color); }
        void add(const gfx::Viewport &viewport) { addBytes(&viewport, sizeof viewport); }

    private:
        [[gnu::always_inline]] void addBytes(const void *bytes, size_t size) {
            if (size > sizeof(_bytes) - _used) [[unlikely]] {
                flush();
                if (size > sizeof(_bytes)) {
                    _record.putBytes(bytes, size);
                    return;
                }
            }
            std::memcpy(_bytes + _used, bytes, size);
            _used += size;
        }
        void flush() {
            if (_used != 0) _record.putBytes(_bytes, _used);
            _used = 0;
        }
        SetupRecord &_record;
        uint8_t _bytes[96];
        size_t _used{0};
    };

private:
    static_assert(sizeof(gfx::Color) == 16 && sizeof(gfx::Viewport) == 24);
    void differ(const void *bytes, size_t size);

    std::vector<uint8_t> _last; // the last set-up's bytes
    uint64_t _lastContents{0};
    std::vector<uint8_t> _now;  // this one's, from the first byte that differs
    size_t _cursor{0};          // while matching: how many of the last set-up's bytes this one repeated
    bool _matching{false};
    bool _told{true};
    uint32_t _depth{0};
    mutable uint64_t _contents{0}; // 0 until asked for
};

} // namespace ox::render
