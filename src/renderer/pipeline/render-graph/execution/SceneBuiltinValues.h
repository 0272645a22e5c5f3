#pragma once

// The built-in camera, shadow and environment values of a frame's scenes, camera quads and 3D
// draws. The builders only name what a scene needs (SceneBuiltins); the frame's execution computes each record once, whichever
// scenes ask for it: the camera block once per camera, a shadow block once per light (and level),
// the environment maps once. Nothing of them is stored in the graph, so a graph kept from frame to
// frame still sees the camera move and the sun turn.

#include <cstdint>

#include <boost/container/pmr/unsynchronized_pool_resource.hpp>

#include "renderer/pipeline/render-graph/records/RenderData.h"
#include "renderer/pipeline/render-graph/records/RenderGraphTypes.h"

namespace ox::render {

class ExecutionPipeline;
class RenderGraph;

class SceneBuiltinValues {
public:
    using allocator_type = Allocator;
    static constexpr uint32_t MAX_LAYERS = 3;

    explicit SceneBuiltinValues(const allocator_type &alloc)
    : _storage(alloc.resource()), _entries(&_storage), _byVertex(alloc) {}

    // This frame's values of every scene of the graph that asks for them; the last frame's
    // records are reused for their storage.
    void compute(ExecutionPipeline &pipeline, const RenderGraph &g);
    // The records of scene, camera-quad or 3D-draw vertex v, the one that replaces the others
    // last (none when it asks for none); returns their number.
    uint32_t layersOf(uint32_t v, const RenderData *layers[MAX_LAYERS]) const;
    // The records this frame computed.
    uint32_t computed() const { return _used; }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFFU;
    enum class Layer : uint8_t { CAMERA, MAIN_LIGHT_SHADOW, LIGHT_VIEW, ENVIRONMENT };
    // What a record's values follow from; the fields a layer does not read stay empty. The camera
    // layer's light is the main light of the scene.
    struct Key {
        Layer layer{Layer::CAMERA};
        const scene::Camera *camera{nullptr};
        const scene::Light *light{nullptr};
        uint32_t level{0};
        bool operator==(const Key &) const = default;
    };
    struct Entry {
        using allocator_type = Allocator;
        explicit Entry(const allocator_type &alloc) : data(alloc) {}
        Entry(Entry &&rhs, const allocator_type &alloc) : key(rhs.key), data(std::move(rhs.data), alloc) {}
        Entry(Entry &&) noexcept = default;
        Entry &operator=(Entry &&) = default;
        Key key;
        RenderData data;
    };
    struct Layers {
        uint32_t entries[MAX_LAYERS]{NONE, NONE, NONE};
    };
    uint32_t entryOf(ExecutionPipeline &pipeline, const Key &key);
    // A camera's full-screen quad, and a 3D draw that asks for them, draw with the values of
    // their camera, as its scene does.
    void computeCameraDraw(ExecutionPipeline &pipeline, uint32_t v, const Blit &blit);

    // Every frame empties the records and writes them again: their maps and value bytes come
    // from here, so the bytes freed by one frame are what the next frame's values take, without
    // going back to the heap.
    boost::container::pmr::unsynchronized_pool_resource _storage;
    PmrVector<Entry> _entries;
    PmrVector<Layers> _byVertex;
    uint32_t _used{0};
};

} // namespace ox::render
