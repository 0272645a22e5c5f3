#pragma once

// The built-in "ox_" values shaders of the render graph read, written by name into a vertex's
// (or the graph's) values.

namespace ox::scene {
class Camera;
class DirectionalLight;
} // namespace ox::scene
#include <cstdint>

#include "math/Vec4.h"
#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"

namespace ox::pipeline {
class DebugView;
class PipelineSceneData;
} // namespace ox::pipeline
namespace ox::services {
class PipelineSceneData;
} // namespace ox::services

namespace ox::render {

struct LayoutGraphData;
struct RenderData;
class RenderGraph;

// "ox_debug_view_mode": the single mode, the composite modes as decimal digits (two groups of
// eight), and the two switches as 1000000 and 10000000; zero for no view or the default one.
Vec4 debugViewMode(const pipeline::DebugView *view);

// A raster pass's time, size and debug-view values, by ID into its values; nothing without a
// layout graph.
void updateRasterPassConstants(uint32_t width, uint32_t height, const LayoutGraphData *layoutGraph, RenderData &data);
// The same for a pass of g's set-up: the values are gathered once for all its passes of that size
// (a set-up's passes share its time and debug view), and stored as `how` says.
void updateRasterPassConstants(const RenderGraph &g, uint32_t width, uint32_t height,
                               const LayoutGraphData *layoutGraph, RenderData &data,
                               BuiltinStore how = BuiltinStore::ADD);

// The camera block: matrices, position, surface transform, shading scale, exposure, the main
// light (mainLight may be null), ambient, fog, clip range and viewport.
void setCameraUBOValues(const scene::Camera &camera, const LayoutGraphData &layoutGraph,
                        const pipeline::PipelineSceneData &sceneData, const scene::DirectionalLight *mainLight,
                        RenderData &data, BuiltinStore how = BuiltinStore::ADD);

// The camera block with the main light of the camera's scene (none without a scene). A missing
// camera or scene data writes nothing and says so.
void writeCameraConstants(const char *operation, const scene::Camera *camera,
                          services::PipelineSceneData *sceneData, const LayoutGraphData &layoutGraph, RenderData &data);

} // namespace ox::render
