#include "gfx/metal/MTLUtils.h"

#include "support/CaptureStdout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace ox::gfx {
namespace {

template <typename E>
constexpr E as(uint32_t value) {
    return static_cast<E>(value);
}

TEST(MTLUtils, PixelFormatsFollowTheTableAndLogTheGaps) {
    // gfx value -> Metal number; 0 where Metal has none.
    const uint32_t expected[66] = {0,   1,   0,   0,   10,  12,  13,  0,   25,  0,   0,   55,  53,  54,
                                   30,  32,  33,  34,  65,  63,  64,  0,   0,   0,   0,   0,   0,   0,
                                   0,   0,   0,   0,   0,   0,   0,   70,  80,  71,  72,  73,  74,  115,
                                   113, 114, 125, 123, 124, 0,   92,  0,   0,   0,   91,  93,  252, 260,
                                   130, 130, 0,   131, 132, 133, 134, 135, 140, 141};
    for (uint32_t value = 0; value < 66; ++value) {
        uint32_t metal = 99;
        const std::string out =
            ox::test::captureStdout([&] { metal = static_cast<uint32_t>(mu::toMTLPixelFormat(as<Format>(value))); });
        EXPECT_EQ(metal, expected[value]) << "gfx format " << value;
        EXPECT_EQ(out.find("Invalid pixel format " + std::to_string(value)) != std::string::npos, expected[value] == 0)
            << "gfx format " << value << ": " << out;
    }
    for (uint32_t value : {66U, 116U, 117U, 0xFFFFFFFFU}) {
        EXPECT_EQ(mu::toMTLPixelFormat(as<Format>(value)), mtl::PixelFormat::Invalid);
    }
    EXPECT_EQ(mu::toMTLPixelFormat(mu::convertGFXPixelFormat(Format::RGB8)), mtl::PixelFormat::RGBA8Unorm);
    EXPECT_EQ(mu::convertGFXPixelFormat(Format::RGB32F), Format::RGBA32F);
    EXPECT_EQ(mu::convertGFXPixelFormat(Format::RGB16F), Format::RGB16F);
}

TEST(MTLUtils, ColorRenderableExcludesBlockCompressedAndMissingFormats) {
    struct Case {
        Format format;
        bool renderable;
    };
    const Case cases[] = {{Format::RGBA8, true}, {Format::DEPTH, true},     {Format::BC1, false},
                          {Format::BC3_SRGB, false}, {Format::BC4, true},   {Format::RGB8, false},
                          {Format::ASTC_RGBA_4X4, false}};
    for (const Case &c : cases) {
        ox::test::captureStdout([&] { EXPECT_EQ(mu::pixelFormatIsColorRenderable(c.format), c.renderable) << toNumber(c.format); });
    }
}

TEST(MTLUtils, VertexFormatsByNormalization) {
    struct Case {
        Format format;
        bool normalized;
        mtl::VertexFormat metal;
        const char *log; // expected message, or nullptr for none
    };
    using VF = mtl::VertexFormat;
    const Case cases[] = {
        {Format::RGBA8, true, VF::UChar4Normalized, nullptr},
        {Format::RGBA8, false, VF::UChar4, nullptr},
        {Format::RG16I, true, VF::Short2Normalized, nullptr},
        {Format::RGB32F, true, VF::Float3, nullptr},
        {Format::RG8I, false, VF::Char2, nullptr},
        {Format::BGRA8, true, VF::UChar4Normalized_BGRA, nullptr},
        {Format::BGRA8, false, VF::Invalid, "Invalid metal vertex format 36"},
        {Format::RGB10A2, false, VF::Invalid, nullptr},
        {Format::RGB10A2UI, true, VF::UInt1010102Normalized, nullptr},
        {Format::R8, true, VF::Invalid, "Invalid vertex format 4"},
        {Format::SRGB8_A8, false, VF::Invalid, "Invalid vertex format 37"},
    };
    for (const Case &c : cases) {
        VF got{};
        const std::string out = ox::test::captureStdout([&] { got = mu::toMTLVertexFormat(c.format, c.normalized); });
        EXPECT_EQ(got, c.metal) << toNumber(c.format) << " normalized " << c.normalized;
        if (c.log != nullptr) {
            EXPECT_NE(out.find(c.log), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST(MTLUtils, NumberedEnumerationTables) {
    // Each row: gfx values 0..n-1 -> Metal numbers (index n and beyond map to the fallback).
    const uint32_t blend[] = {0, 1, 4, 8, 5, 9, 2, 6, 3, 7, 10};
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLBlendFactor(as<BlendFactor>(i))), blend[i]) << i;
    }
    const std::string out = ox::test::captureStdout([] { EXPECT_EQ(mu::toMTLBlendFactor(as<BlendFactor>(11)), mtl::BlendFactor::Zero); });
    EXPECT_NE(out.find("Unsupported blend factor 11"), std::string::npos);

    const uint32_t stencil[] = {1, 0, 2, 3, 4, 5, 6, 7, 1};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLStencilOperation(as<StencilOp>(i))), stencil[i]) << i;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLCompareFunction(as<ComparisonFunc>(i))), i);
    }
    EXPECT_EQ(mu::toMTLCompareFunction(as<ComparisonFunc>(8)), mtl::CompareFunction::Never);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLBlendOperation(as<BlendOp>(i))), i);
    }
    EXPECT_EQ(mu::toMTLBlendOperation(as<BlendOp>(5)), mtl::BlendOperation::Add);

    const uint32_t load[] = {1, 2, 0, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLLoadAction(as<LoadOp>(i))), load[i]) << i;
    }
    EXPECT_EQ(mu::toMTLStoreAction(StoreOp::STORE), mtl::StoreAction::Store);
    EXPECT_EQ(mu::toMTLStoreAction(StoreOp::DISCARD), mtl::StoreAction::DontCare);

    const uint32_t depthResolve[] = {0, 0, 0, 1, 2}, stencilResolve[] = {1, 0, 1, 1, 1};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLDepthResolveMode(as<ResolveMode>(i))), depthResolve[i]) << i;
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLStencilResolveMode(as<ResolveMode>(i))), stencilResolve[i]) << i;
    }

    const uint32_t address[] = {2, 3, 0, 5, 0};
    const uint32_t minMag[] = {0, 0, 1, 1}, mip[] = {0, 1, 2, 2, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLSamplerAddressMode(as<Address>(i))), address[i]) << i;
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLSamplerMipFilter(as<Filter>(i))), mip[i]) << i;
        if (i < 4) {
            EXPECT_EQ(static_cast<uint32_t>(mu::toMTLSamplerMinMagFilter(as<Filter>(i))), minMag[i]) << i;
        }
    }

    const uint32_t textureType[] = {0, 2, 7, 5, 1, 3, 0};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLTextureType(as<TextureType>(i))), textureType[i]) << i;
    }
    const uint32_t cull[] = {0, 1, 2, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(mu::toMTLCullMode(as<CullMode>(i))), cull[i]) << i;
    }
    EXPECT_EQ(mu::toMTLWinding(true), mtl::Winding::CounterClockwise);
    EXPECT_EQ(mu::toMTLWinding(false), mtl::Winding::Clockwise);
    EXPECT_EQ(mu::toMTLDepthClipMode(true), mtl::DepthClipMode::Clip);
    EXPECT_EQ(mu::toMTLDepthClipMode(false), mtl::DepthClipMode::Clamp);
    EXPECT_EQ(mu::toMTLSampleCount(SampleCount::X4), 4U);
    EXPECT_TRUE(mu::isFramebufferFetchSupported());
}

TEST(MTLUtils, PrimitiveAndFillModesWarnWhereMetalLacksThem) {
    struct Case {
        PrimitiveMode mode;
        mtl::PrimitiveType metal;
    };
    const Case cases[] = {{PrimitiveMode::POINT_LIST, mtl::PrimitiveType::Point},
                          {PrimitiveMode::LINE_LIST, mtl::PrimitiveType::Line},
                          {PrimitiveMode::LINE_STRIP, mtl::PrimitiveType::LineStrip},
                          {PrimitiveMode::LINE_LOOP, mtl::PrimitiveType::Line},
                          {PrimitiveMode::TRIANGLE_LIST, mtl::PrimitiveType::Triangle},
                          {PrimitiveMode::TRIANGLE_STRIP, mtl::PrimitiveType::TriangleStrip},
                          {as<PrimitiveMode>(9), mtl::PrimitiveType::Triangle}};
    for (const Case &c : cases) {
        const std::string out = ox::test::captureStdout([&] { EXPECT_EQ(mu::toMTLPrimitiveType(c.mode), c.metal); });
        EXPECT_EQ(out.find("doesn't support PrimitiveMode::LINE_LOOP") != std::string::npos,
                  c.mode == PrimitiveMode::LINE_LOOP);
    }
    const std::string lineLoopTwice = ox::test::captureStdout([] {
        mu::toMTLPrimitiveType(PrimitiveMode::LINE_LOOP);
        mu::toMTLPrimitiveType(PrimitiveMode::LINE_LOOP);
    });
    EXPECT_EQ(ox::test::splitLines(lineLoopTwice).size(), 4U); // location line + message, per call

    EXPECT_EQ(mu::toMTLTriangleFillMode(PolygonMode::FILL), mtl::TriangleFillMode::Fill);
    EXPECT_EQ(mu::toMTLTriangleFillMode(PolygonMode::LINE), mtl::TriangleFillMode::Lines);
    const std::string point =
        ox::test::captureStdout([] { EXPECT_EQ(mu::toMTLTriangleFillMode(PolygonMode::POINT), mtl::TriangleFillMode::Lines); });
    EXPECT_NE(point.find("[WARN]: Metal doesn't support PolygonMode::POINT, translate to PolygonMode::LINE."),
              std::string::npos)
        << point;
}

TEST(MTLUtils, BitSetsAndStorage) {
    EXPECT_EQ(mu::toMTLColorWriteMask(ColorMask::R | ColorMask::G | ColorMask::B), 14U);
    EXPECT_EQ(mu::toMTLColorWriteMask(ColorMask::ALL), 15U);
    EXPECT_EQ(mu::toMTLColorWriteMask(ColorMask::NONE), 0U);
    EXPECT_EQ(mu::toMTLColorWriteMask(ColorMask::A), mtl::ColorWriteMaskAlpha);

    using TU = TextureUsageBit;
    EXPECT_EQ(mu::toMTLTextureUsage(TU::NONE), mtl::TextureUsageUnknown);
    EXPECT_EQ(mu::toMTLTextureUsage(TU::SAMPLED), mtl::TextureUsageShaderRead);
    EXPECT_EQ(mu::toMTLTextureUsage(TU::TRANSFER_DST), mtl::TextureUsageShaderWrite);
    EXPECT_EQ(mu::toMTLTextureUsage(TU::COLOR_ATTACHMENT), mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderWrite);
    EXPECT_EQ(mu::toMTLTextureUsage(TU::SAMPLED | TU::DEPTH_STENCIL_ATTACHMENT), 7U);

    using MU = MemoryUsageBit;
    EXPECT_EQ(mu::toMTLResourceOption(MU::DEVICE | MU::HOST), 0U);
    EXPECT_EQ(mu::toMTLResourceOption(MU::DEVICE), 32U);
    EXPECT_EQ(mu::toMTLResourceOption(MU::HOST), 16U);
    EXPECT_EQ(mu::toMTLResourceOption(MU::NONE), 16U);
}

TEST(MTLUtils, RecordsBecomeMetalRecords) {
    const mtl::ClearColor clear = mu::toMTLClearColor(Color{0.25F, 0.5F, 0.75F, 1.F});
    EXPECT_EQ(clear.red, 0.25);
    EXPECT_EQ(clear.green, 0.5);
    EXPECT_EQ(clear.blue, 0.75);
    EXPECT_EQ(clear.alpha, 1.0);
    const mtl::Viewport vp = mu::toMTLViewport(Viewport{-3, 7, 640, 480, 0.25F, 0.75F});
    EXPECT_EQ(vp.originX, -3.0);
    EXPECT_EQ(vp.originY, 7.0);
    EXPECT_EQ(vp.width, 640.0);
    EXPECT_EQ(vp.height, 480.0);
    EXPECT_EQ(vp.znear, 0.25);
    EXPECT_EQ(vp.zfar, 0.75);
    const mtl::ScissorRect sc = mu::toMTLScissorRect(Rect{-1, 2, 0xFFFFFFFFU, 4});
    EXPECT_EQ(sc.x, 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(sc.y, 2U);
    EXPECT_EQ(sc.width, 0xFFFFFFFFULL);
    EXPECT_EQ(sc.height, 4U);
}

TEST(MTLUtils, RowPitchCountsBlocks) {
    struct Case {
        Format format;
        uint32_t width;
        uint32_t block;
        uint32_t bytesPerRow;
    };
    const Case cases[] = {
        {Format::RGBA8, 17, 4, 68},
        {Format::RGBA32F, 3, 16, 48},
        {Format::ASTC_RGBA_5X5, 17, 16, 64},
        {Format::ASTC_SRGBA_12X12, 25, 16, 48},
        {Format::ASTC_RGBA_4X4, 16, 16, 64},
        {Format::ETC2_RGB8, 16, 8, 32},
        {Format::ETC2_RGB8_A8, 8, 16, 32},
        {Format::EAC_RG11, 4, 16, 16},
        // A level narrower than a block still has one block per row.
        {Format::ETC2_RGB8, 2, 8, 8},
        {Format::EAC_R11, 1, 8, 8},
        {Format::PVRTC_RGB2, 8, 32, 128},
        {Format::PVRTC_RGBA4, 8, 16, 32},
        {Format::PVRTC2_2BPP, 5, 2, 10},
        {Format::BC1, 8, 1, 8},
        {Format::ETC_RGB8, 8, 1, 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mu::getBlockSize(c.format), c.block) << toNumber(c.format);
        EXPECT_EQ(mu::getBytesPerRow(c.format, c.width), c.bytesPerRow) << toNumber(c.format) << " width " << c.width;
    }
    // A row that does not fit 32 bits is refused instead of wrapping around.
    const std::string out = ox::test::captureStdout([] { EXPECT_EQ(mu::getBytesPerRow(Format::RGBA32F, 0x40000000U), 0U); });
    EXPECT_NE(out.find("[ERROR]"), std::string::npos);
}

TEST(MTLUtils, ThreeChannelPixelsGainAlpha) {
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t *rgba = mu::convertData(rgb, 3, Format::RGB8);
    ASSERT_NE(rgba, rgb);
    const uint8_t expected[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    EXPECT_EQ(std::memcmp(rgba, expected, sizeof(expected)), 0);
    std::free(const_cast<uint8_t *>(rgba));

    const float rgbF[] = {0.5F, -1.F, 2.F, 3.F, 4.F, 5.F};
    const uint8_t *rgbaF = mu::convertData(reinterpret_cast<const uint8_t *>(rgbF), 2, Format::RGB32F);
    ASSERT_NE(rgbaF, reinterpret_cast<const uint8_t *>(rgbF));
    float out[8];
    std::memcpy(out, rgbaF, sizeof(out));
    const float expectedF[] = {0.5F, -1.F, 2.F, 1.F, 3.F, 4.F, 5.F, 1.F};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], expectedF[i]) << i;
    }
    std::free(const_cast<uint8_t *>(rgbaF));

    EXPECT_EQ(mu::convertData(rgb, 2, Format::RGBA8), rgb);
    EXPECT_EQ(mu::convertData(rgb, 0, Format::RGB8), rgb);
    EXPECT_EQ(mu::convertData(nullptr, 3, Format::RGB8), nullptr);
}

} // namespace
} // namespace ox::gfx
