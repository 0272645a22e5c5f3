#pragma once
// The per-pass instanced buffer as a pass sees it. The classic pipelines sit above the scene, so
// their library installs the factory that makes the real buffers; without one a pass hands out
// none.

#include <functional>

#include "base/RefCounted.h"

namespace ox::scene {

class Pass;

class PassInstancedBuffer : public RefCounted {
public:
    virtual void destroy() = 0;
};

using PassInstancedBufferFactory = std::function<PassInstancedBuffer *(Pass *)>;
void setPassInstancedBufferFactory(PassInstancedBufferFactory factory);
const PassInstancedBufferFactory &getPassInstancedBufferFactory();

} // namespace ox::scene
