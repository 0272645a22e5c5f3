#pragma once

#include "gfx/base/GFXDevice.h"

namespace ox::twod {

// The buffer kinds of 2D drawing: vertex and index buffers (written from the host, copied to),
// and uniform buffers.
inline gfx::Buffer *makeBuffer(gfx::Device *device, gfx::BufferUsageBit usage, gfx::MemoryUsageBit memory,
                               uint32_t size, uint32_t stride) {
    return device->createBuffer(gfx::BufferInfo{usage | gfx::BufferUsageBit::TRANSFER_DST, memory, size, stride});
}
inline constexpr gfx::MemoryUsageBit HOST_VISIBLE = gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST;

} // namespace ox::twod
