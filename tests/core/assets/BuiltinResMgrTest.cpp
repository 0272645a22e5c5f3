#include <gtest/gtest.h>

#include <set>

#include "AssetFixture.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/Texture2D.h"
#include "core/assets/TextureCube.h"

namespace ox::test {

namespace {
std::vector<uint8_t> pixelAt(const ImageAsset &image, uint32_t x, uint32_t y) {
    const uint8_t *p = image.getData() + (y * image.getWidth() + x) * 4;
    return {p, p + 4};
}
} // namespace

class BuiltinResMgrTest : public DeviceAssetTest {};

TEST_F(BuiltinResMgrTest, BuildsTheTenTexturesOnce) {
    BuiltinResMgr manager;
    EXPECT_EQ(BuiltinResMgr::getInstance(), &manager);
    EXPECT_TRUE(manager.initBuiltinRes());
    Asset *white = manager.getAsset("white-texture");
    EXPECT_TRUE(manager.initBuiltinRes());
    EXPECT_EQ(manager.getAsset("white-texture"), white);
    EXPECT_TRUE(manager.isInitialized());
    EXPECT_EQ(manager.getAsset("no-such-texture"), nullptr);

    struct Case {
        const char *name;
        bool cube;
        uint32_t size;
        uint32_t levels;
        std::vector<uint8_t> topLeft;
    };
    const Case cases[] = {
        {"black-texture", false, 2, 1, {0, 0, 0, 255}},
        {"empty-texture", false, 2, 1, {0, 0, 0, 0}},
        {"grey-texture", false, 2, 1, {119, 119, 119, 255}},
        {"white-texture", false, 2, 1, {255, 255, 255, 255}},
        {"normal-texture", false, 2, 1, {127, 127, 255, 255}},
        {"default-texture", false, 16, 1, {85, 85, 85, 255}},
        {"black-cube-texture", true, 2, 2, {0, 0, 0, 255}},
        {"grey-cube-texture", true, 2, 2, {119, 119, 119, 255}},
        {"white-cube-texture", true, 2, 2, {255, 255, 255, 255}},
        {"default-cube-texture", true, 16, 5, {85, 85, 85, 255}},
    };
    for (const Case &c : cases) {
        Asset *asset = manager.getAsset(c.name);
        ASSERT_NE(asset, nullptr) << c.name;
        EXPECT_EQ(asset->_uuid, c.name);
        auto *texture = dynamic_cast<SimpleTexture *>(asset);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<TextureCube *>(asset) != nullptr, c.cube) << c.name;
        EXPECT_EQ(texture->getWidth(), c.size) << c.name;
        ASSERT_NE(texture->getGFXTextureObject(), nullptr) << c.name;
        EXPECT_EQ(texture->getGFXTextureObject()->getInfo().levelCount, c.levels) << c.name;
        const ImageAsset *image = c.cube ? static_cast<TextureCube *>(texture)->getMipmaps()[0].right.get()
                                         : static_cast<Texture2D *>(texture)->getMipmaps()[0].get();
        EXPECT_EQ(image->getDataLength(), c.size * c.size * 4) << c.name;
        EXPECT_EQ(pixelAt(*image, 0, 0), c.topLeft) << c.name;
        EXPECT_EQ(pixelAt(*image, c.size - 1, c.size - 1), c.topLeft) << c.name;
    }

    const ImageAsset &checker = *static_cast<Texture2D *>(manager.getAsset("default-texture"))->getMipmaps()[0];
    const std::vector<uint8_t> light{221, 221, 221, 255};
    EXPECT_EQ(pixelAt(checker, 8, 0), light);
    EXPECT_EQ(pixelAt(checker, 0, 8), light);
    EXPECT_EQ(pixelAt(checker, 7, 7), (std::vector<uint8_t>{85, 85, 85, 255}));

    // What reached the device for the white texture: sixteen bytes of 255.
    device->clearUploads();
    static_cast<SimpleTexture *>(white)->updateImage();
    ASSERT_EQ(device->allUploads().size(), 1U);
    EXPECT_EQ(device->allUploads()[0].bytes, std::vector<uint8_t>(16, 255));

    IntrusivePtr<Texture2D> other(new Texture2D());
    manager.addAsset("black-texture", other);
    EXPECT_NE(manager.getAsset("black-texture"), other.get());
    manager.addAsset("mine", nullptr); // refused: the name stays free
    manager.addAsset("mine", other);
    EXPECT_EQ(manager.getAsset("mine"), other.get());
    EXPECT_EQ(other->getRefCount(), 2U);
}

// The cubes arrive with every level filled from here, so the device never filters a chain for
// them; what they sample is what a filtered chain holds.
TEST_F(BuiltinResMgrTest, CubesGetTheirWholeChainWithoutDeviceMipGeneration) {
    BuiltinResMgr manager;
    device->clearUploads();
    manager.initBuiltinRes();
    // Giving a one-level cube its chain must never view levels the texture does not hold yet.
    EXPECT_EQ(device->log().count("Texture.viewPastLevels"), 0U);
    struct Case {
        const char *name;
        uint32_t levels;
        std::vector<uint8_t> level0;    // the top-left texel of every level but the last...
        std::vector<uint8_t> lastLevel; // ...and the single texel of the last one
    };
    const std::vector<uint8_t> dark{85, 85, 85, 255};
    const Case cases[] = {
        {"black-cube-texture", 2, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"grey-cube-texture", 2, {119, 119, 119, 255}, {119, 119, 119, 255}},
        {"white-cube-texture", 2, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"default-cube-texture", 5, dark, {153, 153, 153, 255}},
    };
    for (const Case &c : cases) {
        auto *cube = static_cast<TextureCube *>(manager.getAsset(c.name));
        ASSERT_NE(cube, nullptr) << c.name;
        const gfx::Texture *texture = cube->getGFXTextureObject();
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->getInfo().levelCount, c.levels) << c.name;
        EXPECT_EQ(texture->getInfo().flags, gfx::TextureFlagBit::NONE) << c.name;
        EXPECT_EQ(cube->getMipmapLevel(), c.levels) << c.name;
        EXPECT_EQ(cube->getSamplerInfo().mipFilter, gfx::Filter::POINT) << c.name;
        for (uint32_t level = 0; level < c.levels; ++level) {
            const uint32_t size = cube->getWidth() >> level;
            std::set<uint32_t> faces;
            for (const auto &upload : device->allUploads()) {
                if (upload.texture != texture || upload.region.texSubres.mipLevel != level) continue;
                faces.insert(upload.region.texSubres.baseArrayLayer);
                ASSERT_EQ(upload.bytes.size(), size * size * 4) << c.name << " level " << level;
                const std::vector<uint8_t> first(upload.bytes.begin(), upload.bytes.begin() + 4);
                EXPECT_EQ(first, level + 1 == c.levels ? c.lastLevel : c.level0) << c.name << " level " << level;
            }
            EXPECT_EQ(faces, (std::set<uint32_t>{0, 1, 2, 3, 4, 5})) << c.name << " level " << level;
        }
    }
    // The checker halves exactly: level 2 (4 × 4) keeps 2 × 2 squares.
    const gfx::Texture *checker = static_cast<TextureCube *>(manager.getAsset("default-cube-texture"))->getGFXTextureObject();
    for (const auto &upload : device->allUploads()) {
        if (upload.texture != checker || upload.region.texSubres.mipLevel != 2) continue;
        const auto texel = [&](uint32_t x, uint32_t y) {
            return std::vector<uint8_t>(upload.bytes.begin() + (y * 4 + x) * 4, upload.bytes.begin() + (y * 4 + x) * 4 + 4);
        };
        EXPECT_EQ(texel(1, 1), dark);
        EXPECT_EQ(texel(2, 1), (std::vector<uint8_t>{221, 221, 221, 255}));
        EXPECT_EQ(texel(3, 3), dark);
    }
}

TEST_F(BuiltinResMgrTest, ShortPixelDataIsNotUploaded) {
    BuiltinResMgr manager;
    const std::vector<uint8_t> pixels(15, 1);
    device->clearUploads();
    manager.initTexture2DWithUuid("short", pixels.data(), 15, 2, 2);
    manager.initTextureCubeWithUuid("short-cube", pixels.data(), 15, 2, 2);
    manager.initTexture2DWithUuid("null", nullptr, 64, 2, 2);
    EXPECT_TRUE(device->allUploads().empty());
    EXPECT_NE(manager.getAsset("short"), nullptr);
}

TEST(BuiltinResMgrSingletonTest, DestructorClearsOnlyItsOwnSingleton) {
    auto *first = new BuiltinResMgr();
    auto *second = new BuiltinResMgr();
    EXPECT_EQ(BuiltinResMgr::getInstance(), second);
    delete first;
    EXPECT_EQ(BuiltinResMgr::getInstance(), second);
    delete second;
    EXPECT_EQ(BuiltinResMgr::getInstance(), nullptr);
}

} // namespace ox::test
