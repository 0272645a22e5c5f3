#pragma once
// The four corners of a full-screen quad over a normalised area: position then texture
// coordinate each, v running the way the device's screen-space y does.

#include "math/Vec4.h"

namespace ox {
namespace gfx {
class Device;
} // namespace gfx
namespace render {

inline constexpr int QUAD_VERTEX_FLOATS = 16;

void setupQuadVertexBuffer(const gfx::Device *device, const Vec4 &rect, float *vbData);

} // namespace render
} // namespace ox
