#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"

#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/Shadows.h"

namespace ox::render {

namespace {

// Into the entry's own layer: a frustum made afresh allocates its planes, and a frame takes the
// cascades of every camera and main light again, so the layers are overwritten, never rebuilt.
void copyLayer(const pipeline::ShadowTransformInfo &info, BuiltinShadowLayer &layer) {
    layer.shadowView = info.getMatShadowView();
    layer.shadowProj = info.getMatShadowProj();
    layer.shadowViewProj = info.getMatShadowViewProj();
    layer.validFrustum = info.getValidFrustum();
    layer.splitFrustum = info.getSplitFrustum();
    layer.lightViewFrustum = info.getLightViewFrustum();
    layer.castLightViewBoundingBox = info.getCastLightViewBoundingBox();
    layer.shadowCameraFar = info.getShadowCameraFar();
}

// A layer the cascades do not have keeps nothing of an earlier setup's.
void clearLayer(BuiltinShadowLayer &layer) { layer = BuiltinShadowLayer{}; }

} // namespace

const BuiltinCascadedShadowMap *getBuiltinShadowCSM(ExecutionPipeline &pipeline, const scene::Camera &camera,
                                                    const scene::DirectionalLight *mainLight) {
    pipeline::PipelineSceneData *sceneData = pipeline.getSceneData();
    const scene::Shadows *shadows = sceneData ? sceneData->getShadows() : nullptr;
    if (!mainLight || !mainLight->node || !shadows || !shadows->enabled ||
        shadows->type == scene::ShadowType::PLANAR) {
        return nullptr;
    }
    const BuiltinCSMKey key{&camera, mainLight};
    auto it = pipeline.getBuiltinCSMs().find(key);
    if (it != pipeline.getBuiltinCSMs().end() && it->second.setup == pipeline.getSetupSerial()) return &it->second;
    pipeline::CSMLayers *layers = sceneData->getCSMLayers();
    if (!layers) return nullptr;
    layers->update(sceneData, &camera);
    if (it == pipeline.getBuiltinCSMs().end()) it = pipeline.getBuiltinCSMs().try_emplace(key).first;
    BuiltinCascadedShadowMap &csm = it->second;
    csm.setup = pipeline.getSetupSerial();
    for (uint32_t i = 0; i != csm.layers.size(); ++i) {
        const pipeline::CSMLayerInfo *layer = layers->getLayer(i);
        if (!layer) {
            clearLayer(csm.layers[i]);
            continue;
        }
        copyLayer(*layer, csm.layers[i]);
        csm.layers[i].splitCameraNear = layer->getSplitCameraNear();
        csm.layers[i].splitCameraFar = layer->getSplitCameraFar();
        csm.layers[i].csmAtlas = layer->getCSMAtlas();
    }
    const pipeline::ShadowTransformInfo *special = layers->getSpecialLayer();
    if (special) {
        copyLayer(*special, csm.specialLayer);
        csm.specialLayer.splitCameraNear = 0;
        csm.specialLayer.splitCameraFar = 0;
        csm.specialLayer.csmAtlas = Vec4();
    } else {
        clearLayer(csm.specialLayer);
    }
    csm.shadowDistance = mainLight->shadowDistance;
    return &csm;
}

const geometry::Frustum *getBuiltinShadowFrustum(const ExecutionPipeline &pipeline, const scene::Camera &camera,
                                                 const scene::DirectionalLight *mainLight, uint32_t level) {
    const pipeline::PipelineSceneData *sceneData = pipeline.getSceneData();
    const scene::Shadows *shadows = sceneData ? sceneData->getShadows() : nullptr;
    if (shadows && shadows->type == scene::ShadowType::PLANAR) return camera.getFrustum();
    const auto it = pipeline.getBuiltinCSMs().find(BuiltinCSMKey{&camera, mainLight});
    if (it == pipeline.getBuiltinCSMs().end() || it->second.setup != pipeline.getSetupSerial()) return nullptr;
    const BuiltinCascadedShadowMap &csm = it->second;
    if (mainLight->shadowFixedArea || mainLight->csmLevel == 1) return &csm.specialLayer.validFrustum;
    return level < csm.layers.size() ? &csm.layers[level].validFrustum : nullptr;
}

} // namespace ox::render
