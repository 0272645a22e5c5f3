#pragma once

// What survives from one frame's render graph to the next: per layout vertex the uniform-buffer
// and descriptor-set pools, the culling state with its queues, the forward-light buffer, the
// full-screen quad, instancing buffers kept for one frame and a few per-frame tables.

#include <memory>
#include <optional>
#include <span>

#include "gfx/base/GFXDefaultResource.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXTexture.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/execution/RenderContextPools.h"
#include "renderer/pipeline/render-graph/execution/SceneBuiltinValues.h"
#include "renderer/pipeline/render-graph/execution/SceneCulling.h"
#include "renderer/pipeline/render-graph/execution/ValueStamps.h"

namespace ox::gfx {
class CommandBuffer;
class Sampler;
}
namespace ox::scene {
class Shadows;
}

namespace ox::render {

// Instancing buffers a frame's queues used, kept alive until the next frame starts. Letting the
// group go resets each buffer's instance counts before releasing it.
struct ResourceGroup {
    using allocator_type = Allocator;
    explicit ResourceGroup(const allocator_type &alloc) : instancingBuffers(alloc) {}
    ResourceGroup(ResourceGroup &&rhs, const allocator_type &alloc);
    ResourceGroup(ResourceGroup &&rhs) noexcept : ResourceGroup(std::move(rhs), rhs.instancingBuffers.get_allocator()) {}
    ResourceGroup &operator=(ResourceGroup &&) = delete;
    ~ResourceGroup();

    PmrUnorderedSet<IntrusivePtr<pipeline::InstancedBuffer>> instancingBuffers;
};

// The forward-light buffer: one uniform-block element per light used this frame. Shaders bind
// one view over the first element and pick a light's element by its byte offset.
struct LightResource {
    using allocator_type = Allocator;
    explicit LightResource(const allocator_type &alloc) : cpuBuffer(alloc), lights(alloc), lightIndex(alloc) {}

    // Sizes the elements by the "OXForwardLight" block of the program library's local set
    // (rounded up to the device's uniform offset alignment) and makes the buffer and its view.
    // False, with an error line, when the local set has no such block.
    bool init(const LayoutGraphData &layoutGraph, const DescriptorSetLayoutData &localLayout, gfx::Device *dev,
              uint32_t capacity);
    // The light's byte offset; a light new this frame takes the next element, the buffer
    // doubling when full.
    uint32_t addLight(const scene::Light *light, bool isHDR, float exposure, const scene::Shadows *shadows);
    // Forgets the frame's lights and zeroes the CPU copy; sizes and buffers stay.
    void clear();
    // Uploads the elements of the frame's lights, if any.
    void buildLightBuffer(gfx::CommandBuffer &cmdBuff) const;
    // Gives each shading light of the culling's light-bounds queries its element and hands the
    // offsets to the results and to the queues drawn with them.
    void buildLights(SceneCulling &sceneCulling, bool isHDR, const scene::Shadows *shadows);
    // Binds the light view into the local sets of every model of the culled scenes that does not
    // hold it yet (every one after the view was replaced).
    void tryUpdateRenderSceneLocalDescriptorSet(const SceneCulling &sceneCulling);

    PmrVector<uint8_t> cpuBuffer;
    gfx::Device *device{nullptr};
    uint32_t elementSize{0};
    uint32_t maxNumLights{16};
    uint32_t binding{0xFFFFFFFF};
    bool resized{false};
    IntrusivePtr<gfx::Buffer> lightBuffer;
    IntrusivePtr<gfx::Buffer> lightBufferView;
    PmrVector<const scene::Light *> lights;
    PmrFlatMap<const scene::Light *, uint32_t> lightIndex;
};

struct DeviceTextureEntry {
    IntrusivePtr<gfx::Texture> texture;
    uint64_t word{0};
};

// The device-side bindings gathered for one vertex and update frequency in the current frame.
struct DeviceRenderData {
    OX_RENDER_MOVE_ONLY_RECORD(DeviceRenderData, hasUniformValues, isRequired, inUse, buffers, textures, samplers);
    explicit DeviceRenderData(const allocator_type &alloc) : buffers(alloc), textures(alloc), samplers(alloc) {}

    bool hasUniformValues{false};
    bool isRequired{false};
    bool inUse{false}; // taken by the current frame
    PmrFlatMap<uint32_t, IntrusivePtr<gfx::Buffer>> buffers;
    PmrFlatMap<uint32_t, DeviceTextureEntry> textures;
    PmrFlatMap<uint32_t, gfx::Sampler *> samplers;
};

// One descriptor of a per-pass or per-phase set layout with its names resolved, in binding order.
struct PlannedDescriptor {
    DescriptorTypeOrder type{DescriptorTypeOrder::UNIFORM_BUFFER};
    uint32_t id{0};      // descriptor ID
    uint32_t binding{0};
    gfx::Type elementType{gfx::Type::UNKNOWN};
    // Uniform blocks: whether the set layout describes the block; its members,
    // [firstMember, firstMember + memberCount) of the plan's, and those the layout graph knows by
    // ID, [firstSorted, firstSorted + sortedCount) of its sorted members.
    bool hasBlock{false};
    uint32_t firstMember{0};
    uint32_t memberCount{0};
    uint32_t firstSorted{0};
    uint32_t sortedCount{0};
};

// A uniform member: its ID (none when the layout graph does not know the name) and where it lies.
struct PlannedMember {
    uint32_t uniformID{0xFFFFFFFF};
    uint32_t offset{0};
    uint32_t size{0};      // type size times count
    bool identity{false};  // a matrix without a value reads as identity
    const gfx::Uniform *uniform{nullptr};
};

// What preparation reads of one set layout (layout vertex, frequency), worked out by name once
// per activation: names are not looked up again frame by frame.
struct DescriptorPlan {
    OX_RENDER_MOVE_ONLY_RECORD(DescriptorPlan, built, set, descriptors, members, sortedMembers);
    explicit DescriptorPlan(const allocator_type &alloc) : descriptors(alloc), members(alloc), sortedMembers(alloc) {}

    struct SortedMember {
        uint32_t uniformID;
        uint32_t member; // index into members
    };
    bool built{false};
    const DescriptorSetData *set{nullptr}; // null: the layout has no set of that frequency
    PmrVector<PlannedDescriptor> descriptors;
    PmrVector<PlannedMember> members;
    // Each block's known members by ascending uniform ID: a vertex's values are sorted by ID too,
    // so one pass over both finds every member's value.
    PmrVector<SortedMember> sortedMembers;
};

// The set one vertex and frequency was given in an earlier frame, kept with what it holds so that
// a frame with the same values binds it as it is. Every value is compared, so a changed one is
// always written: objects by their gfx object IDs, uniform blocks by the stamps of the values they
// were written from (see ValueStamps), and by their bytes when those differ.
struct KeptDescriptorSet {
    OX_RENDER_MOVE_ONLY_RECORD(KeptDescriptorSet, layoutID, lastFrame, listed, set, bound, buffers, images,
                               writtenFrom);
    explicit KeptDescriptorSet(const allocator_type &alloc)
    : bound(alloc), buffers(alloc), images(alloc), writtenFrom(alloc) {}

    static constexpr uint32_t UNKNOWN = 0xFFFFFFFF; // a binding not known to hold anything in particular
    uint32_t layoutID{0xFFFFFFFF}; // the layout vertex the set was taken from; none when no set is kept
    uint64_t lastFrame{0};         // the context frame that last used it
    bool listed{false};            // in the context's list of kept slots
    IntrusivePtr<gfx::DescriptorSet> set;
    PmrVector<uint32_t> bound; // per planned descriptor: the object ID bound, then the sampler's
    PmrVector<BufferPool::Taken> buffers;  // per planned descriptor: a uniform block's buffer
    PmrVector<PmrVector<uint8_t>> images;  // per planned descriptor: the bytes last uploaded
    // The stamps of the values, nearest last, the images were last written from; none: unknown.
    PmrVector<uint64_t> writtenFrom;

    // Keeps nothing any more (the set and buffers already given back, or going with their pools).
    void forget() {
        layoutID = UNKNOWN;
        set = nullptr;
        bound.clear();
        buffers.clear();
        images.clear();
        writtenFrom.clear();
    }
};

struct BarrierNode;

// What a top-level pass's descriptor walk found, for later frames to prepare the pass's sets from
// without walking it again while nothing the walk followed from has moved: the analysis (the
// recording entry's), its queues' layouts, the resource graph's revision, the set plans, the
// built-in records each scene and quad takes, and the layout stamp of every value source read
// (which values it holds, which objects). The values themselves are read afresh each frame.
struct PreparedSource {
    size_t source{0};                  // its ValueStamps source
    const RenderData *record{nullptr}; // a built-in record's values; null for the graph's own
    uint64_t layout{0};                // its layout stamp when walked
};
struct PreparedLayers {
    uint32_t vertex{0};
    uint32_t count{0};
    const RenderData *layers[SceneBuiltinValues::MAX_LAYERS]{};
};
// The objects a set binds per planned descriptor: the texture or buffer, and the sampler.
struct PreparedObjects {
    gfx::Texture *texture{nullptr};
    gfx::Buffer *buffer{nullptr};
    gfx::Sampler *sampler{nullptr};
};
// One set the walk wrote: its values' sources nearest last, [firstStacked, +stackedCount) of the
// stacks, and its objects, [firstObject, + the plan's descriptor count) of the objects.
struct PreparedSetWrite {
    uint32_t vertex{0};
    UpdateFrequency frequency{UpdateFrequency::PER_PASS};
    uint32_t layoutID{0};
    uint32_t firstStacked{0};
    uint32_t stackedCount{0};
    uint32_t firstObject{0};
};
struct PreparedPass {
    OX_RENDER_MOVE_ONLY_RECORD(PreparedPass, valid, resources, plans, sources, layers, stacks, objects, writes);
    explicit PreparedPass(const allocator_type &alloc)
    : sources(alloc), layers(alloc), stacks(alloc), objects(alloc), writes(alloc) {}
    void clear() {
        valid = false;
        sources.clear();
        layers.clear();
        stacks.clear();
        objects.clear();
        writes.clear();
    }

    bool valid{false};
    uint64_t resources{0};             // the resource graph's revision when walked
    uint64_t plans{0};                 // the context's plan generation then
    PmrVector<PreparedSource> sources; // every source the walk read, in its order
    PmrVector<PreparedLayers> layers;  // per scene, quad and dispatch under the pass
    PmrVector<uint32_t> stacks;        // the writes' sources, as indices into sources
    PmrVector<PreparedObjects> objects;
    PmrVector<PreparedSetWrite> writes; // in the walk's order
};

// What recording works out for one render-graph vertex from the analysis and keeps while the
// analysis is kept: a kept analysis was made from a graph of the same shape, views and passes.
struct VertexRecording {
    OX_RENDER_MOVE_ONLY_RECORD(VertexRecording, analysis, barriers, hasClears, clearColors, clearDepth, clearStencil,
                               viewClears, hasQuads, quadBlits, hasPrepareShape, preparesNothing, queueLayouts,
                               prepared);
    explicit VertexRecording(const allocator_type &alloc)
    : clearColors(alloc), viewClears(alloc), quadBlits(alloc), queueLayouts(alloc), prepared(alloc) {}

    uint64_t analysis{0}; // the analysis the entry was worked out under; 0 for none
    const BarrierNode *barriers{nullptr};
    bool hasClears{false};
    PmrVector<gfx::Color> clearColors; // a raster pass's, in attachment order
    float clearDepth{0};
    uint8_t clearStencil{0};
    PmrVector<gfx::Color> viewClears; // the colours they were worked out from, in the views' order
    bool hasQuads{false};
    PmrVector<uint32_t> quadBlits; // the blits below a raster pass
    // A top-level pass's descriptor preparation: whether no vertex of it has a set to prepare,
    // as long as its queues keep the layouts they had (vertex, pass layout, phase per queue).
    bool hasPrepareShape{false};
    bool preparesNothing{false};
    PmrVector<uint32_t> queueLayouts;
    PreparedPass prepared;
};

// Whether every queue listed (vertex, pass layout, phase, as VertexRecording::queueLayouts has
// them) still has those layouts.
bool sameQueueLayouts(const RenderGraph &g, std::span<const uint32_t> layouts);

class NativeRenderContext {
public:
    using allocator_type = Allocator;
    NativeRenderContext(std::unique_ptr<gfx::DefaultResource> defaultResource, const allocator_type &alloc);
    NativeRenderContext(const NativeRenderContext &) = delete;
    NativeRenderContext &operator=(const NativeRenderContext &) = delete;

    // Frees what frames up to fenceValue kept, then gives every pooled object back to its pool.
    void clearPreviousResources(uint64_t fenceValue);

    std::unique_ptr<gfx::DefaultResource> defaultResource;
    uint64_t nextFenceValue{0};
    // The pools' hand-out count when they were last given back (poolHandouts()).
    std::optional<uint64_t> syncedAtHandouts;
    PmrMap<uint64_t, ResourceGroup> resourceGroups;
    PmrVector<LayoutGraphNodeResource> layoutGraphResources;
    IntrusivePtr<gfx::Buffer> quadVertexBuffer;
    IntrusivePtr<gfx::Buffer> quadIndexBuffer;
    IntrusivePtr<gfx::InputAssembler> quadInputAssembler;
    SceneCulling sceneCulling;
    LightResource lightResource;
    SceneBuiltinValues sceneBuiltins;
    ValueStamps valueStamps;

    // Empties what the last frame gathered and sizes the per-vertex tables for a graph of
    // numVertices vertices.
    void beginFrameTables(uint32_t numVertices);
    // The frame's bindings of a vertex and frequency (per pass or per phase), taken for the frame.
    DeviceRenderData &renderDataOf(uint32_t vertex, UpdateFrequency frequency);
    // The set prepared for a vertex and frequency this frame, or null.
    gfx::DescriptorSet *preparedSetOf(uint32_t vertex, UpdateFrequency frequency) const {
        const size_t slot = renderDataSlot(vertex, frequency);
        return slot < preparedDescriptorSets.size() ? preparedDescriptorSets[slot] : nullptr;
    }
    // The first set prepared for a vertex and frequency in a frame stays.
    void setPreparedSet(uint32_t vertex, UpdateFrequency frequency, gfx::DescriptorSet *set);
    // The vertex's recording entry under the given analysis; an entry of another one starts over.
    VertexRecording &recordingOf(uint32_t vertex, uint64_t analysis) {
        VertexRecording &entry = recordings.at(vertex);
        if (entry.analysis != analysis) startRecording(entry, analysis);
        return entry;
    }

    // Per pass and per phase sit side by side.
    static size_t renderDataSlot(uint32_t vertex, UpdateFrequency frequency) {
        return 2 * static_cast<size_t>(vertex) + (frequency == UpdateFrequency::PER_PHASE ? 1 : 0);
    }
    static void startRecording(VertexRecording &entry, uint64_t analysis);

    // The plan of a layout vertex's set of that frequency (see DescriptorPlan).
    const DescriptorPlan &planOf(const LayoutGraphData &lg, uint32_t layoutID, UpdateFrequency frequency);
    // The set kept for a vertex and frequency (layoutID none when there is none).
    KeptDescriptorSet &keptSetOf(uint32_t vertex, UpdateFrequency frequency);
    // Gives the set and buffers kept for a slot back to the pools of the layout they came from.
    void releaseKeptSet(KeptDescriptorSet &kept, UpdateFrequency frequency);
    // Lets go of every kept set the current frame did not use.
    void releaseUnusedKeptSets();
    // Forgets the plans and kept sets (the layout's pools are being made again).
    void resetPlans();
    uint64_t planGeneration{0}; // moves on with every resetPlans

    // Per vertex times two (per pass, per phase): the frame's bindings and prepared sets.
    PmrVector<DeviceRenderData> deviceRenderData;
    PmrVector<gfx::DescriptorSet *> preparedDescriptorSets;
    PmrVector<uint32_t> usedRenderData; // the entries the frame took
    PmrVector<DescriptorPlan> descriptorPlans; // per layout vertex times two, as the slots
    PmrVector<KeptDescriptorSet> keptSets;     // per vertex times two
    PmrVector<uint32_t> keptSlots;             // the slots of keptSets holding a set
    PmrVector<const PmrVector<uint8_t> *> memberValues; // a uniform block's values as found, per member
    PmrVector<PreparedObjects> setObjects;               // the objects of the set being written
    PmrVector<VertexRecording> recordings;
    uint64_t analysisSerial{0}; // moves on with every analysis made afresh
    // Marks of the vertices a descriptor walk has visited: a walk's own mark, no clearing.
    PmrVector<uint32_t> walkMarks;
    uint32_t walkMark{0};
    // The lists one barrier submission hands the command buffer, kept for the next one.
    PmrVector<const gfx::BufferBarrier *> bufferBarriers;
    PmrVector<const gfx::Buffer *> barrierBuffers;
    PmrVector<const gfx::TextureBarrier *> textureBarriers;
    PmrVector<const gfx::Texture *> barrierTextures;
};

// Makes the gfx objects of custom buffers and textures the pipeline declares; a context that
// does not know a type answers null.
class CustomPipelineContext {
public:
    virtual ~CustomPipelineContext() = default;
    virtual IntrusivePtr<gfx::Buffer> createCustomBuffer(std::string_view /*type*/, const gfx::BufferInfo & /*info*/) {
        return nullptr;
    }
    virtual IntrusivePtr<gfx::Texture> createCustomTexture(std::string_view /*type*/,
                                                           const gfx::TextureInfo & /*info*/) {
        return nullptr;
    }
};

// Interfaces that native extensions implement; the registries below hold them by name. A vertex
// whose custom behaviour names a registered extension has it record the vertex's begin and end
// in place of the built-in work.
#define OX_CUSTOM_INTERFACE(Name)                                                          \
    class Name {                                                                           \
    public:                                                                                \
        virtual ~Name() = default;                                                         \
        virtual void beginVertex(CustomPipelineContext * /*context*/, uint32_t /*vertex*/) {} \
        virtual void endVertex(CustomPipelineContext * /*context*/, uint32_t /*vertex*/) {}   \
    };
OX_CUSTOM_INTERFACE(CustomRenderPass)
OX_CUSTOM_INTERFACE(CustomRenderSubpass)
OX_CUSTOM_INTERFACE(CustomComputeSubpass)
OX_CUSTOM_INTERFACE(CustomComputePass)
OX_CUSTOM_INTERFACE(CustomRenderQueue)
OX_CUSTOM_INTERFACE(CustomRenderCommand)
#undef OX_CUSTOM_INTERFACE

// Registries of native extensions, by name.
struct PipelineCustomization {
    using allocator_type = Allocator;
    explicit PipelineCustomization(const allocator_type &alloc)
    : contexts(alloc), renderPasses(alloc), renderSubpasses(alloc), computeSubpasses(alloc), computePasses(alloc),
      renderQueues(alloc), renderCommands(alloc) {}
    PipelineCustomization(const PipelineCustomization &rhs, const allocator_type &alloc);
    // Maps are taken over within one memory resource and copied otherwise; either way the source
    // is left without registrations, so no extension is registered twice.
    PipelineCustomization(PipelineCustomization &&rhs, const allocator_type &alloc);

    std::shared_ptr<CustomPipelineContext> currentContext;
    PmrMap<PmrString, std::shared_ptr<CustomPipelineContext>> contexts;
    PmrMap<PmrString, std::shared_ptr<CustomRenderPass>> renderPasses;
    PmrMap<PmrString, std::shared_ptr<CustomRenderSubpass>> renderSubpasses;
    PmrMap<PmrString, std::shared_ptr<CustomComputeSubpass>> computeSubpasses;
    PmrMap<PmrString, std::shared_ptr<CustomComputePass>> computePasses;
    PmrMap<PmrString, std::shared_ptr<CustomRenderQueue>> renderQueues;
    PmrMap<PmrString, std::shared_ptr<CustomRenderCommand>> renderCommands;
};

} // namespace ox::render
