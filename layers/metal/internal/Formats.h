#pragma once

#include "layers/metal/MetalTypes.h"

#include <vulkan/vulkan.h>

namespace mtl::internal {

// One row of the pixel-format table: the Vulkan format and the size of one texel, or of one
// block for block-compressed formats.
struct FormatInfo {
    PixelFormat format;
    VkFormat vkFormat;
    uint32_t blockBytes;
    uint32_t blockWidth;
    uint32_t blockHeight;
    VkImageAspectFlags aspects;
    bool alphaOnly; // stored in the red channel and read back through a swizzle
    PixelFormat srgbSibling;
};

// nullptr for formats with no Vulkan form here (and for Invalid).
const FormatInfo *formatInfo(PixelFormat format);
// Every format of the table, for capability listings.
const FormatInfo *formatTable(size_t *count);

inline bool isBlockCompressed(const FormatInfo &info) { return info.blockWidth > 1; }

} // namespace mtl::internal
