#pragma once

// Stamps of the uniform values descriptor sets are written from. A stamp stands for one content of
// a source's uniform values: equal stamps mean byte-equal values, so a block written last frame
// from values of the same stamps, in the same order, holds what writing it again would give.
//
// Each source of values (the graph-wide values, a vertex's own, the built-in layers of a scene)
// keeps a copy of what it held when last asked; values equal to that copy keep its stamp, any
// other content takes a new one. What the values hold decides, not who wrote them: a graph set up
// again each frame makes all its values afresh, and no writer can be missed.
//
// A source also keeps which uniform IDs its last change touched, so a block none of whose members
// changed (a camera block while only the frame time moved) is known to hold what it held.
//
// Apart from the values, a source has a layout stamp: which uniform IDs it holds at which sizes,
// and its textures, buffers and samplers by ID and object. Equal layout stamps mean a descriptor
// walk over the source would find the same values present and bind the same objects.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "renderer/pipeline/render-graph/records/RenderData.h"

namespace ox::render {

class ValueStamps {
public:
    using allocator_type = Allocator;

    explicit ValueStamps(const allocator_type &alloc) : _sources(alloc), _records(alloc), _changes(alloc) {}

    // Starts a look at values that nothing writes until the next: a source asked twice in one
    // look is compared once.
    void beginLook() { ++_look; }
    // The stamp of what data holds now, for a source that held data's values when last asked.
    uint64_t stampOf(size_t source, const RenderData &data);
    // The uniform IDs, ascending, whose values (or presence) differ between the source's content
    // under stamp `then` and its current one; none when `then` is neither, so nothing is known.
    std::optional<std::span<const uint32_t>> changesSince(size_t source, uint64_t then) const;
    // The layout stamp of what the source held when stampOf last asked, in this look or before.
    uint64_t layoutStampOf(size_t source) const { return source < _sources.size() ? _sources[source].layout : 0; }

    static size_t globalSource() { return 0; }
    static size_t vertexSource(uint32_t v) { return 1 + 2 * static_cast<size_t>(v); }
    // A built-in record, by where it lies: records shared by many scenes are compared once a look,
    // and a frame computing its records as the last did finds each where it was.
    size_t recordSource(const RenderData &record);
    static bool isRecordSource(size_t source) { return source >= 2 && source % 2 == 0; }

private:
    struct Source {
        OX_RENDER_MOVE_ONLY_RECORD(Source, values, stamp, previous, changes, look, objects, layout);
        explicit Source(const allocator_type &alloc) : values(alloc), changes(alloc), objects(alloc) {}
        PmrVector<uint8_t> values;  // per value, by ascending ID: its ID, its size, its bytes
        uint64_t stamp{0};          // 0: never asked
        uint64_t previous{0};       // the stamp before, 0 for none
        PmrVector<uint32_t> changes; // the IDs that differ between the two
        uint64_t look{0};            // the look that last compared it
        PmrVector<uintptr_t> objects; // textures, buffers, samplers: ID, then object
        uint64_t layout{0};           // 0: never asked
    };
    // More records than a frame computes are forgotten (and found again) rather than listed on.
    static constexpr size_t MAX_RECORDS = 64;
    PmrVector<Source> _sources;
    PmrVector<const RenderData *> _records; // by record source number
    PmrVector<uint32_t> _changes;            // the changes of the source being asked
    uint64_t _next{1};
    uint64_t _look{1};
};

} // namespace ox::render
