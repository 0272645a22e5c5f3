#pragma once

// The value records the 2D module hands script: plain structures copied whole.

#include <cstdint>

#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace ox {

class RenderEntity;
namespace gfx {
class Buffer;
class DescriptorSet;
} // namespace gfx

// The four words of a mesh buffer's layout block, in block order.
struct MeshBufferLayout {
    uint32_t byteOffset{0};
    uint32_t vertexOffset{0};
    uint32_t indexOffset{0};
    uint32_t dirtyMark{0};
};

// One 2D vertex as the batcher's default attributes lay it out.
struct Render2dLayout {
    Vec3 position;
    Vec2 uv;
    Vec4 color;
};

struct LocalDSBF {
    gfx::DescriptorSet *ds{nullptr};
    gfx::Buffer *uboBuf{nullptr};
};

struct RecordedRendererInfo {
    RenderEntity *renderEntity{nullptr};
};

} // namespace ox
