#pragma once

#include <cstdint>

#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/metal/MTLTransferTarget.h"

namespace ox::gfx {
class Buffer;
class Texture;
}

// Data-moving commands shared by the gfx command buffer and the device's own upload stream.
namespace ox::gfx::mtltransfer {

void updateBuffer(OXMTLTransferTarget &target, Buffer *buffer, const void *data, uint32_t size);
void copyBuffersToTexture(OXMTLTransferTarget &target, const uint8_t *const *buffers, Texture *texture,
                          const BufferTextureCopy *regions, uint32_t count);
void copyTextureToBuffers(OXMTLTransferTarget &target, Texture *texture, uint8_t *const *buffers,
                          const BufferTextureCopy *regions, uint32_t count);
void blitTexture(OXMTLTransferTarget &target, Texture *src, Texture *dst, const TextureBlit *regions,
                 uint32_t count, Filter filter);
void copyTexture(OXMTLTransferTarget &target, Texture *src, Texture *dst, const TextureCopy *regions,
                 uint32_t count);

} // namespace ox::gfx::mtltransfer
