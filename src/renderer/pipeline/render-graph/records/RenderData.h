#pragma once

// The values set on one render-graph vertex (or graph-wide): uniform bytes by uniform ID, and
// buffers, textures and samplers by descriptor ID.

#include "base/Ptr.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXTexture.h"
#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::gfx {
class Sampler;
}

namespace ox::render {

struct RenderData {
    OX_RENDER_RECORD(RenderData, constants, buffers, textures, samplers, custom);
    explicit RenderData(const allocator_type &alloc)
    : constants(alloc), buffers(alloc), textures(alloc), samplers(alloc), custom(alloc) {}

    PmrFlatMap<uint32_t, PmrVector<uint8_t>> constants;
    PmrFlatMap<uint32_t, IntrusivePtr<gfx::Buffer>> buffers;
    PmrFlatMap<uint32_t, IntrusivePtr<gfx::Texture>> textures;
    PmrFlatMap<uint32_t, gfx::Sampler *> samplers; // samplers are shared device objects
    PmrString custom;
};

} // namespace ox::render
