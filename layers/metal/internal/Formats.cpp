#include "layers/metal/internal/Formats.h"

namespace mtl::internal {
namespace {

constexpr VkImageAspectFlags kColor = VK_IMAGE_ASPECT_COLOR_BIT;
constexpr VkImageAspectFlags kDepth = VK_IMAGE_ASPECT_DEPTH_BIT;
constexpr VkImageAspectFlags kDepthStencil = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
constexpr PixelFormat kNone = PixelFormat::Invalid;

using P = PixelFormat;
// The 4:2:2 formats (GBGR422, BGRG422) have no row: Vulkan only has them as Y'CbCr formats
// that need a conversion sampler.
constexpr FormatInfo kFormats[] = {
    {P::A8Unorm, VK_FORMAT_R8_UNORM, 1, 1, 1, kColor, true, kNone},
    {P::R8Unorm, VK_FORMAT_R8_UNORM, 1, 1, 1, kColor, false, kNone},
    {P::R8Snorm, VK_FORMAT_R8_SNORM, 1, 1, 1, kColor, false, kNone},
    {P::R8Uint, VK_FORMAT_R8_UINT, 1, 1, 1, kColor, false, kNone},
    {P::R16Float, VK_FORMAT_R16_SFLOAT, 2, 1, 1, kColor, false, kNone},
    {P::RG8Unorm, VK_FORMAT_R8G8_UNORM, 2, 1, 1, kColor, false, kNone},
    {P::RG8Snorm, VK_FORMAT_R8G8_SNORM, 2, 1, 1, kColor, false, kNone},
    {P::RG8Uint, VK_FORMAT_R8G8_UINT, 2, 1, 1, kColor, false, kNone},
    {P::RG8Sint, VK_FORMAT_R8G8_SINT, 2, 1, 1, kColor, false, kNone},
    {P::R32Uint, VK_FORMAT_R32_UINT, 4, 1, 1, kColor, false, kNone},
    {P::R32Sint, VK_FORMAT_R32_SINT, 4, 1, 1, kColor, false, kNone},
    {P::R32Float, VK_FORMAT_R32_SFLOAT, 4, 1, 1, kColor, false, kNone},
    {P::RG16Uint, VK_FORMAT_R16G16_UINT, 4, 1, 1, kColor, false, kNone},
    {P::RG16Sint, VK_FORMAT_R16G16_SINT, 4, 1, 1, kColor, false, kNone},
    {P::RG16Float, VK_FORMAT_R16G16_SFLOAT, 4, 1, 1, kColor, false, kNone},
    {P::RGBA8Unorm, VK_FORMAT_R8G8B8A8_UNORM, 4, 1, 1, kColor, false, P::RGBA8Unorm_sRGB},
    {P::RGBA8Unorm_sRGB, VK_FORMAT_R8G8B8A8_SRGB, 4, 1, 1, kColor, false, P::RGBA8Unorm},
    {P::RGBA8Snorm, VK_FORMAT_R8G8B8A8_SNORM, 4, 1, 1, kColor, false, kNone},
    {P::RGBA8Uint, VK_FORMAT_R8G8B8A8_UINT, 4, 1, 1, kColor, false, kNone},
    {P::RGBA8Sint, VK_FORMAT_R8G8B8A8_SINT, 4, 1, 1, kColor, false, kNone},
    {P::BGRA8Unorm, VK_FORMAT_B8G8R8A8_UNORM, 4, 1, 1, kColor, false, kNone},
    {P::RGB10A2Uint, VK_FORMAT_A2B10G10R10_UINT_PACK32, 4, 1, 1, kColor, false, kNone},
    {P::RG11B10Float, VK_FORMAT_B10G11R11_UFLOAT_PACK32, 4, 1, 1, kColor, false, kNone},
    {P::RGB9E5Float, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 4, 1, 1, kColor, false, kNone},
    {P::RGBA16Uint, VK_FORMAT_R16G16B16A16_UINT, 8, 1, 1, kColor, false, kNone},
    {P::RGBA16Sint, VK_FORMAT_R16G16B16A16_SINT, 8, 1, 1, kColor, false, kNone},
    {P::RGBA16Float, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 1, 1, kColor, false, kNone},
    {P::RGBA32Uint, VK_FORMAT_R32G32B32A32_UINT, 16, 1, 1, kColor, false, kNone},
    {P::RGBA32Sint, VK_FORMAT_R32G32B32A32_SINT, 16, 1, 1, kColor, false, kNone},
    {P::RGBA32Float, VK_FORMAT_R32G32B32A32_SFLOAT, 16, 1, 1, kColor, false, kNone},
    {P::BC1_RGBA, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, 4, 4, kColor, false, P::BC1_RGBA_sRGB},
    {P::BC1_RGBA_sRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8, 4, 4, kColor, false, P::BC1_RGBA},
    {P::BC2_RGBA, VK_FORMAT_BC2_UNORM_BLOCK, 16, 4, 4, kColor, false, P::BC2_RGBA_sRGB},
    {P::BC2_RGBA_sRGB, VK_FORMAT_BC2_SRGB_BLOCK, 16, 4, 4, kColor, false, P::BC2_RGBA},
    {P::BC3_RGBA, VK_FORMAT_BC3_UNORM_BLOCK, 16, 4, 4, kColor, false, P::BC3_RGBA_sRGB},
    {P::BC3_RGBA_sRGB, VK_FORMAT_BC3_SRGB_BLOCK, 16, 4, 4, kColor, false, P::BC3_RGBA},
    {P::BC4_RUnorm, VK_FORMAT_BC4_UNORM_BLOCK, 8, 4, 4, kColor, false, kNone},
    {P::BC4_RSnorm, VK_FORMAT_BC4_SNORM_BLOCK, 8, 4, 4, kColor, false, kNone},
    {P::Depth32Float, VK_FORMAT_D32_SFLOAT, 4, 1, 1, kDepth, false, kNone},
    // Texel size of the depth plane: what a copy of the depth aspect moves per texel.
    {P::Depth32Float_Stencil8, VK_FORMAT_D32_SFLOAT_S8_UINT, 4, 1, 1, kDepthStencil, false, kNone},
    {P::X32_Stencil8, VK_FORMAT_D32_SFLOAT_S8_UINT, 1, 1, 1, VK_IMAGE_ASPECT_STENCIL_BIT, false, kNone},
};

} // namespace

const FormatInfo *formatInfo(PixelFormat format) {
    for (const FormatInfo &info : kFormats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

const FormatInfo *formatTable(size_t *count) {
    *count = std::size(kFormats);
    return kFormats;
}

} // namespace mtl::internal
