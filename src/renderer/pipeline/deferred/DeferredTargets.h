#pragma once
// What the deferred stages share when they declare frame-graph textures: descriptors of
// two-dimensional targets, sizes under the shading scale, attachment descriptions, clear colours
// and the light walk the lighting stage and clustered culling both make.

#include <cstdint>
#include <functional>

#include "math/Vec3.h"
#include "gfx/frame-graph/RenderTargetAttachment.h"
#include "gfx/frame-graph/Resource.h"
#include "gfx/base/GFXDef.h"
#include "renderer/pipeline/classic/FrameGraphTargets.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox {
namespace scene {
class Camera;
class Light;
} // namespace scene
namespace pipeline {

class RenderPipeline;

namespace access {
inline constexpr auto NONE = gfx::AccessFlagBit::NONE;
inline constexpr auto FRAGMENT_TEXTURE_READ = static_cast<gfx::AccessFlagBit>(0x80);
inline constexpr auto FRAGMENT_COLOR_INPUT_READ = static_cast<gfx::AccessFlagBit>(0x100);
inline constexpr auto DEPTH_STENCIL_READ = static_cast<gfx::AccessFlagBit>(0x1000);
inline constexpr auto COLOR_WRITE = static_cast<gfx::AccessFlagBit>(0x200000);
inline constexpr auto DEPTH_STENCIL_WRITE = static_cast<gfx::AccessFlagBit>(0x400000);
} // namespace access

inline constexpr uint32_t CLEAR_COLOR_BIT = 0x1;

// The size times the shading scale within what the pipeline's device can make.
uint32_t scaled(const RenderPipeline &pipeline, uint32_t size, float scale);

// A colour or depth-stencil attachment on slot 255 with write mask 255.
framegraph::RenderTargetAttachment::Descriptor colorAttachment(gfx::LoadOp loadOp, const gfx::Color &clearColor,
                                                                gfx::AccessFlagBit begin, gfx::AccessFlagBit end);
framegraph::RenderTargetAttachment::Descriptor depthAttachment(gfx::LoadOp loadOp, float clearDepth,
                                                                uint8_t clearStencil, gfx::AccessFlagBit begin,
                                                                gfx::AccessFlagBit end);

// A stage description with one transparent, back-to-front queue of the "default" phase.
RenderStageInfo stageInfoWithTransparentQueue(const char *name, uint32_t priority);

// Copies the camera's clear colour: red, green and blue only when it clears colour.
void copyClearColor(const scene::Camera &camera, gfx::Color &out);
// HDR: luminance (illuminance for ranged directional lights) x exposure x meter scale; LDR: the
// LDR value.
float lightIntensity(const scene::Light &light, bool hdr, float exposure, float meterScale);

// Calls visit(light) for the camera's sphere, spot, point and ranged directional lights that
// reach its frustum, in that order, until visit returns false.
void forEachVisibleLight(const scene::Camera &camera, const std::function<bool(const scene::Light &)> &visit);

} // namespace pipeline
} // namespace ox
