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
    constexpr auto bit = [](SetupCall c) { return uint64_t{1} << static_cast<unsigned>(c); };
    constexpr uint64_t KEPT = bit(SetupCall::RENDER_PASS) | bit(SetupCall::RENDER_TARGET) |
                              bit(SetupCall::DEPTH_STENCIL) | bit(SetupCall::TEXTURE) | bit(SetupCall::QUEUE) |
                              bit(SetupCall::PASS_VIEWPORT) | bit(SetupCall::QUEUE_VIEWPORT) | bit(SetupCall::SCENE) |
                              bit(SetupCall::FULLSCREEN_QUAD) | bit(SetupCall::CLEAR_RENDER_TARGET);
    return static_cast<unsigned>(call) < 64 && ((KEPT >> static_cast<unsigned>(call)) & 1U) != 0;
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
    void enter() {
        ++_depth;
        _contents = 0;
    }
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

    // Between enter and leave. While the set-up repeats the last one, a value is compared in place
    // (inline: a scalar is a load and a compare) and nothing is written. Scalars alone: a record's
    // padding bytes are not its value.
    template <class T>
        requires std::is_scalar_v<T>
    [[gnu::always_inline]] void put(T value) {
        putBytes(&value, sizeof(T));
    }
    [[gnu::always_inline]] void put(std::string_view text) {
        put(text.size());
        putBytes(text.data(), text.size());
    }
    // Records of 4-byte members, so without padding.
    void put(const gfx::Color &color) { putBytes(&color, sizeof color); }
    void put(const gfx::Viewport &viewport) { putBytes(&viewport, sizeof viewport); }
    [[gnu::always_inline]] void putBytes(const void *bytes, size_t size) {
        if (_matching && size <= _last.size() - _cursor && std::memcmp(_last.data() + _cursor, bytes, size) == 0)
            [[likely]] {
            _cursor += size;
            return;
        }
        differ(bytes, size);
    }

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
