#pragma once
// What the classic stages use to declare frame-graph render targets.

#include <cstdint>

#include "gfx/frame-graph/Resource.h"

namespace ox::pipeline {

// A two-dimensional, single-layer, single-level, single-sample target.
framegraph::Texture::Descriptor targetDescriptor(gfx::TextureUsageBit usage, gfx::Format format, uint32_t width,
                                                 uint32_t height);

// The size times the shading scale, truncated toward zero. Script sets the scale: a product that
// is not a positive number gives 1, one beyond what the device can make (when it says, limit not
// 0) gives that limit, so a hostile scale never asks for an empty or giant target.
uint32_t scaledSize(uint32_t size, float scale, uint32_t limit);

} // namespace ox::pipeline
