#include <gtest/gtest.h>

#include "gfx/base/GFXDef.h"

namespace ox::gfx {
namespace {

TEST(FormatTable, RowsHoldTheirValuesIncludingTheIrregularOnes) {
    struct Row {
        Format format;
        const char *name;
        uint32_t size, count;
        FormatType type;
        bool alpha, depth, stencil, compressed;
    };
    const Row rows[] = {
        {Format::UNKNOWN, "UNKNOWN", 0, 0, FormatType::NONE, false, false, false, false},
        {Format::A8, "A8", 1, 1, FormatType::UNORM, true, false, false, false},
        {Format::LA8, "LA8", 1, 2, FormatType::UNORM, false, false, false, false},
        {Format::RGB32I, "RGB32I", 12, 3, FormatType::INT, false, false, false, false},
        {Format::RGBA8, "RGBA8", 4, 4, FormatType::UNORM, true, false, false, false},
        {Format::RGB10A2, "RGB10A2", 2, 4, FormatType::UNORM, true, false, false, false},
        {Format::RGB10A2UI, "RGB10A2UI", 2, 4, FormatType::UINT, true, false, false, false},
        {Format::RGB9E5, "RGB9E5", 2, 4, FormatType::FLOAT, true, false, false, false},
        {Format::DEPTH, "DEPTH", 4, 1, FormatType::FLOAT, false, true, false, false},
        {Format::DEPTH_STENCIL, "DEPTH_STENCIL", 5, 2, FormatType::FLOAT, false, true, true, false},
        {Format::BC6H_UF16, "BC6H_UF16", 1, 3, FormatType::UFLOAT, false, false, false, true},
        {Format::ETC2_SRGB8_A8, "ETC2_SRGB8_A8", 1, 4, FormatType::UNORM, true, false, false, true},
        {Format::EAC_RG11SN, "EAC_RG11SN", 2, 2, FormatType::SNORM, false, false, false, true},
        {Format::PVRTC_RGB2, "PVRTC_RGB2", 2, 3, FormatType::UNORM, false, false, false, true},
        {Format::ASTC_SRGBA_12X12, "ASTC_SRGBA_12X12", 1, 4, FormatType::UNORM, true, false, false, true},
    };
    for (const Row &row : rows) {
        const FormatInfo &info = GFX_FORMAT_INFOS[toNumber(row.format)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(info.name, row.name);
        EXPECT_EQ(info.size, row.size);
        EXPECT_EQ(info.count, row.count);
        EXPECT_EQ(info.type, row.type);
        EXPECT_EQ(info.hasAlpha, row.alpha);
        EXPECT_EQ(info.hasDepth, row.depth);
        EXPECT_EQ(info.hasStencil, row.stencil);
        EXPECT_EQ(info.isCompressed, row.compressed);
    }
    // The script numbering of a few landmarks.
    EXPECT_EQ(toNumber(Format::RGBA8), 35U);
    EXPECT_EQ(toNumber(Format::DEPTH_STENCIL), 55U);
    EXPECT_EQ(toNumber(Format::EAC_R11), 79U);
    EXPECT_EQ(toNumber(Format::ASTC_RGBA_4X4), 89U);
    EXPECT_EQ(toNumber(Format::ASTC_SRGBA_12X12), 116U);
}

TEST(FormatTable, CompressedFlagStartsAtBc1AndHoldsToTheEnd) {
    for (uint32_t v = 0; v < FORMAT_COUNT; ++v) {
        EXPECT_EQ(GFX_FORMAT_INFOS[v].isCompressed, v >= toNumber(Format::BC1)) << GFX_FORMAT_INFOS[v].name;
    }
}

TEST(FormatTable, FormatSizeOfExtents) {
    struct Case {
        Format format;
        uint32_t w, h, d, bytes;
    };
    const Case cases[] = {
        {Format::RGBA8, 4, 4, 2, 128},
        {Format::DEPTH_STENCIL, 3, 3, 1, 45},
        {Format::RGBA8, 0, 4, 1, 0},
        {Format::R8, 4, 4, 0, 0},
        {Format::RGB32F, 2, 1, 1, 24},
        {Format::BC1, 1, 1, 1, 8},
        {Format::BC1, 0, 4, 1, 0},
        {Format::ASTC_RGBA_8X8, 8, 0, 1, 0},
        {Format::BC2, 1, 1, 1, 16},
        {Format::BC1, 5, 4, 1, 16},  // two blocks across
        {Format::BC1, 8, 8, 3, 96},  // depth multiplies
        {Format::BC4, 4, 4, 1, 8},
        {Format::BC5, 4, 4, 1, 16},
        {Format::ETC2_RGB8_A1, 4, 4, 1, 8},
        {Format::ETC2_SRGB8_A8, 4, 4, 1, 16},
        {Format::EAC_RG11, 4, 4, 1, 16},
        {Format::PVRTC_RGB2, 16, 8, 1, 32}, // 8x4 blocks
        {Format::PVRTC_RGBA4, 16, 8, 1, 64},
        {Format::PVRTC2_2BPP, 9, 4, 1, 16},
        {Format::ASTC_RGBA_4X4, 4, 4, 1, 16},
        {Format::ASTC_RGBA_10X6, 20, 7, 1, 64},
        {Format::ASTC_SRGBA_12X12, 13, 12, 1, 32},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatSize(c.format, c.w, c.h, c.d), c.bytes) << GFX_FORMAT_INFOS[toNumber(c.format)].name;
    }
}

TEST(FormatTable, BlockAlignments) {
    struct Case {
        Format format;
        uint32_t w, h;
    };
    const Case cases[] = {
        {Format::RGBA8, 1, 1},          {Format::DEPTH_STENCIL, 1, 1},   {Format::BC1, 4, 4},
        {Format::ETC2_SRGB8_A8, 4, 4},  {Format::PVRTC_RGBA2, 8, 4},     {Format::PVRTC_RGB4, 4, 4},
        {Format::PVRTC2_2BPP, 8, 4},    {Format::PVRTC2_4BPP, 4, 4},     {Format::ASTC_RGBA_5X4, 5, 4},
        {Format::ASTC_RGBA_12X10, 12, 10}, {Format::ASTC_SRGBA_8X6, 8, 6}, {Format::ASTC_SRGBA_12X12, 12, 12},
        {static_cast<Format>(117), 1, 1}, // beyond the table
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatAlignment(c.format), std::make_pair(c.w, c.h)) << toNumber(c.format);
    }
}

TEST(FormatTable, SurfaceSizeSumsTheMipChain) {
    EXPECT_EQ(formatSurfaceSize(Format::RGBA8, 4, 4, 1, 3), 64U + 16U + 4U);
    EXPECT_EQ(formatSurfaceSize(Format::RGBA8, 5, 1, 1, 3), 20U + 8U + 4U); // 5 -> 2 -> 1, 1 stays 1
    EXPECT_EQ(formatSurfaceSize(Format::RGBA8, 4, 4, 2, 2), 128U + 32U);   // depth is not reduced
    EXPECT_EQ(formatSurfaceSize(Format::BC1, 8, 8, 1, 4), 32U + 8U + 8U + 8U);
    EXPECT_EQ(formatSurfaceSize(Format::RGBA8, 4, 4, 1, 0), 0U);
}

TEST(FormatTable, UniformTypeSizes) {
    struct Case {
        uint32_t type, bytes;
    };
    const Case cases[] = {{0, 0},  {1, 4},   {4, 16},  {8, 16}, {12, 16}, {15, 12}, {17, 16}, {18, 24},
                          {19, 32}, {20, 24}, {21, 36}, {22, 48}, {23, 32}, {24, 48}, {25, 64}, {26, 4},
                          {31, 4},  {32, 0},  {33, 0},  {44, 0},  {45, 0},  {46, 0},  {1000, 0}};
    for (const Case &c : cases) EXPECT_EQ(getTypeSize(static_cast<Type>(c.type)), c.bytes) << c.type;
    EXPECT_EQ(getTypeSize(Type::MAT3), 36U);

    for (uint32_t t = 0; t <= 46; ++t) {
        const auto type = static_cast<Type>(t);
        EXPECT_EQ(isCombinedImageSampler(type), t >= 26 && t <= 31) << t;
        EXPECT_EQ(isSampledImage(type), t >= 33 && t <= 38) << t;
        EXPECT_EQ(isStorageImage(type), t >= 39 && t <= 44) << t;
    }
}

TEST(FormatTable, IntegerHelpers) {
    EXPECT_EQ(getLevelCount(1024, 512), 11U);
    EXPECT_EQ(getLevelCount(1, 1), 1U);
    EXPECT_EQ(getLevelCount(3, 2), 2U);
    EXPECT_EQ(getLevelCount(0, 0), 1U);
    EXPECT_EQ(ceilDiv(5, 4), 2U);
    EXPECT_EQ(ceilDiv(4, 4), 1U);
    EXPECT_EQ(gcd(12, 18), 6U);
    EXPECT_EQ(gcd(7, 0), 7U);
    EXPECT_EQ(lcm(4, 6), 12U);
    EXPECT_EQ(lcm(0, 0), 0U);
}

} // namespace
} // namespace ox::gfx
