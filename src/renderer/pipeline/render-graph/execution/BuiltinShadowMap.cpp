#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"

#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/Shadows.h"

namespace ox::render {

namespace {

BuiltinShadowLayer copyLayer(const pipeline::ShadowTransformInfo &info) {
    BuiltinShadowLayer layer;
    layer.shadowView = info.getMatShadowView();
    layer.shadowProj = info.getMatShadowProj();
    layer.shadowViewProj = info.getMatShadowViewProj();
    layer.validFrustum = info.getValidFrustum();
    layer.splitFrustum = info.getSplitFrustum();
    layer.lightViewFrustum = info.getLightViewFrustum();
    layer.castLightViewBoundingBox = info.getCastLightViewBoundingBox();
    layer.shadowCameraFar = info.getShadowCameraFar();
    return layer;
}

} // namespace

const BuiltinCascadedShadowMap *getBuiltinShadowCSM(NativePipeline &pipeline, const scene::Camera &camera,
                                                    const scene::DirectionalLight *mainLight) {
    pipeline::PipelineSceneData *sceneData = pipeline.pipelineSceneData.get();
    const scene::Shadows *shadows = sceneData ? sceneData->getShadows() : nullptr;
    if (!mainLight || !mainLight->node || !shadows || !shadows->enabled ||
        shadows->type == scene::ShadowType::PLANAR) {
        return nullptr;
    }
    const BuiltinCSMKey key{&camera, mainLight};
    auto it = pipeline.builtinCSMs.find(key);
    if (it != pipeline.builtinCSMs.end() && it->second.setup == pipeline.setupSerial) return &it->second;
    pipeline::CSMLayers *layers = sceneData->getCSMLayers();
    if (!layers) return nullptr;
    layers->update(sceneData, &camera);
    if (it == pipeline.builtinCSMs.end()) it = pipeline.builtinCSMs.try_emplace(key).first;
    BuiltinCascadedShadowMap &csm = it->second;
    csm.setup = pipeline.setupSerial;
    for (uint32_t i = 0; i != csm.layers.size(); ++i) {
        const pipeline::CSMLayerInfo *layer = layers->getLayer(i);
        if (!layer) {
            csm.layers[i] = BuiltinShadowLayer{}; // nothing of an earlier setup's stays
            continue;
        }
        csm.layers[i] = copyLayer(*layer);
        csm.layers[i].splitCameraNear = layer->getSplitCameraNear();
        csm.layers[i].splitCameraFar = layer->getSplitCameraFar();
        csm.layers[i].csmAtlas = layer->getCSMAtlas();
    }
    const pipeline::ShadowTransformInfo *special = layers->getSpecialLayer();
    csm.specialLayer = special ? copyLayer(*special) : BuiltinShadowLayer{};
    csm.shadowDistance = mainLight->shadowDistance;
    return &csm;
}

const geometry::Frustum *getBuiltinShadowFrustum(const NativePipeline &pipeline, const scene::Camera &camera,
                                                 const scene::DirectionalLight *mainLight, uint32_t level) {
    const pipeline::PipelineSceneData *sceneData = pipeline.pipelineSceneData.get();
    const scene::Shadows *shadows = sceneData ? sceneData->getShadows() : nullptr;
    if (shadows && shadows->type == scene::ShadowType::PLANAR) return camera.getFrustum();
    const auto it = pipeline.builtinCSMs.find(BuiltinCSMKey{&camera, mainLight});
    if (it == pipeline.builtinCSMs.end() || it->second.setup != pipeline.setupSerial) return nullptr;
    const BuiltinCascadedShadowMap &csm = it->second;
    if (mainLight->shadowFixedArea || mainLight->csmLevel == 1) return &csm.specialLayer.validFrustum;
    return level < csm.layers.size() ? &csm.layers[level].validFrustum : nullptr;
}

} // namespace ox::render
