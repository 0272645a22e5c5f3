#pragma once

// The editor-side form of the layout graph: per vertex the descriptors by name, grouped into
// blocks by update frequency, type and visibility, and per phase the names of its shaders. The
// run-time form (LayoutGraphData) is what the engine loads and reads; this form is built,
// copied, moved and archived, for tools that edit layouts.

#include <boost/container/set.hpp>

#include <cstdint>
#include <string_view>

#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render {

template <class K>
using PmrSet = boost::container::set<K, std::less<>, PmrAlloc<K>>;

struct Descriptor {
    gfx::Type type{gfx::Type::UNKNOWN}; // element type of textures and samplers, else UNKNOWN
    uint32_t count{1};                  // consecutive bindings taken
    bool operator==(const Descriptor &) const = default;
};

// Descriptors of one block (or group block) by name, with the member layout of its uniform blocks.
struct DescriptorBlock {
    OX_RENDER_RECORD(DescriptorBlock, descriptors, uniformBlocks, capacity, count);
    explicit DescriptorBlock(const allocator_type &alloc) : descriptors(alloc), uniformBlocks(alloc) {}

    PmrMap<PmrString, Descriptor> descriptors;
    PmrMap<PmrString, gfx::UniformBlock> uniformBlocks;
    uint32_t capacity{0}; // bindings the block takes
    uint32_t count{0};    // descriptors in the block
};

// The key of a group block: a block key that also tells how the group's resources are accessed
// and viewed. Compared field by field in declaration order.
struct DescriptorGroupBlockIndex {
    UpdateFrequency updateFrequency{UpdateFrequency::PER_INSTANCE};
    uint8_t parameterKind{4};
    DescriptorTypeOrder descriptorType{DescriptorTypeOrder::UNIFORM_BUFFER};
    gfx::ShaderStageFlagBit visibility{gfx::ShaderStageFlagBit::NONE};
    gfx::MemoryAccessBit accessType{gfx::MemoryAccessBit::READ_ONLY};
    gfx::ViewDimension viewDimension{};
    gfx::SampleType sampleType{};
    gfx::Format format{gfx::Format::UNKNOWN};
    auto operator<=>(const DescriptorGroupBlockIndex &) const = default;
};

// The descriptors of one vertex.
struct DescriptorDB {
    OX_RENDER_RECORD(DescriptorDB, blocks, groupBlocks);
    explicit DescriptorDB(const allocator_type &alloc) : blocks(alloc), groupBlocks(alloc) {}

    PmrMap<DescriptorBlockIndex, DescriptorBlock> blocks;
    PmrMap<DescriptorGroupBlockIndex, DescriptorBlock> groupBlocks;
};

struct RenderPhase {
    OX_RENDER_RECORD(RenderPhase, shaders);
    explicit RenderPhase(const allocator_type &alloc) : shaders(alloc) {}

    PmrSet<PmrString> shaders;
};

struct LayoutGraph {
    using Vertex = GraphVertex<LayoutGraphHandle>;

    OX_RENDER_RECORD(LayoutGraph, vertices, names, descriptors, stages, phases, pathIndex);
    explicit LayoutGraph(const allocator_type &alloc)
    : vertices(alloc), names(alloc), descriptors(alloc), stages(alloc), phases(alloc), pathIndex(alloc) {}

    uint32_t numVertices() const { return static_cast<uint32_t>(vertices.size()); }
    // Room for n vertices in the per-vertex vectors; never shrinks.
    void reserve(uint32_t n);

    PmrVector<Vertex> vertices;
    PmrVector<PmrString> names;
    PmrVector<DescriptorDB> descriptors; // one per vertex
    PmrVector<uint8_t> stages;           // one byte per stage vertex
    PmrVector<RenderPhase> phases;
    PmrMap<PmrString, uint32_t> pathIndex; // vertex path → vertex ID, the first added wins
};

inline PmrVector<uint8_t> &payloads(RenderStageTag /*kind*/, LayoutGraph &g) { return g.stages; }
inline const PmrVector<uint8_t> &payloads(RenderStageTag /*kind*/, const LayoutGraph &g) { return g.stages; }
inline PmrVector<RenderPhase> &payloads(RenderPhaseTag /*kind*/, LayoutGraph &g) { return g.phases; }
inline const PmrVector<RenderPhase> &payloads(RenderPhaseTag /*kind*/, const LayoutGraph &g) { return g.phases; }

// As for LayoutGraphData: one entry per per-vertex vector, the payload moved in, both edge
// directions linked and the path indexed unless an earlier vertex has it. Returns the new ID.
uint32_t addVertex(RenderStageTag kind, uint32_t parent, std::string_view name, DescriptorDB descriptors,
                   uint8_t stage, LayoutGraph &g);
uint32_t addVertex(RenderPhaseTag kind, uint32_t parent, std::string_view name, DescriptorDB descriptors,
                   RenderPhase phase, LayoutGraph &g);

inline uint32_t parent(uint32_t v, const LayoutGraph &g) {
    const auto &in = g.vertices[v].inEdges;
    return in.empty() ? NULL_VERTEX : in.front();
}

} // namespace ox::render
