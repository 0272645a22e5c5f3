#pragma once

#include "layers/metal/QuartzCore.h"

namespace mtl::internal {

class CommandBufferVk;

// A drawable arranges its own present with the command buffer that presents it.
class DrawableVk : public ca::MetalDrawable {
public:
    virtual void present(CommandBufferVk &commandBuffer) = 0;
};

} // namespace mtl::internal
