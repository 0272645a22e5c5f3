#include "renderer/pipeline/classic/QuadVertexBuffer.h"

#include "gfx/base/GFXDevice.h"

namespace ox::render {

void setupQuadVertexBuffer(const gfx::Device *device, const Vec4 &rect, float *vbData) {
    const float minX = rect.x;
    const float maxX = rect.x + rect.z;
    float minY = rect.y;
    float maxY = rect.y + rect.w;
    if (device && device->getCapabilities().screenSpaceSignY <= 0.0F) std::swap(minY, maxY);
    const float vertices[QUAD_VERTEX_FLOATS] = {
        -1.0F, -1.0F, minX, minY, //
        1.0F,  -1.0F, maxX, minY, //
        -1.0F, 1.0F,  minX, maxY, //
        1.0F,  1.0F,  maxX, maxY, //
    };
    for (int i = 0; i < QUAD_VERTEX_FLOATS; ++i) vbData[i] = vertices[i];
}

} // namespace ox::render
