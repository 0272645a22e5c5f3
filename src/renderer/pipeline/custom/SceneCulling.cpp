#include "renderer/pipeline/custom/SceneCulling.h"

namespace ox::render {

void RenderInstancingQueue::clear() {
    sortedBatches.clear();
    passInstances.clear();
    for (auto &buffer : instanceBuffers) buffer->clear();
}

void NativeRenderQueue::clear() {
    opaqueQueue.instances.clear();
    transparentQueue.instances.clear();
    probeQueue.patchedSubModels.clear();
    opaqueInstancingQueue.clear();
    transparentInstancingQueue.clear();
    camera = nullptr;
    sceneFlags = SceneFlags::NONE;
    lightByteOffset = 0xFFFFFFFF;
}

bool NativeRenderQueue::empty() const {
    return opaqueQueue.instances.empty() && transparentQueue.instances.empty() && opaqueInstancingQueue.empty() &&
           transparentInstancingQueue.empty();
}

size_t CullingKeyHash::operator()(const NativeRenderQueueKey &key) const noexcept {
    return hashAll(key.frustumCullingID, key.lightBoundsCullingID, key.queueLayoutID);
}

size_t CullingKeyHash::operator()(const FrustumCullingKey &key) const noexcept {
    return hashAll(key.camera, key.probe, key.light, key.lightLevel, key.castShadow, key.probePass);
}

size_t CullingKeyHash::operator()(const LightBoundsCullingKey &key) const noexcept {
    return hashAll(key.frustumCullingID, key.camera, key.probe, key.cullingLight);
}

void SceneCulling::clear() {
    frustumCullings.clear();
    lightBoundsCullings.clear();
    renderQueueIndex.clear();
    sceneQueryIndex.clear();
    for (auto &models : frustumCullingResults) models.clear();
    for (auto &result : lightBoundsCullingResults) {
        result.instances.clear();
        result.lightByteOffset = 0xFFFFFFFF;
    }
    for (auto &queue : renderQueues) queue.clear();
    numFrustumCulling = 0;
    numLightBoundsCulling = 0;
    numRenderQueues = 0;
}

} // namespace ox::render
