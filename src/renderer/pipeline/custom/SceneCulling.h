#pragma once

// What the culling of a frame's scene requests fills: culled-model lists shared by requests with
// the same camera, light, probe and shadow settings, and one native render queue per culling
// result and layout phase. Kept from frame to frame and emptied at the start of each, so their
// storage is reused.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/custom/RenderCommonTypes.h"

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

struct DrawInstance {
    scene::SubModel *subModel{nullptr};
    uint32_t priority{0};
    uint32_t sortKey{0}; // pass index | sub-model priority << 8 | pass priority << 16
    float depth{0};
    uint32_t shaderKey{0}; // keeps equal shaders together when sorting
    uint32_t passIndex{0};
};

struct RenderDrawQueue {
    OX_RENDER_RECORD(RenderDrawQueue, instances);
    explicit RenderDrawQueue(const allocator_type &alloc) : instances(alloc) {}
    PmrVector<DrawInstance> instances;
};

struct RenderInstancingQueue {
    OX_RENDER_RECORD(RenderInstancingQueue, sortedBatches, passInstances, instanceBuffers);
    explicit RenderInstancingQueue(const allocator_type &alloc)
    : sortedBatches(alloc), passInstances(alloc), instanceBuffers(alloc) {}

    // Forgets this frame's batches; the buffers stay for reuse with their counts reset.
    void clear();
    bool empty() const { return passInstances.empty(); }

    PmrVector<pipeline::InstancedBuffer *> sortedBatches;
    PmrUnorderedMap<const scene::Pass *, uint32_t> passInstances;
    PmrVector<IntrusivePtr<pipeline::InstancedBuffer>> instanceBuffers;
};

struct ProbeHelperQueue {
    OX_RENDER_RECORD(ProbeHelperQueue, patchedSubModels);
    explicit ProbeHelperQueue(const allocator_type &alloc) : patchedSubModels(alloc) {}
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

    RenderDrawQueue opaqueQueue;
    RenderDrawQueue transparentQueue;
    ProbeHelperQueue probeQueue;
    RenderInstancingQueue opaqueInstancingQueue;
    RenderInstancingQueue transparentInstancingQueue;
    const scene::Camera *camera{nullptr};
    SceneFlags sceneFlags{SceneFlags::NONE};
    uint32_t lightByteOffset{0xFFFFFFFF};
};

struct NativeRenderQueueKey {
    uint32_t frustumCullingID{0xFFFFFFFF};
    uint32_t lightBoundsCullingID{0xFFFFFFFF};
    uint32_t queueLayoutID{0xFFFFFFFF};
    bool operator==(const NativeRenderQueueKey &) const = default;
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
    uint32_t lightByteOffset{0xFFFFFFFF};
};

// Where one scene request's culled models and queue are.
struct SceneQuery {
    uint32_t frustumCulledResultID{0xFFFFFFFF};
    uint32_t lightBoundsCulledResultID{0xFFFFFFFF};
    uint32_t renderQueueTarget{0xFFFFFFFF};
};

struct SceneCulling {
    OX_RENDER_MOVE_ONLY_RECORD(SceneCulling, frustumCullings, frustumCullingResults, lightBoundsCullings,
                               lightBoundsCullingResults, renderQueueIndex, renderQueues, sceneQueryIndex,
                               numFrustumCulling, numLightBoundsCulling, numRenderQueues, enableLightCulling);
    explicit SceneCulling(const allocator_type &alloc)
    : frustumCullings(alloc), frustumCullingResults(alloc), lightBoundsCullings(alloc),
      lightBoundsCullingResults(alloc), renderQueueIndex(alloc), renderQueues(alloc), sceneQueryIndex(alloc) {}

    // Empties the frame's maps, lists and queues without giving their storage back.
    void clear();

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
};

} // namespace ox::render
