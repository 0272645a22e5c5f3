#pragma once
// What a camera sees: models to draw with their view depths, shadow casters, the punctual lights
// that reach the view, and each shadow layer's casters.

#include "renderer/pipeline/classic/RenderQueue.h"

namespace ox {
namespace scene {
class Camera;
class Model;
} // namespace scene
namespace pipeline {

class RenderPipeline;
class ShadowTransformInfo;

// The model and its depth along the camera's forward axis; 0 without a node.
RenderObject genRenderObject(const scene::Model *model, const scene::Camera *camera);
// Fills the scene data's render objects and the shadow layers' caster lists.
void sceneCulling(const RenderPipeline *pipeline, scene::Camera *camera);
void validPunctualLightsCulling(const RenderPipeline *pipeline, const scene::Camera *camera);
// The casters of one layer of the main light's shadow; thins the layer objects as it goes.
void shadowCulling(const RenderPipeline *pipeline, const scene::Camera *camera, ShadowTransformInfo *layer);

} // namespace pipeline
} // namespace ox
