#include "gfx/base/GFXDef.h"

#include <algorithm>
#include <bit>

namespace ox::gfx {

const std::array<FormatInfo, FORMAT_COUNT> GFX_FORMAT_INFOS = {{
#define OX_GFX_FORMAT_INFO_ROW(name, size, count, type, a, d, s, c) \
    {#name, size, count, FormatType::type, a != 0, d != 0, s != 0, c != 0},
    OX_GFX_FORMAT_ROWS(OX_GFX_FORMAT_INFO_ROW)
#undef OX_GFX_FORMAT_INFO_ROW
}};

namespace {

struct Block {
    uint8_t width;
    uint8_t height;
    uint8_t bytes;
};

// Blocks of the compressed values, keyed by numeric value from BC1 (56) on.
constexpr uint32_t FIRST_BLOCK_FORMAT = static_cast<uint32_t>(Format::BC1);
constexpr Block BLOCKS[] = {
    {4, 4, 8},  {4, 4, 8},  {4, 4, 8},  {4, 4, 8},            // BC1 family
    {4, 4, 16}, {4, 4, 16}, {4, 4, 16}, {4, 4, 16},           // BC2, BC3
    {4, 4, 8},  {4, 4, 8},  {4, 4, 16}, {4, 4, 16},           // BC4, BC5
    {4, 4, 16}, {4, 4, 16}, {4, 4, 16}, {4, 4, 16},           // BC6H, BC7
    {4, 4, 8},  {4, 4, 8},  {4, 4, 8},  {4, 4, 8},  {4, 4, 8}, // ETC, ETC2 RGB and A1
    {4, 4, 16}, {4, 4, 16},                                   // ETC2 with 8-bit alpha
    {4, 4, 8},  {4, 4, 8},  {4, 4, 16}, {4, 4, 16},           // EAC
    {8, 4, 8},  {8, 4, 8},  {4, 4, 8},  {4, 4, 8},            // PVRTC 2 and 4 bpp
    {8, 4, 8},  {4, 4, 8},                                    // PVRTC2
    // ASTC, linear then sRGB
    {4, 4, 16}, {5, 4, 16}, {5, 5, 16}, {6, 5, 16}, {6, 6, 16}, {8, 5, 16}, {8, 6, 16}, {8, 8, 16},
    {10, 5, 16}, {10, 6, 16}, {10, 8, 16}, {10, 10, 16}, {12, 10, 16}, {12, 12, 16},
    {4, 4, 16}, {5, 4, 16}, {5, 5, 16}, {6, 5, 16}, {6, 6, 16}, {8, 5, 16}, {8, 6, 16}, {8, 8, 16},
    {10, 5, 16}, {10, 6, 16}, {10, 8, 16}, {10, 10, 16}, {12, 10, 16}, {12, 12, 16},
};
static_assert(FIRST_BLOCK_FORMAT + std::size(BLOCKS) == FORMAT_COUNT);

// Sizes and compression flags in a compact table of their own, so the size helpers do not depend
// on the order in which static tables of other files are built.
struct PixelRow {
    uint8_t size;
    bool compressed;
};
constexpr PixelRow PIXELS[] = {
#define OX_GFX_FORMAT_PIXEL_ROW(name, size, count, type, a, d, s, c) {size, c != 0},
    OX_GFX_FORMAT_ROWS(OX_GFX_FORMAT_PIXEL_ROW)
#undef OX_GFX_FORMAT_PIXEL_ROW
};

constexpr uint32_t TYPE_SIZES[] = {
    0,                      // UNKNOWN
    4, 8, 12, 16,           // BOOL..BOOL4
    4, 8, 12, 16,           // INT..INT4
    4, 8, 12, 16,           // UINT..UINT4
    4, 8, 12, 16,           // FLOAT..FLOAT4
    16, 24, 32,             // MAT2, MAT2X3, MAT2X4
    24, 36, 48,             // MAT3X2, MAT3, MAT3X4
    32, 48, 64,             // MAT4X2, MAT4X3, MAT4
    4, 4, 4, 4, 4, 4,       // combined image samplers
    0,                      // SAMPLER
    0, 0, 0, 0, 0, 0,       // sampled textures
    0, 0, 0, 0, 0, 0,       // storage images
    0,                      // SUBPASS_INPUT
};
static_assert(std::size(TYPE_SIZES) == static_cast<uint32_t>(Type::COUNT));

const Block *blockOf(Format format) {
    const auto v = static_cast<uint32_t>(format);
    return v >= FIRST_BLOCK_FORMAT && v < FORMAT_COUNT ? &BLOCKS[v - FIRST_BLOCK_FORMAT] : nullptr;
}

} // namespace

uint32_t formatSize(Format format, uint32_t width, uint32_t height, uint32_t depth) {
    const auto v = static_cast<uint32_t>(format);
    if (v >= FORMAT_COUNT) return 0;
    if (!PIXELS[v].compressed) {
        return width * height * depth * PIXELS[v].size;
    }
    if (width == 0 || height == 0) return 0; // no blocks rather than a wrapped-around count
    const Block &block = *blockOf(format);
    const uint32_t blocksX = (width - 1) / block.width + 1;
    const uint32_t blocksY = (height - 1) / block.height + 1;
    return blocksX * blocksY * depth * block.bytes;
}

std::pair<uint32_t, uint32_t> formatAlignment(Format format) {
    const Block *block = blockOf(format);
    return block ? std::pair<uint32_t, uint32_t>{block->width, block->height} : std::pair<uint32_t, uint32_t>{1, 1};
}

uint32_t formatSurfaceSize(Format format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels) {
    uint32_t total = 0;
    for (uint32_t level = 0; level < mipLevels; ++level) {
        total += formatSize(format, width, height, depth);
        width = std::max(width, 2U) / 2;
        height = std::max(height, 2U) / 2;
    }
    return total;
}

uint32_t getTypeSize(Type type) {
    const auto v = static_cast<uint32_t>(type);
    return v < std::size(TYPE_SIZES) ? TYPE_SIZES[v] : 0;
}

bool isCombinedImageSampler(Type type) { return type >= Type::SAMPLER1D && type <= Type::SAMPLER_CUBE; }
bool isSampledImage(Type type) { return type >= Type::TEXTURE1D && type <= Type::TEXTURE_CUBE; }
bool isStorageImage(Type type) { return type >= Type::IMAGE1D && type <= Type::IMAGE_CUBE; }

uint32_t getLevelCount(uint32_t width, uint32_t height) {
    // floor(log2(max)) + 1; an empty extent still has its base level.
    return std::max<uint32_t>(std::bit_width(std::max(width, height)), 1);
}

} // namespace ox::gfx
