#pragma once

#include "layers/metal/QuartzCore.h"

namespace mtl::internal {

class CommandBufferVk;

// A drawable arranges its own present with the command buffer that presents it.
class DrawableVk : public ca::MetalDrawable {
public:
    virtual void present(CommandBufferVk &commandBuffer) = 0;
};

// A layer's drawables are BGRA8Unorm, RGBA8Unorm or RGBA16Float; logs any other format.
bool layerFormatAllowed(PixelFormat format);

} // namespace mtl::internal
