#pragma once

// The built-in shadow, light and environment values ("ox_" names) shaders of the render graph
// read: the main light's shadow block (planar, one shadow map or cascades), the shadow block of a
// spot or point light, and the environment and shadow-map samplers.

#include <cstdint>

namespace ox::gfx {
class Device;
}
namespace ox::pipeline {
class PipelineSceneData;
}
namespace ox::scene {
class Camera;
class DirectionalLight;
class Light;
class SpotLight;
} // namespace ox::scene

namespace ox::render {

class PipelineRuntime;
struct BuiltinCascadedShadowMap;
struct LayoutGraphData;
struct RenderData;

// The main light's shadow block; nothing without enabled shadows.
void setShadowUBOView(gfx::Device &device, const LayoutGraphData &layoutGraph,
                      const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight &mainLight,
                      RenderData &data);

// The light camera of a shadow-casting spot light, or of one layer of the main light's cached
// cascades (csm may be null: the directional part is then left out).
void setShadowUBOLightView(gfx::Device &device, const LayoutGraphData &layoutGraph,
                           const pipeline::PipelineSceneData &sceneData, const BuiltinCascadedShadowMap *csm,
                           const scene::Light &light, uint32_t level, RenderData &data);

// The shadow values of a sphere, spot or point light, plus the planar plane when a main light
// is given.
void setPunctualLightShadowUBO(gfx::Device &device, const LayoutGraphData &layoutGraph,
                               const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight *mainLight,
                               const scene::Light &light, RenderData &data);

// The environment and diffuse cube maps with their samplers, and the shadow-map comparison
// sampler.
void setLegacyTextureUBOView(gfx::Device &device, const LayoutGraphData &layoutGraph,
                             const pipeline::PipelineSceneData &sceneData, RenderData &data);

// The setter operations over a pipeline's device and scene data. A missing light, camera,
// device or scene data writes nothing and says so under the operation's name.
void writeDirectionalLightConstants(const char *operation, const PipelineRuntime *runtime,
                                    const scene::DirectionalLight *light, const LayoutGraphData &layoutGraph,
                                    RenderData &data);
void writePunctualLightConstants(const char *operation, const PipelineRuntime *runtime, const scene::Light *light,
                                 const scene::Camera *camera, const LayoutGraphData &layoutGraph, RenderData &data);
// The cascades come from the pipeline's cache, filled on first use this setup.
void writeDirectionalLightFrustumConstants(const char *operation, PipelineRuntime *runtime,
                                           const scene::Camera *camera, const scene::DirectionalLight *light,
                                           uint32_t level, const LayoutGraphData &layoutGraph, RenderData &data);
void writeSpotLightFrustumConstants(const char *operation, const PipelineRuntime *runtime,
                                    const scene::SpotLight *light, const LayoutGraphData &layoutGraph,
                                    RenderData &data);

} // namespace ox::render
