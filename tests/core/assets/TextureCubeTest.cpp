#include <gtest/gtest.h>

#include "AssetFixture.h"
#include "core/assets/TextureCube.h"

namespace ox::test {

namespace {
IntrusivePtr<ImageAsset> faceImage(uint32_t width, uint32_t height, uint32_t seed = 0, PixelFormat format = 35,
                                 uint32_t length = 0, std::vector<uint32_t> levels = {}) {
    return memoryImage(width, height, format, std::move(levels), length, seed);
}

// Faces seeded 1..6 in record order (front, back, left, right, top, bottom).
ITextureCubeMipmap recordOf(uint32_t size, PixelFormat format = 35, uint32_t length = 0,
                            std::vector<uint32_t> levels = {}) {
    ITextureCubeMipmap mip;
    mip.front = faceImage(size, size, 1, format, length, levels);
    mip.back = faceImage(size, size, 2, format, length, levels);
    mip.left = faceImage(size, size, 3, format, length, levels);
    mip.right = faceImage(size, size, 4, format, length, levels);
    mip.top = faceImage(size, size, 5, format, length, levels);
    mip.bottom = faceImage(size, size, 6, format, length, levels);
    return mip;
}

std::vector<uint32_t> layersOf(const std::vector<gfx::test::RecordingDevice::Upload> &uploads) {
    std::vector<uint32_t> layers;
    for (const auto &u : uploads) layers.push_back(u.region.texSubres.baseArrayLayer);
    return layers;
}
} // namespace

class TextureCubeTest : public DeviceAssetTest {};

TEST_F(TextureCubeTest, OneRecordGivesOneLevelOnSixLayers) {
    IntrusivePtr<TextureCube> cube(new TextureCube());
    EXPECT_FALSE(cube->validate());
    const ITextureCubeMipmap mip = recordOf(8);
    cube->setImage(&mip);
    EXPECT_TRUE(cube->validate());
    const gfx::TextureInfo &info = cube->getGFXTextureObject()->getInfo();
    EXPECT_EQ(info.type, gfx::TextureType::CUBE);
    EXPECT_EQ(info.layerCount, 6U);
    EXPECT_EQ(info.levelCount, 1U);
    EXPECT_EQ(cube->getGFXTexture()->getViewInfo().layerCount, 6U);
    EXPECT_EQ(cube->getGFXTexture()->getViewInfo().type, gfx::TextureType::CUBE);
    const auto &uploads = device->allUploads();
    EXPECT_EQ(layersOf(uploads), (std::vector<uint32_t>{4, 5, 1, 0, 2, 3}));
    ASSERT_EQ(uploads.size(), 6U);
    EXPECT_EQ(uploads[3].bytes, patternBytes(256, 4)); // the right face on layer 0
}

TEST_F(TextureCubeTest, RecordListsAndChains) {
    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->setMipmaps({recordOf(64), recordOf(32), recordOf(16)});
    EXPECT_EQ(cube->getGFXTextureObject()->getInfo().levelCount, 3U);
    const auto &uploads = device->allUploads();
    ASSERT_EQ(uploads.size(), 18U);
    for (uint32_t i = 0; i < 18; ++i) {
        const uint32_t level = i / 6;
        EXPECT_EQ(uploads[i].region.texSubres.mipLevel, level);
        EXPECT_EQ(uploads[i].region.texExtent.width, 64U >> level);
    }

    // One record whose faces carry a chain each: one level per chain entry.
    device->clearUploads();
    cube->setMipmaps({recordOf(4, 35, 84, {64, 16, 4})});
    EXPECT_EQ(cube->getGeneratedMipmaps().size(), 3U);
    EXPECT_EQ(device->allUploads().size(), 18U);

    // Chains of different lengths, or a record missing a face: no levels.
    ITextureCubeMipmap mixed = recordOf(4, 35, 84, {64, 16, 4});
    mixed.top = faceImage(4, 4);
    ITextureCubeMipmap holed = recordOf(4);
    holed.bottom = nullptr;
    for (const TextureCube::MipmapList &bad : {TextureCube::MipmapList{mixed}, TextureCube::MipmapList{holed},
                                               TextureCube::MipmapList{recordOf(4), holed}}) {
        cube->setMipmaps(bad);
        EXPECT_EQ(cube->getGFXTextureObject(), nullptr);
        EXPECT_EQ(cube->getWidth(), 0U);
    }
    EXPECT_FALSE(cube->validate());
}

TEST_F(TextureCubeTest, BakedAtlasCutsLevelsFromTheBandBelowLevelZero) {
    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->_mipmapMode = TextureCube::MIPMAP_MODE_BAKED_ATLAS;
    cube->setMipFilter(Filter::LINEAR);
    TextureCubeMipmapAtlasInfo atlas;
    atlas.atlas = recordOf(0, 35, 128 * 192 * 4);
    atlas.layout = {{0, 0, 128, 128, 0}, {0, 128, 64, 64, 1}, {64, 128, 32, 32, 2}};
    cube->setMipmapAtlasForJS(atlas);
    EXPECT_TRUE(cube->validate());
    cube->initialize();
    const gfx::TextureInfo &info = cube->getGFXTextureObject()->getInfo();
    EXPECT_EQ(info.levelCount, 8U);
    EXPECT_EQ(info.flags, gfx::TextureFlagBit::NONE);
    const auto &uploads = device->allUploads();
    ASSERT_EQ(uploads.size(), 18U);

    const std::vector<uint8_t> source = patternBytes(128 * 192 * 4, 1); // the front atlas
    auto cut = [&](uint32_t firstRow, uint32_t firstColumn, uint32_t size) {
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < size; ++y) {
            const auto from = source.begin() + ((firstRow + y) * 128 + firstColumn) * 4;
            out.insert(out.end(), from, from + size * 4);
        }
        return out;
    };
    EXPECT_EQ(uploads[0].bytes, cut(0, 0, 128));
    EXPECT_EQ(uploads[6].bytes, cut(128, 0, 64));
    EXPECT_EQ(uploads[12].bytes, cut(128, 64, 32));
    EXPECT_EQ(uploads[12].region.texSubres.mipLevel, 2U);
    EXPECT_EQ(uploads[12].region.texSubres.baseArrayLayer, 4U);
}

TEST_F(TextureCubeTest, AtlasLayoutsOutsideTheImageAreRefused) {
    struct Case {
        const char *name;
        ITextureCubeMipmap atlas;
        std::vector<MipmapAtlasLayoutInfo> layout;
    };
    ITextureCubeMipmap holed = recordOf(0, 35, 128 * 192 * 4);
    holed.left = nullptr;
    const Case cases[] = {
        {"row past the atlas width", recordOf(0, 35, 128 * 192 * 4), {{0, 0, 128, 128, 0}, {100, 128, 64, 64, 1}}},
        {"rows past the data", recordOf(0, 35, 128 * 192 * 4), {{0, 0, 128, 128, 0}, {0, 128, 64, 65, 1}}},
        {"level 0 past the data", recordOf(0, 35, 64 * 64 * 4), {{0, 0, 128, 128, 0}}},
        {"empty entry", recordOf(0, 35, 128 * 192 * 4), {{0, 0, 128, 128, 0}, {0, 128, 0, 0xFFFFFFF, 1}}},
        {"huge sizes", recordOf(0, 35, 64), {{0, 0, 0x40000000, 0x40000000, 0}}},
        {"wrapping band", recordOf(0, 35, 64), {{0, 0, 16, 1, 0}, {0, 0, 1, 0xFFFFFFFFU, 1}}},
        {"compressed atlas", recordOf(0, gfx::toNumber(gfx::Format::ASTC_RGBA_4X4), 4096), {{0, 0, 16, 16, 0}}},
        {"BC1 atlas", recordOf(0, gfx::toNumber(gfx::Format::BC1), 4096), {{0, 0, 16, 16, 0}}},
        {"BC7 sRGB atlas", recordOf(0, gfx::toNumber(gfx::Format::BC7_SRGB), 4096), {{0, 0, 16, 16, 0}}},
        {"ASTC sRGB 4x4 atlas", recordOf(0, gfx::toNumber(gfx::Format::ASTC_SRGBA_4X4), 4096), {{0, 0, 16, 16, 0}}},
        {"ASTC sRGB 12x12 atlas", recordOf(0, gfx::toNumber(gfx::Format::ASTC_SRGBA_12X12), 4096), {{0, 0, 16, 16, 0}}},
        {"missing face", holed, {{0, 0, 128, 128, 0}}},
    };
    for (const Case &c : cases) {
        device->clearUploads();
        IntrusivePtr<TextureCube> cube(new TextureCube());
        cube->setMipmapAtlas({c.atlas, c.layout});
        EXPECT_TRUE(cube->getMipmapAtlas().layout.empty()) << c.name;
        EXPECT_EQ(cube->getGFXTextureObject(), nullptr) << c.name;
        EXPECT_TRUE(device->allUploads().empty()) << c.name;
    }
    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->setMipmapAtlas({recordOf(4), {}}); // empty layout: nothing changes
    EXPECT_EQ(cube->getGFXTextureObject(), nullptr);
}

TEST_F(TextureCubeTest, FromTexture2DArrayUsesGroupsOfSix) {
    std::vector<IntrusivePtr<Texture2D>> owned;
    std::vector<Texture2D *> textures;
    for (uint32_t i = 0; i < 7; ++i) {
        owned.emplace_back(new Texture2D());
        owned.back()->setImage(faceImage(4, 4, 10 + i));
        textures.push_back(owned.back());
    }
    device->clearUploads();
    IntrusivePtr<TextureCube> cube(TextureCube::fromTexture2DArray(textures));
    EXPECT_EQ(cube->getMipmaps().size(), 1U);
    EXPECT_EQ(cube->getMipmaps()[0].right, owned[0]->getMipmaps()[0]);
    EXPECT_EQ(cube->getMipmaps()[0].back, owned[5]->getMipmaps()[0]);
    EXPECT_EQ(cube->getGFXTextureObject()->getInfo().levelCount, 1U);
    const auto &uploads = device->allUploads();
    ASSERT_EQ(uploads.size(), 6U);
    EXPECT_EQ(uploads[3].region.texSubres.baseArrayLayer, 0U);
    EXPECT_EQ(uploads[3].bytes, patternBytes(64, 10)); // texture 0 became the right face
}

TEST_F(TextureCubeTest, DefaultDeserializeAndDestroy) {
    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->initDefault();
    EXPECT_TRUE(cube->validate());
    EXPECT_EQ(cube->getGFXTextureObject(), nullptr); // a 0 x 0 image

    TextureCubeSerializeData data;
    data.base = "1,1,2,2,2,4";
    data.rgbe = true;
    data.mipmapMode = 2;
    data.mipmaps.resize(2);
    cube->deserialize(data, {});
    EXPECT_TRUE(cube->isRGBE);
    EXPECT_TRUE(cube->isUsingOfflineMipmaps());
    ASSERT_EQ(cube->getMipmaps().size(), 2U);
    EXPECT_NE(cube->getMipmaps()[1].bottom, nullptr);
    EXPECT_EQ(cube->getAnisotropy(), 4U);
    cube->deserialize(std::string("0,0,0,0"), {}); // other type: ignored
    EXPECT_EQ(cube->getAnisotropy(), 4U);

    cube->setMipmaps({recordOf(4)});
    ASSERT_NE(cube->getGFXTexture(), nullptr);
    cube->destroy();
    EXPECT_EQ(cube->getGFXTexture(), nullptr);
    EXPECT_TRUE(cube->getMipmaps().empty());
    OXObject::deferredDestroy();
}

} // namespace ox::test
