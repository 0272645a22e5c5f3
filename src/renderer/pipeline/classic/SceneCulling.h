#pragma once
// What a camera sees: models to draw with their view depths, shadow casters, the punctual lights
// that reach the view, and each shadow layer's casters.

#include <cstddef>
#include <cstdint>

#include "renderer/pipeline/classic/Prefetch.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "scene/Model.h"

namespace ox {
namespace scene {
class Camera;
class DirectionalLight;
} // namespace scene
namespace pipeline {

class RenderPipeline;
class ShadowTransformInfo;

// The lines culling reads of a model: its visibility flags, its transform, node and box pointers
// and its switches, which lie past the object's first line and may span several. Asking for the
// object's start alone leaves these to miss, and the loop then stalls on them one model at a time.
inline void prefetchModelFields(const scene::Model *model) {
    prefetchLine(&model->visFlags);
    prefetchLine(&model->transform);
    prefetchLine(&model->node);
    prefetchLine(&model->worldBounds);
    prefetchLine(&model->enabled);
}

// What a model names that culling reads next: the node's layer (in the block shared with script,
// past the node's first line) and the world box's centre and half extents (which may straddle two
// lines). Reads the model's pointers, so its fields must be in cache by now.
inline void prefetchModelParts(const scene::Model *model) {
    if (const Node *node = model->node.get()) prefetchLine(&node->sharedBlock().layer);
    if (const geometry::AABB *bounds = model->worldBounds.get()) {
        prefetchLine(&bounds->center);
        prefetchLine(&bounds->halfExtents.z);
    }
}

// Models sit apart on the heap and culling reads the model, its node and its world box one after
// the other: asking for a model's fields well ahead of the loop and for its node and box half as
// far ahead lets those reads overlap with the models in between. `modelAt(k)` is the k-th model of
// `count`; from MODELS_AHEAD on, a model's fields are in cache for whatever else the loop fetches
// ahead through it.
constexpr size_t MODELS_AHEAD = 8;
template <typename ModelAt>
void prefetchModelsAhead(size_t i, size_t count, ModelAt &&modelAt) {
    if (i + 2 * MODELS_AHEAD < count) {
        if (const scene::Model *model = modelAt(i + 2 * MODELS_AHEAD)) prefetchModelFields(model);
    }
    if (i + MODELS_AHEAD < count) {
        if (const scene::Model *model = modelAt(i + MODELS_AHEAD)) prefetchModelParts(model);
    }
}

// Every layer bit of the model's node within the mask, or a visibility flag in it.
inline bool isModelVisible(const scene::Model &model, uint32_t visibility) {
    if (model.node) {
        const uint32_t layer = model.node->getLayer();
        if ((layer & visibility) == layer) return true;
    }
    return (model.visFlags & visibility) != 0;
}
// The model and its depth along the camera's forward axis; 0 without a node.
RenderObject genRenderObject(const scene::Model *model, const scene::Camera *camera);
// Fills the scene data's render objects and the shadow layers' caster lists.
void sceneCulling(const RenderPipeline *pipeline, scene::Camera *camera);
void validPunctualLightsCulling(const RenderPipeline *pipeline, const scene::Camera *camera);
// The casters of one layer of the main light's shadow; thins the layer objects as it goes.
void shadowCulling(const RenderPipeline *pipeline, const scene::Camera *camera, ShadowTransformInfo *layer);
// The casters of the cascade `level` of the main light, culled with the cascades the shadow flow
// draws after it in one pass over the layer objects; what this or an earlier call culled for the
// layer objects as they stand and this camera is kept, not culled again.
void cascadeShadowCulling(const RenderPipeline *pipeline, const scene::Camera *camera, uint32_t level);

// The main light of the scene the camera looks at, or null.
const scene::DirectionalLight *mainLightOf(const scene::Camera *camera);

} // namespace pipeline
} // namespace ox
