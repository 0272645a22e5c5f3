#pragma once
// What a mesh keeps of the morph-target rendering made for it: the renderers live above the
// assets, so the mesh holds them through this interface and makes them through the render
// services' factory.

#include "base/RefCounted.h"

namespace ox {

class MorphRenderingInstance;

class MorphRendering : public RefCounted {
public:
    // A new per-model instance; the caller takes the first reference.
    virtual MorphRenderingInstance *createInstance() = 0;
};

} // namespace ox
