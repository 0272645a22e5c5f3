#pragma once
// What a camera sees: models to draw with their view depths, shadow casters, the punctual lights
// that reach the view, and each shadow layer's casters.

#include <cstdint>

#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox {
namespace scene {
class Camera;
class Model;
} // namespace scene
namespace pipeline {

class RenderPipeline;
class ShadowTransformInfo;

// Every layer bit of the model's node within the mask, or a visibility flag in it.
bool isModelVisible(const scene::Model &model, uint32_t visibility);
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

} // namespace pipeline
} // namespace ox
