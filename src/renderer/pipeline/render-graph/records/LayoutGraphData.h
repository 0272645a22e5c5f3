#pragma once

// The layout graph: how shaders see their resources. Each vertex is a render stage (a pass or a
// subpass) or a render phase (a queue inside one) with its descriptor-set layouts by update
// frequency; the graph also holds the descriptor and uniform name tables with their small
// integer IDs, the per-effect shader layouts, and a path index that finds a vertex by name path.

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "base/Ptr.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "renderer/pipeline/render-graph/records/GraphHandle.h"
#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::render {

enum class UpdateFrequency : uint8_t { PER_INSTANCE = 0, PER_BATCH = 1, PER_PHASE = 2, PER_PASS = 3, COUNT = 4 };

// Also the order of descriptor blocks within a set: a lower value gets lower bindings.
enum class DescriptorTypeOrder : uint8_t {
    UNIFORM_BUFFER = 0,
    DYNAMIC_UNIFORM_BUFFER = 1,
    SAMPLER_TEXTURE = 2,
    SAMPLER = 3,
    TEXTURE = 4,
    STORAGE_BUFFER = 5,
    DYNAMIC_STORAGE_BUFFER = 6,
    STORAGE_IMAGE = 7,
    INPUT_ATTACHMENT = 8,
};

// Descriptor, uniform-block and uniform-member names share this one numbering.
struct NameLocalID {
    uint32_t value{0xFFFFFFFF};
    auto operator<=>(const NameLocalID &) const = default;
};

struct NameLocalIDHash {
    size_t operator()(const NameLocalID &id) const noexcept { return std::hash<uint32_t>{}(id.value); }
};

using NameIndex = PmrFlatMap<PmrString, NameLocalID>;

// The key that groups descriptors into blocks; compared field by field in declaration order.
struct DescriptorBlockIndex {
    UpdateFrequency updateFrequency{UpdateFrequency::PER_INSTANCE};
    uint8_t parameterKind{4};
    DescriptorTypeOrder descriptorType{DescriptorTypeOrder::UNIFORM_BUFFER};
    gfx::ShaderStageFlagBit visibility{gfx::ShaderStageFlagBit::NONE};
    auto operator<=>(const DescriptorBlockIndex &) const = default;
};

struct DescriptorData {
    NameLocalID descriptorID;
    gfx::Type type{gfx::Type::UNKNOWN}; // element type of textures and samplers, else UNKNOWN
    uint32_t count{1};                  // consecutive bindings taken
    bool operator==(const DescriptorData &) const = default;
};

// A run of consecutive bindings of one descriptor type and one visibility.
struct DescriptorBlockData {
    OX_RENDER_RECORD(DescriptorBlockData, type, visibility, offset, capacity, accessType, viewDimension, sampleType,
                     format, descriptors);
    explicit DescriptorBlockData(const allocator_type &alloc) : descriptors(alloc) {}
    DescriptorBlockData(DescriptorTypeOrder type, gfx::ShaderStageFlagBit visibility, uint32_t capacity,
                        const allocator_type &alloc)
    : type(type), visibility(visibility), capacity(capacity), descriptors(alloc) {}
    DescriptorBlockData(DescriptorTypeOrder type, gfx::ShaderStageFlagBit visibility, uint32_t capacity,
                        gfx::MemoryAccessBit accessType, gfx::ViewDimension viewDimension,
                        gfx::SampleType sampleType, gfx::Format format, const allocator_type &alloc)
    : type(type), visibility(visibility), capacity(capacity), accessType(accessType), viewDimension(viewDimension),
      sampleType(sampleType), format(format), descriptors(alloc) {}

    DescriptorTypeOrder type{DescriptorTypeOrder::UNIFORM_BUFFER};
    gfx::ShaderStageFlagBit visibility{gfx::ShaderStageFlagBit::NONE};
    uint32_t offset{0};   // binding of the first descriptor within the set
    uint32_t capacity{0}; // sum of the descriptors' counts
    gfx::MemoryAccessBit accessType{gfx::MemoryAccessBit::READ_ONLY};
    gfx::ViewDimension viewDimension{};
    gfx::SampleType sampleType{};
    gfx::Format format{gfx::Format::UNKNOWN};
    PmrVector<DescriptorData> descriptors; // in binding order
};

using UniformBlockLayoutMap = PmrUnorderedMap<NameLocalID, gfx::UniformBlock, NameLocalIDHash>;
using BindingMap = PmrFlatMap<NameLocalID, uint32_t>;

struct DescriptorSetLayoutData {
    OX_RENDER_RECORD(DescriptorSetLayoutData, slot, capacity, uniformBlockCapacity, samplerTextureCapacity,
                     descriptorBlocks, uniformBlocks, bindingMap);
    explicit DescriptorSetLayoutData(const allocator_type &alloc)
    : descriptorBlocks(alloc), uniformBlocks(alloc), bindingMap(alloc) {}
    DescriptorSetLayoutData(uint32_t slot, uint32_t capacity, PmrVector<DescriptorBlockData> descriptorBlocks,
                            UniformBlockLayoutMap uniformBlocks, BindingMap bindingMap, const allocator_type &alloc)
    : slot(slot), capacity(capacity), descriptorBlocks(std::move(descriptorBlocks), alloc),
      uniformBlocks(std::move(uniformBlocks), alloc), bindingMap(std::move(bindingMap), alloc) {}

    uint32_t slot{0xFFFFFFFF}; // the set's index in the pipeline layout
    uint32_t capacity{0};
    uint32_t uniformBlockCapacity{0};
    uint32_t samplerTextureCapacity{0};
    PmrVector<DescriptorBlockData> descriptorBlocks; // ascending bindings
    UniformBlockLayoutMap uniformBlocks;
    BindingMap bindingMap;
};

struct DescriptorSetData {
    OX_RENDER_RECORD(DescriptorSetData, descriptorSetLayoutData, descriptorSetLayoutInfo, descriptorSetLayout,
                     descriptorSet);
    explicit DescriptorSetData(const allocator_type &alloc) : descriptorSetLayoutData(alloc) {}
    DescriptorSetData(DescriptorSetLayoutData layoutData, IntrusivePtr<gfx::DescriptorSetLayout> layout,
                      IntrusivePtr<gfx::DescriptorSet> set, const allocator_type &alloc)
    : descriptorSetLayoutData(std::move(layoutData), alloc), descriptorSetLayout(std::move(layout)),
      descriptorSet(std::move(set)) {}

    DescriptorSetLayoutData descriptorSetLayoutData;
    gfx::DescriptorSetLayoutInfo descriptorSetLayoutInfo;
    IntrusivePtr<gfx::DescriptorSetLayout> descriptorSetLayout;
    IntrusivePtr<gfx::DescriptorSet> descriptorSet;
};

using DescriptorSetMap = PmrMap<UpdateFrequency, DescriptorSetData>;

struct PipelineLayoutData {
    OX_RENDER_RECORD(PipelineLayoutData, descriptorSets, auxDescriptorSets);
    explicit PipelineLayoutData(const allocator_type &alloc) : descriptorSets(alloc), auxDescriptorSets(alloc) {}

    DescriptorSetMap descriptorSets;
    DescriptorSetMap auxDescriptorSets; // carried by the blob, read by nothing
};

struct ShaderProgramData {
    OX_RENDER_RECORD(ShaderProgramData, layout, pipelineLayout);
    explicit ShaderProgramData(const allocator_type &alloc) : layout(alloc) {}

    PipelineLayoutData layout;
    IntrusivePtr<gfx::PipelineLayout> pipelineLayout;
};

struct RenderStageData {
    OX_RENDER_RECORD(RenderStageData, descriptorVisibility);
    explicit RenderStageData(const allocator_type &alloc) : descriptorVisibility(alloc) {}

    PmrUnorderedMap<NameLocalID, gfx::ShaderStageFlagBit, NameLocalIDHash> descriptorVisibility;
};

struct RenderPhaseData {
    OX_RENDER_RECORD(RenderPhaseData, label, shaderPrograms, programIndex, pipelineLayout);
    explicit RenderPhaseData(const allocator_type &alloc) : label(alloc), shaderPrograms(alloc), programIndex(alloc) {}

    PmrString label; // carried by the blob, read by nothing
    PmrVector<ShaderProgramData> shaderPrograms;
    PmrMap<PmrString, uint32_t> programIndex; // program name → index in shaderPrograms
    IntrusivePtr<gfx::PipelineLayout> pipelineLayout;
};

struct ShaderBindingData {
    OX_RENDER_RECORD(ShaderBindingData, descriptorBindings);
    explicit ShaderBindingData(const allocator_type &alloc) : descriptorBindings(alloc) {}

    BindingMap descriptorBindings;
};

struct ShaderLayoutData {
    OX_RENDER_RECORD(ShaderLayoutData, layoutData, bindingData);
    explicit ShaderLayoutData(const allocator_type &alloc) : layoutData(alloc), bindingData(alloc) {}

    PmrMap<UpdateFrequency, DescriptorSetLayoutData> layoutData;
    PmrMap<UpdateFrequency, ShaderBindingData> bindingData;
};

struct TechniqueData {
    OX_RENDER_RECORD(TechniqueData, passes);
    explicit TechniqueData(const allocator_type &alloc) : passes(alloc) {}

    PmrVector<ShaderLayoutData> passes; // in pass order
};

struct EffectData {
    OX_RENDER_RECORD(EffectData, techniques);
    explicit EffectData(const allocator_type &alloc) : techniques(alloc) {}

    PmrMap<PmrString, TechniqueData> techniques;
};

struct UniformData {
    uint32_t uniformID{0};
    uint32_t uniformType{0};
    uint32_t offset{0};
    uint32_t size{0};
    bool operator==(const UniformData &) const = default;
};

struct UniformBlockData {
    OX_RENDER_RECORD(UniformBlockData, bufferSize, uniforms);
    explicit UniformBlockData(const allocator_type &alloc) : uniforms(alloc) {}

    uint32_t bufferSize{0};
    PmrVector<UniformData> uniforms;
};

OX_RENDER_KIND_TAG(RenderStage)
OX_RENDER_KIND_TAG(RenderPhase)
using LayoutGraphHandle = GraphHandle<RenderStageTag, RenderPhaseTag>;

struct LayoutGraphData {
    struct Vertex {
        OX_RENDER_RECORD(Vertex, outEdges, inEdges, handle);
        explicit Vertex(const allocator_type &alloc) : outEdges(alloc), inEdges(alloc) {}
        PmrVector<uint32_t> outEdges; // children in order of addition
        PmrVector<uint32_t> inEdges;  // the parent first; empty for none
        LayoutGraphHandle handle;
    };

    OX_RENDER_MOVE_ONLY_RECORD(LayoutGraphData, vertices, names, vertexCodes, layouts, stages, phases, localIDNames,
                               descriptorIndex, uniformIndex, layoutNameIndex, effects, constantMacros, pathIndex);
    explicit LayoutGraphData(const allocator_type &alloc)
    : vertices(alloc), names(alloc), vertexCodes(alloc), layouts(alloc), stages(alloc), phases(alloc),
      localIDNames(alloc), descriptorIndex(alloc), uniformIndex(alloc), layoutNameIndex(alloc), effects(alloc),
      pathIndex(alloc) {}
    ~LayoutGraphData() = default;

    uint32_t numVertices() const { return static_cast<uint32_t>(vertices.size()); }
    // Room for n vertices in the per-vertex vectors; never shrinks.
    void reserve(uint32_t n);

    PmrVector<Vertex> vertices;
    PmrVector<PmrString> names;
    PmrVector<uint8_t> vertexCodes; // carried by the blob, read by nothing
    PmrVector<PipelineLayoutData> layouts;
    PmrVector<RenderStageData> stages;
    PmrVector<RenderPhaseData> phases;
    PmrVector<PmrString> localIDNames; // name of each NameLocalID
    NameIndex descriptorIndex;         // descriptor and uniform-block names
    NameIndex uniformIndex;            // uniform member names
    PmrFlatMap<PmrString, uint32_t> layoutNameIndex;
    PmrFlatMap<PmrString, EffectData> effects;
    std::string constantMacros;
    PmrMap<PmrString, uint32_t> pathIndex; // vertex path → vertex ID, the first added wins

    // The IDs of the engine's built-in uniform names (BuiltinUniforms.h), resolved on first use
    // from the uniform index they name: where its entries start and how many there are.
    struct ResolvedUniforms {
        std::vector<uint32_t> ids;
        const void *index{nullptr};
        size_t count{0};
    };
    mutable ResolvedUniforms builtinUniforms;
};

inline PmrVector<RenderStageData> &payloads(RenderStageTag /*kind*/, LayoutGraphData &g) { return g.stages; }
inline const PmrVector<RenderStageData> &payloads(RenderStageTag /*kind*/, const LayoutGraphData &g) { return g.stages; }
inline PmrVector<RenderPhaseData> &payloads(RenderPhaseTag /*kind*/, LayoutGraphData &g) { return g.phases; }
inline const PmrVector<RenderPhaseData> &payloads(RenderPhaseTag /*kind*/, const LayoutGraphData &g) { return g.phases; }

// Appends a stage vertex under the parent (0xFFFFFFFF for none): one entry per per-vertex vector,
// the payload moved in, both edge directions linked and the vertex's path indexed unless a
// vertex added earlier has the same path. Returns the new vertex ID.
uint32_t addVertex(RenderStageTag kind, uint32_t parent, std::string_view name, uint8_t code,
                   PipelineLayoutData layout, RenderStageData payload, LayoutGraphData &g);
uint32_t addVertex(RenderPhaseTag kind, uint32_t parent, std::string_view name, uint8_t code,
                   PipelineLayoutData layout, RenderPhaseData payload, LayoutGraphData &g);

// The vertex's parent, or 0xFFFFFFFF.
inline uint32_t parent(uint32_t v, const LayoutGraphData &g) {
    const auto &in = g.vertices[v].inEdges;
    return in.empty() ? NULL_VERTEX : in.front();
}

// The ID of a name in one of the indices, or none.
inline const NameLocalID *findName(const NameIndex &index, std::string_view name) {
    const auto it = index.find(name);
    return it == index.end() ? nullptr : &it->second;
}

// The set of vertex v for an update frequency, or null when the vertex has none.
inline const DescriptorSetData *findDescriptorSet(const LayoutGraphData &g, uint32_t v, UpdateFrequency frequency) {
    const auto &sets = g.layouts[v].descriptorSets;
    const auto it = sets.find(frequency);
    return it == sets.end() ? nullptr : &it->second;
}

} // namespace ox::render
