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
    if (const auto it = pipeline.builtinCSMs.find(key); it != pipeline.builtinCSMs.end()) return &it->second;
    pipeline::CSMLayers *layers = sceneData->getCSMLayers();
    if (!layers) return nullptr;
    layers->update(sceneData, &camera);
    BuiltinCascadedShadowMap &csm = pipeline.builtinCSMs[key];
    for (uint32_t i = 0; i != csm.layers.size(); ++i) {
        const pipeline::CSMLayerInfo *layer = layers->getLayer(i);
        if (!layer) continue;
        csm.layers[i] = copyLayer(*layer);
        csm.layers[i].splitCameraNear = layer->getSplitCameraNear();
        csm.layers[i].splitCameraFar = layer->getSplitCameraFar();
        csm.layers[i].csmAtlas = layer->getCSMAtlas();
    }
    if (const pipeline::ShadowTransformInfo *special = layers->getSpecialLayer()) csm.specialLayer = copyLayer(*special);
    csm.shadowDistance = mainLight->shadowDistance;
    return &csm;
}

const geometry::Frustum *getBuiltinShadowFrustum(const NativePipeline &pipeline, const scene::Camera &camera,
                                                 const scene::DirectionalLight *mainLight, uint32_t level) {
    const pipeline::PipelineSceneData *sceneData = pipeline.pipelineSceneData.get();
    const scene::Shadows *shadows = sceneData ? sceneData->getShadows() : nullptr;
    if (shadows && shadows->type == scene::ShadowType::PLANAR) return camera.getFrustum();
    const auto it = pipeline.builtinCSMs.find(BuiltinCSMKey{&camera, mainLight});
    if (it == pipeline.builtinCSMs.end()) return nullptr;
    const BuiltinCascadedShadowMap &csm = it->second;
    if (mainLight->shadowFixedArea || mainLight->csmLevel == 1) return &csm.specialLayer.validFrustum;
    return level < csm.layers.size() ? &csm.layers[level].validFrustum : nullptr;
}

} // namespace ox::render
