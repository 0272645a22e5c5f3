#include "MetalFixture.h"

namespace {

using mtl::PixelFormat;
using mtl::TextureType;

struct Layout {
    uint32_t blockBytes, blockWidth, blockHeight;
};

Layout layoutOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8Unorm:
    case PixelFormat::A8Unorm: return {1, 1, 1};
    case PixelFormat::RGBA16Float: return {8, 1, 1};
    case PixelFormat::BC1_RGBA: return {8, 4, 4};
    case PixelFormat::BC3_RGBA: return {16, 4, 4};
    default: return {4, 1, 1};
    }
}

struct RoundTrip {
    const char *name;
    TextureType type;
    PixelFormat format;
    mtl::NSUInteger width, height, depth, slices, levels;
    mtl::NSUInteger level, slice;
    mtl::Region region;
    mtl::NSUInteger rowPadding, imagePadding;
    mtl::StorageMode storage;
};

// Uploads with one pitch, reads back with another (tight), compares byte for byte.
TEST_F(MetalTest, RegionsRoundTripAcrossFormatsPitchesAndSubresources) {
    const RoundTrip cases[] = {
        {"rgba8 odd size, padded rows", TextureType::Type2D, PixelFormat::RGBA8Unorm, 13, 7, 1, 1, 1, 0, 0,
         mtl::Region::make2D(0, 0, 13, 7), 12, 0, mtl::StorageMode::Shared},
        {"r8 sub-region", TextureType::Type2D, PixelFormat::R8Unorm, 5, 3, 1, 1, 1, 0, 0,
         mtl::Region::make2D(1, 1, 3, 2), 4, 0, mtl::StorageMode::Managed},
        {"rgba16f third level", TextureType::Type2D, PixelFormat::RGBA16Float, 9, 9, 1, 1, 3, 2, 0,
         mtl::Region::make2D(0, 0, 2, 2), 0, 0, mtl::StorageMode::Shared},
        {"bc1 block region", TextureType::Type2D, PixelFormat::BC1_RGBA, 16, 16, 1, 1, 1, 0, 0,
         mtl::Region::make2D(4, 8, 8, 4), 8, 0, mtl::StorageMode::Shared},
        {"bc3 partial edge blocks", TextureType::Type2D, PixelFormat::BC3_RGBA, 10, 6, 1, 1, 1, 0, 0,
         mtl::Region::make2D(0, 0, 10, 6), 0, 0, mtl::StorageMode::Shared},
        {"2d array slice", TextureType::Type2DArray, PixelFormat::RGBA8Unorm, 4, 4, 1, 3, 1, 0, 2,
         mtl::Region::make2D(0, 0, 4, 4), 0, 0, mtl::StorageMode::Shared},
        {"cube face", TextureType::TypeCube, PixelFormat::RGBA8Unorm, 8, 8, 1, 1, 1, 0, 5,
         mtl::Region::make2D(2, 2, 5, 3), 4, 0, mtl::StorageMode::Shared},
        {"3d box, padded images", TextureType::Type3D, PixelFormat::R32Float, 4, 3, 5, 1, 1, 0, 0,
         mtl::Region::make3D(1, 0, 1, 3, 3, 3), 8, 40, mtl::StorageMode::Shared},
        {"1d", TextureType::Type1D, PixelFormat::RGBA8Unorm, 17, 1, 1, 1, 1, 0, 0, mtl::Region::make2D(0, 0, 17, 1), 0,
         0, mtl::StorageMode::Shared},
        {"a8", TextureType::Type2D, PixelFormat::A8Unorm, 6, 2, 1, 1, 1, 0, 0, mtl::Region::make2D(0, 0, 6, 2), 2, 0,
         mtl::StorageMode::Shared},
        {"depth32", TextureType::Type2D, PixelFormat::Depth32Float, 4, 4, 1, 1, 1, 0, 0,
         mtl::Region::make2D(0, 0, 4, 4), 0, 0, mtl::StorageMode::Shared},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        mtl::TextureDescriptor d;
        d.textureType = c.type;
        d.pixelFormat = c.format;
        d.width = c.width;
        d.height = c.height;
        d.depth = c.depth;
        d.arrayLength = c.slices;
        d.mipmapLevelCount = c.levels;
        d.storageMode = c.storage;
        mtl::Ref<mtl::Texture> texture = device->newTexture(d);
        ASSERT_TRUE(texture);
        Layout l = layoutOf(c.format);
        mtl::NSUInteger rowBytes = (c.region.size.width + l.blockWidth - 1) / l.blockWidth * l.blockBytes;
        mtl::NSUInteger rows = (c.region.size.height + l.blockHeight - 1) / l.blockHeight;
        mtl::NSUInteger bytesPerRow = rowBytes + c.rowPadding;
        mtl::NSUInteger bytesPerImage = bytesPerRow * rows + c.imagePadding;
        std::vector<uint8_t> source = patternBytes(bytesPerImage * c.region.size.depth, 7);
        if (c.format == PixelFormat::Depth32Float) {
            // Depth keeps floats in [0, 1] exactly; other bit patterns need not survive.
            for (size_t i = 0; i < source.size() / 4; ++i) {
                float value = static_cast<float>(i % 97) / 96.0f;
                std::memcpy(&source[i * 4], &value, 4);
            }
        }
        texture->replaceRegion(c.region, c.level, c.slice, source.data(), bytesPerRow, bytesPerImage);
        std::vector<uint8_t> back(rowBytes * rows * c.region.size.depth);
        texture->getBytes(back.data(), rowBytes, rowBytes * rows, c.region, c.level, c.slice);
        for (mtl::NSUInteger z = 0; z < c.region.size.depth; ++z) {
            for (mtl::NSUInteger r = 0; r < rows; ++r) {
                ASSERT_EQ(std::memcmp(&back[(z * rows + r) * rowBytes], &source[z * bytesPerImage + r * bytesPerRow],
                                      rowBytes),
                          0)
                    << "row " << r << " image " << z;
            }
        }
    }
}

TEST_F(MetalTest, BadDescriptorsAndRegionsAreRefused) {
    auto make = [&](TextureType type, mtl::NSUInteger w, mtl::NSUInteger h, mtl::NSUInteger levels,
                    mtl::NSUInteger samples, PixelFormat format) {
        mtl::TextureDescriptor d;
        d.textureType = type;
        d.width = w;
        d.height = h;
        d.mipmapLevelCount = levels;
        d.sampleCount = samples;
        d.pixelFormat = format;
        return device->newTexture(d);
    };
    EXPECT_FALSE(make(TextureType::Type2D, 0, 16, 1, 1, PixelFormat::RGBA8Unorm));
    EXPECT_FALSE(make(TextureType::Type2D, 8, 8, 5, 1, PixelFormat::RGBA8Unorm)); // 4 levels at most
    EXPECT_FALSE(make(TextureType::Type2D, 1u << 30, 8, 1, 1, PixelFormat::RGBA8Unorm));
    EXPECT_FALSE(make(TextureType::Type2D, 8, 8, 1, 1, PixelFormat::GBGR422));
    EXPECT_FALSE(make(TextureType::Type2DMultisample, 8, 8, 1, 3, PixelFormat::RGBA8Unorm));
    // Every extent within the device's limits, the whole more than one allocation holds: no memory taken.
    const size_t allocations = mtl::testing::memoryAllocationCount(device.get());
    EXPECT_FALSE(make(TextureType::Type2D, 16384, 16384, 15, 1, PixelFormat::RGBA32Float));
    EXPECT_EQ(mtl::testing::memoryAllocationCount(device.get()), allocations);
    mtl::Ref<mtl::Texture> multisample = make(TextureType::Type2DMultisample, 8, 8, 1, 4, PixelFormat::RGBA8Unorm);
    EXPECT_EQ(static_cast<bool>(multisample), device->supportsTextureSampleCount(4));

    mtl::Ref<mtl::Texture> texture = make(TextureType::Type2D, 8, 8, 1, 1, PixelFormat::RGBA8Unorm);
    std::vector<uint8_t> fill(8 * 8 * 4, 9);
    texture->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, fill.data(), 32);
    std::vector<uint8_t> junk = patternBytes(16 * 16 * 4);
    texture->replaceRegion(mtl::Region::make2D(4, 4, 8, 8), 0, junk.data(), 64); // past the edge
    texture->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 1, junk.data(), 64); // no level 1
    texture->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, junk.data(), 16); // rows too short
    EXPECT_EQ(mtl::testing::readTexture(texture.get()), fill);

    mtl::Ref<mtl::Texture> bc1 = make(TextureType::Type2D, 16, 16, 1, 1, PixelFormat::BC1_RGBA);
    std::vector<uint8_t> blocks(16 * 8, 0);
    bc1->replaceRegion(mtl::Region::make2D(2, 0, 4, 4), 0, blocks.data(), 32); // not on a block
}

TEST_F(MetalTest, PrivateTexturesTakeBlitsButNotCpuAccess) {
    mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::RGBA8Unorm, 6, 5, false);
    d.storageMode = mtl::StorageMode::Private;
    mtl::Ref<mtl::Texture> texture = device->newTexture(d);
    ASSERT_TRUE(texture);
    // Source rows of 32 bytes (24 used) starting at offset 8.
    std::vector<uint8_t> bytes = patternBytes(8 + 32 * 5, 3);
    mtl::Ref<mtl::Buffer> upload = sharedBuffer(bytes);
    mtl::Ref<mtl::Buffer> download = sharedBuffer(std::vector<uint8_t>(4 + 40 * 5, 0));
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->copyFromBuffer(upload.get(), 8, 32, 0, {6, 5, 1}, texture.get(), 0, 0, {0, 0, 0});
    blit->copyFromTexture(texture.get(), 0, 0, {0, 0, 0}, {6, 5, 1}, download.get(), 4, 40, 0);
    blit->endEncoding();
    run(cb.get());
    auto *out = static_cast<uint8_t *>(download->contents());
    for (int r = 0; r < 5; ++r) EXPECT_EQ(std::memcmp(out + 4 + r * 40, &bytes[8 + r * 32], 24), 0) << r;

    std::vector<uint8_t> junk(6 * 5 * 4, 1), readBack(6 * 5 * 4, 0);
    texture->replaceRegion(mtl::Region::make2D(0, 0, 6, 5), 0, junk.data(), 24);
    texture->getBytes(readBack.data(), 24, mtl::Region::make2D(0, 0, 6, 5), 0);
    EXPECT_EQ(readBack, std::vector<uint8_t>(6 * 5 * 4, 0));
    std::vector<uint8_t> contents = mtl::testing::readTexture(texture.get());
    for (int r = 0; r < 5; ++r) EXPECT_EQ(std::memcmp(&contents[r * 24], &bytes[8 + r * 32], 24), 0) << r;
}

TEST_F(MetalTest, TextureToTextureCopyMovesOneRegion) {
    mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::RGBA8Unorm, 8, 8, false);
    mtl::Ref<mtl::Texture> source = device->newTexture(d);
    d.textureType = TextureType::Type2DArray;
    d.arrayLength = 2;
    mtl::Ref<mtl::Texture> target = device->newTexture(d);
    std::vector<uint8_t> a = patternBytes(8 * 8 * 4, 1), b = patternBytes(8 * 8 * 4, 2);
    source->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, a.data(), 32);
    target->replaceRegion(mtl::Region::make2D(0, 0, 8, 8), 0, 1, b.data(), 32, 0);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->copyFromTexture(source.get(), 0, 0, {1, 2, 0}, {3, 4, 1}, target.get(), 1, 0, {5, 3, 0});
    blit->endEncoding();
    run(cb.get());
    std::vector<uint8_t> expected = b;
    for (int y = 0; y < 4; ++y) std::memcpy(&expected[((3 + y) * 8 + 5) * 4], &a[((2 + y) * 8 + 1) * 4], 12);
    EXPECT_EQ(mtl::testing::readTexture(target.get(), 0, 1), expected);
}

// Each level against a 2×2 box filter of the level above, computed on the CPU.
TEST_F(MetalTest, GeneratedMipmapsMatchABoxFilter) {
    mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::RGBA8Unorm, 16, 8, true);
    d.textureType = TextureType::Type2DArray;
    d.arrayLength = 2;
    ASSERT_EQ(d.mipmapLevelCount, 5u);
    mtl::Ref<mtl::Texture> texture = device->newTexture(d);
    ASSERT_TRUE(texture);
    for (mtl::NSUInteger slice = 0; slice < 2; ++slice) {
        std::vector<uint8_t> base = patternBytes(16 * 8 * 4, 11 + slice);
        texture->replaceRegion(mtl::Region::make2D(0, 0, 16, 8), 0, slice, base.data(), 64, 0);
    }
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->generateMipmapsForTexture(texture.get());
    blit->endEncoding();
    run(cb.get());
    for (mtl::NSUInteger slice = 0; slice < 2; ++slice) {
        std::vector<uint8_t> above = mtl::testing::readTexture(texture.get(), 0, slice);
        mtl::NSUInteger w = 16, h = 8;
        for (mtl::NSUInteger level = 1; level < 5; ++level) {
            mtl::NSUInteger nw = std::max<mtl::NSUInteger>(w / 2, 1), nh = std::max<mtl::NSUInteger>(h / 2, 1);
            std::vector<uint8_t> got = mtl::testing::readTexture(texture.get(), level, slice);
            ASSERT_EQ(got.size(), nw * nh * 4);
            for (mtl::NSUInteger y = 0; y < nh; ++y) {
                for (mtl::NSUInteger x = 0; x < nw; ++x) {
                    for (int ch = 0; ch < 4; ++ch) {
                        int sum = 0, n = 0;
                        for (mtl::NSUInteger dy = 0; dy < (h > 1 ? 2u : 1u); ++dy) {
                            for (mtl::NSUInteger dx = 0; dx < (w > 1 ? 2u : 1u); ++dx) {
                                sum += above[((2 * y + dy) * w + 2 * x + dx) * 4 + ch];
                                ++n;
                            }
                        }
                        EXPECT_NEAR(got[(y * nw + x) * 4 + ch], sum / static_cast<double>(n), 1.0)
                            << "level " << level << " (" << x << "," << y << ") channel " << ch;
                    }
                }
            }
            above = got;
            w = nw;
            h = nh;
        }
    }
}

TEST_F(MetalTest, ViewsReadTheirFormatLevelsAndSlices) {
    mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::RGBA8Unorm, 8, 8, true);
    d.textureType = TextureType::Type2DArray;
    d.arrayLength = 3;
    mtl::Ref<mtl::Texture> texture = device->newTexture(d);
    ASSERT_TRUE(texture);
    std::vector<uint8_t> level1 = patternBytes(4 * 4 * 4, 5);
    texture->replaceRegion(mtl::Region::make2D(0, 0, 4, 4), 1, 2, level1.data(), 16, 0);

    mtl::Ref<mtl::Texture> view = texture->newTextureView(PixelFormat::RGBA8Unorm_sRGB, TextureType::Type2D, {1, 2},
                                                          {2, 1});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width(), 4u);
    EXPECT_EQ(view->mipmapLevelCount(), 2u);
    EXPECT_EQ(view->parentTexture(), texture.get());
    EXPECT_EQ(view->parentRelativeLevel(), 1u);
    EXPECT_EQ(view->parentRelativeSlice(), 2u);
    std::vector<uint8_t> back(level1.size());
    view->getBytes(back.data(), 16, mtl::Region::make2D(0, 0, 4, 4), 0);
    EXPECT_EQ(back, level1);
    // A view of a view still addresses the original image.
    mtl::Ref<mtl::Texture> inner = view->newTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {0, 1});
    ASSERT_TRUE(inner);
    EXPECT_EQ(mtl::testing::readTexture(inner.get()), level1);

    // Another size class, or levels and slices beyond the texture, make no view.
    EXPECT_FALSE(texture->newTextureView(PixelFormat::RGBA16Float));
    EXPECT_FALSE(texture->newTextureView(PixelFormat::R32Float)); // same size, but no PixelFormatView usage
    EXPECT_FALSE(texture->newTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2DArray, {3, 2}, {0, 1}));
    EXPECT_FALSE(texture->newTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2DArray, {0, 1}, {2, 5}));
    d.usage |= mtl::TextureUsagePixelFormatView;
    mtl::Ref<mtl::Texture> viewable = device->newTexture(d);
    EXPECT_TRUE(viewable->newTextureView(PixelFormat::R32Float));
}

TEST_F(MetalTest, SamplerStatesAcceptEveryMode) {
    mtl::SamplerDescriptor d;
    for (auto mode : {mtl::SamplerAddressMode::ClampToEdge, mtl::SamplerAddressMode::MirrorClampToEdge,
                      mtl::SamplerAddressMode::Repeat, mtl::SamplerAddressMode::MirrorRepeat,
                      mtl::SamplerAddressMode::ClampToZero, mtl::SamplerAddressMode::ClampToBorderColor}) {
        d.sAddressMode = d.tAddressMode = d.rAddressMode = mode;
        d.minFilter = d.magFilter = mtl::SamplerMinMagFilter::Linear;
        d.mipFilter = mtl::SamplerMipFilter::Linear;
        d.maxAnisotropy = 16;
        d.compareFunction = mtl::CompareFunction::LessEqual;
        d.borderColor = mtl::SamplerBorderColor::OpaqueWhite;
        EXPECT_TRUE(device->newSamplerState(d));
    }
    d.lodMinClamp = std::numeric_limits<float>::quiet_NaN();
    d.lodMaxClamp = -std::numeric_limits<float>::infinity();
    d.normalizedCoordinates = false;
    EXPECT_TRUE(device->newSamplerState(d));
}

} // namespace
