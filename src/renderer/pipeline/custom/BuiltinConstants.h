#pragma once

// The built-in "ox_" values shaders of the render graph read, written by name into a vertex's
// (or the graph's) values.

namespace ox::scene {
class Camera;
class DirectionalLight;
} // namespace ox::scene
namespace ox::pipeline {
class PipelineSceneData;
} // namespace ox::pipeline
namespace ox::services {
class PipelineSceneData;
} // namespace ox::services

namespace ox::render {

struct LayoutGraphData;
struct RenderData;

// The camera block: matrices, position, surface transform, shading scale, exposure, the main
// light (mainLight may be null), ambient, fog, clip range and viewport.
void setCameraUBOValues(const scene::Camera &camera, const LayoutGraphData &layoutGraph,
                        const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight *mainLight,
                        RenderData &data);

// The camera block with the main light of the camera's scene (none without a scene). A missing
// camera or scene data writes nothing and says so.
void writeCameraConstants(const char *operation, const scene::Camera *camera,
                          services::PipelineSceneData *sceneData, const LayoutGraphData &layoutGraph, RenderData &data);

} // namespace ox::render
