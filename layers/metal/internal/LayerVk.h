#pragma once

#include "layers/metal/QuartzCore.h"

namespace mtl::internal {

// What a command buffer tells a drawable it presents.
class DrawableVk : public ca::MetalDrawable {
public:
    // Runs on the completion thread once the presenting command buffer has finished.
    virtual void presented() = 0;
};

} // namespace mtl::internal
