#include "renderer/pipeline/custom/SceneCulling.h"

#include <boost/container_hash/hash.hpp>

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
    size_t seed = 0;
    boost::hash_combine(seed, key.frustumCullingID);
    boost::hash_combine(seed, key.lightBoundsCullingID);
    boost::hash_combine(seed, key.queueLayoutID);
    return seed;
}

size_t CullingKeyHash::operator()(const FrustumCullingKey &key) const noexcept {
    size_t seed = 0;
    boost::hash_combine(seed, key.camera);
    boost::hash_combine(seed, key.probe);
    boost::hash_combine(seed, key.light);
    boost::hash_combine(seed, key.lightLevel);
    boost::hash_combine(seed, key.castShadow);
    boost::hash_combine(seed, key.probePass);
    return seed;
}

size_t CullingKeyHash::operator()(const LightBoundsCullingKey &key) const noexcept {
    size_t seed = 0;
    boost::hash_combine(seed, key.frustumCullingID);
    boost::hash_combine(seed, key.camera);
    boost::hash_combine(seed, key.probe);
    boost::hash_combine(seed, key.cullingLight);
    return seed;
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
