#pragma once

// What the culling of a frame's scene requests fills: culled-model lists shared by requests with
// the same camera, light, probe and shadow settings, and one native render queue per culling
// result and layout phase. Kept from frame to frame and emptied at the start of each, so their
// storage is reused.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/render-graph/execution/QueueFillRecord.h"
#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"

namespace ox::gfx {
class CommandBuffer;
class RenderPass;
} // namespace ox::gfx
namespace ox::pipeline {
class PipelineSceneData;
} // namespace ox::pipeline
namespace ox::scene {
class Camera;
class Light;
class Model;
class Pass;
class ReflectionProbe;
class RenderScene;
class SubModel;
} // namespace ox::scene

namespace ox::render {

class ExecutionPipeline;
class RenderGraph;
struct LayoutGraphData;

// The light byte offset meaning "no forward light": the local set is bound with its own offsets.
inline constexpr uint32_t NO_LIGHT_OFFSET = 0xFFFFFFFF;

// The order a queue's draws sorted into, with the keys they had in the order they were added: a
// frame whose draws bring the same keys in the same order sorts into the same order, so it is
// taken without sorting. Each key holds every field the order compares, and the draw's place as
// the last, so no two keys are equal and the order depends on the keys alone.
struct DrawSortOrder {
    struct Key {
        uint64_t high{0};
        uint64_t low{0};
        uint32_t index{0};
        bool operator==(const Key &rhs) const { return high == rhs.high && low == rhs.low; }
        bool operator<(const Key &rhs) const {
            if (high != rhs.high) return high < rhs.high;
            if (low != rhs.low) return low < rhs.low;
            return index < rhs.index;
        }
    };
    std::vector<Key> keys;   // this sort's, in the draws' order
    std::vector<Key> sorted; // the last sort's, in sorted order
    std::vector<Key> last;   // the last sort's, in the draws' order
    std::vector<DrawInstance> scratch;
    bool opaque{true};
};

struct RenderDrawQueue {
    OX_RENDER_RECORD(RenderDrawQueue, instances);
    explicit RenderDrawQueue(const allocator_type &alloc) : instances(alloc) {}

    // One draw of that pass of that sub-model; indices past the model's lists add nothing.
    void add(const scene::Model &model, float depth, uint32_t subModelIdx, uint32_t passIdx);
    // The same for a drawable sub-model and its pass at passIdx, as culling finds them.
    void addDraw(scene::SubModel &subModel, const scene::Pass &pass, uint32_t passIdx, uint32_t modelPriority,
                 float depth);
    // Near to far within equal keys.
    void sortOpaqueOrCutout();
    // By model priority first, far to near within equal keys.
    void sortTransparent();
    void recordCommandBuffer(gfx::RenderPass *renderPass, uint32_t subpassIndex, gfx::CommandBuffer &cmdBuff,
                             uint32_t lightByteOffset) const;

    PmrVector<DrawInstance> instances;
    // Kept between frames; a copy of the queue starts without it.
    DrawSortOrder sortOrder;

private:
    void sortBy(bool opaque);
};

struct RenderInstancingQueue {
    OX_RENDER_RECORD(RenderInstancingQueue, sortedBatches, passInstances, instanceBuffers);
    explicit RenderInstancingQueue(const allocator_type &alloc)
    : sortedBatches(alloc), passInstances(alloc), instanceBuffers(alloc) {}

    // Forgets this frame's batches; the buffers stay for reuse with their counts reset.
    void clear();
    bool empty() const { return passInstances.empty(); }
    // Merges the sub-model's pass into the buffer of that pass; the n-th pass met this frame takes
    // the n-th buffer, rebound to it.
    void add(const scene::Pass &pass, scene::SubModel &subModel, uint32_t passIdx);
    // Every buffer, used this frame or not, by its sort key then shader.
    void sort();
    void uploadBuffers(gfx::CommandBuffer &cmdBuff) const;
    void recordCommandBuffer(gfx::RenderPass *renderPass, uint32_t subpassIndex, gfx::CommandBuffer &cmdBuff,
                             uint32_t lightByteOffset) const;

    PmrVector<pipeline::InstancedBuffer *> sortedBatches;
    PmrUnorderedMap<const scene::Pass *, uint32_t> passInstances;
    PmrVector<IntrusivePtr<pipeline::InstancedBuffer>> instanceBuffers;
};

struct ProbeHelperQueue {
    OX_RENDER_RECORD(ProbeHelperQueue, patchedSubModels);
    explicit ProbeHelperQueue(const allocator_type &alloc) : patchedSubModels(alloc) {}

    // The layout ID of the "default" phase of the "default" stage; none when either is missing.
    static uint32_t getDefaultId(const LayoutGraphData &lg);
    // The first pass of the sub-model in that phase, -1 when none is.
    static int32_t getPassIndexFromLayout(const IntrusivePtr<scene::SubModel> &subModel, uint32_t phaseLayoutId);
    // Gives the RGBE-output macro to the model's opaque sub-models that have no pass of the probe
    // phase but one of the default phase; they are drawn with that pass into the probe.
    void applyMacro(const LayoutGraphData &lg, const scene::Model &model, uint32_t probeLayoutId);
    // Takes one occurrence of the macro away from each listed sub-model again.
    void removeMacro() const;
    bool isPatched(const scene::SubModel *subModel) const;
    static bool hasMacro(const scene::SubModel &subModel);

    PmrVector<scene::SubModel *> patchedSubModels;
};

struct NativeRenderQueue {
    OX_RENDER_RECORD(NativeRenderQueue, opaqueQueue, transparentQueue, probeQueue, opaqueInstancingQueue,
                     transparentInstancingQueue, camera, sceneFlags, lightByteOffset);
    explicit NativeRenderQueue(const allocator_type &alloc)
    : opaqueQueue(alloc), transparentQueue(alloc), probeQueue(alloc), opaqueInstancingQueue(alloc),
      transparentInstancingQueue(alloc) {}

    void clear();
    bool empty() const;
    void sort();
    // Opaque and cutout draws when the flags ask for them, then blended ones; single draws before
    // instanced ones in each half.
    void recordCommands(gfx::CommandBuffer &cmdBuff, gfx::RenderPass *renderPass, uint32_t subpassIndex,
                        SceneFlags sceneFlags) const;

    RenderDrawQueue opaqueQueue;
    RenderDrawQueue transparentQueue;
    ProbeHelperQueue probeQueue;
    RenderInstancingQueue opaqueInstancingQueue;
    RenderInstancingQueue transparentInstancingQueue;
    const scene::Camera *camera{nullptr};
    SceneFlags sceneFlags{SceneFlags::NONE};
    uint32_t lightByteOffset{0xFFFFFFFF};
    // What the last full filling read and made, kept between frames.
    QueueFillRecord filled;
};

// The index of a culled-model list in SceneCulling::frustumCullingResults.
using FrustumCullingID = uint32_t;

struct FrustumCullingKey {
    const scene::Camera *camera{nullptr};
    const scene::ReflectionProbe *probe{nullptr};
    const scene::Light *light{nullptr};
    uint32_t lightLevel{0};
    bool castShadow{false};
    bool probePass{false};
    bool operator==(const FrustumCullingKey &) const = default;
};

struct LightBoundsCullingKey {
    FrustumCullingID frustumCullingID{0xFFFFFFFF};
    const scene::Camera *camera{nullptr};
    const scene::ReflectionProbe *probe{nullptr};
    const scene::Light *cullingLight{nullptr};
    bool operator==(const LightBoundsCullingKey &) const = default;
};

struct CullingKeyHash {
    size_t operator()(const NativeRenderQueueKey &key) const noexcept;
    size_t operator()(const FrustumCullingKey &key) const noexcept;
    size_t operator()(const LightBoundsCullingKey &key) const noexcept;
};

struct FrustumCulling {
    OX_RENDER_RECORD(FrustumCulling, resultIndex);
    explicit FrustumCulling(const allocator_type &alloc) : resultIndex(alloc) {}
    PmrUnorderedMap<FrustumCullingKey, FrustumCullingID, CullingKeyHash> resultIndex;
};

struct LightBoundsCulling {
    OX_RENDER_RECORD(LightBoundsCulling, resultIndex);
    explicit LightBoundsCulling(const allocator_type &alloc) : resultIndex(alloc) {}
    PmrUnorderedMap<LightBoundsCullingKey, uint32_t, CullingKeyHash> resultIndex;
};

struct LightBoundsCullingResult {
    std::vector<const scene::Model *> instances;
    uint32_t lightByteOffset{NO_LIGHT_OFFSET};
};

// Where one scene request's culled models and queue are.
struct SceneQuery {
    uint32_t frustumCulledResultID{0xFFFFFFFF};
    uint32_t lightBoundsCulledResultID{0xFFFFFFFF};
    uint32_t renderQueueTarget{0xFFFFFFFF};
};

struct SceneData;

struct SceneCulling {
    OX_RENDER_MOVE_ONLY_RECORD(SceneCulling, frustumCullings, frustumCullingResults, lightBoundsCullings,
                               lightBoundsCullingResults, renderQueueIndex, renderQueues, sceneQueryIndex,
                               numFrustumCulling, numLightBoundsCulling, numRenderQueues, enableLightCulling);
    explicit SceneCulling(const allocator_type &alloc)
    : frustumCullings(alloc), frustumCullingResults(alloc), lightBoundsCullings(alloc),
      lightBoundsCullingResults(alloc), renderQueueIndex(alloc), renderQueues(alloc), sceneQueryIndex(alloc) {}

    // Empties the frame's maps, lists and queues without giving their storage back.
    void clear();
    // Every query, result and queue a frame makes is counted: none since the last clear() (the
    // graph has no scene) leaves nothing to clear.
    bool empty() const {
        return numFrustumCulling == 0 && numLightBoundsCulling == 0 && numRenderQueues == 0 && sceneQueryIndex.empty();
    }
    // Culls every scene vertex of the graph into filled and sorted queues; scene vertices that
    // agree on what they cull share the culling, and those that also agree on the phase share
    // the queue. With `validPasses`, the scenes of passes the frame leaves out are not culled:
    // culling patches what it finds for reflection probes, which only recording takes away.
    void buildRenderQueues(const RenderGraph &rg, const LayoutGraphData &lg, const ExecutionPipeline &ppl,
                           const PmrBitVector *validPasses = nullptr);

    void collectCullingQueries(const RenderGraph &rg, const PmrBitVector *validPasses = nullptr);
    FrustumCullingID getOrCreateFrustumCulling(const SceneData &sceneData);
    uint32_t getOrCreateLightBoundsCulling(const SceneData &sceneData, FrustumCullingID frustumCullingID);
    uint32_t getOrCreateRenderQueue(const NativeRenderQueueKey &key, SceneFlags sceneFlags,
                                    const scene::Camera *camera);
    void batchFrustumCulling(const ExecutionPipeline &ppl);
    void batchLightBoundsCulling();
    void fillRenderQueues(const LayoutGraphData &lg);

    PmrUnorderedMap<const scene::RenderScene *, FrustumCulling> frustumCullings;
    PmrVector<std::vector<const scene::Model *>> frustumCullingResults;
    PmrUnorderedMap<const scene::RenderScene *, LightBoundsCulling> lightBoundsCullings;
    PmrVector<LightBoundsCullingResult> lightBoundsCullingResults;
    PmrUnorderedMap<NativeRenderQueueKey, uint32_t, CullingKeyHash> renderQueueIndex;
    PmrVector<NativeRenderQueue> renderQueues;
    PmrFlatMap<uint32_t, SceneQuery> sceneQueryIndex;
    uint32_t numFrustumCulling{0};
    uint32_t numLightBoundsCulling{0};
    uint32_t numRenderQueues{0};
    bool enableLightCulling{true};
    // The shadow settings of the culling in progress (planar shadows project casters' bounds).
    const pipeline::PipelineSceneData *sceneData{nullptr};
    std::vector<scene::Model *> octreeResults; // reused by every octree query
};

} // namespace ox::render
