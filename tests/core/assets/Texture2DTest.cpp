#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "AssetFixture.h"
#include "core/assets/Texture2D.h"
#include "base/FileUtils.h"
#include "platform/io/Image.h"

namespace ox::test {

namespace {
constexpr auto GEN_MIPMAP = static_cast<gfx::TextureFlagBit>(1);
const auto ASTC_4X4 = gfx::toNumber(gfx::Format::ASTC_RGBA_4X4);

// Lengths default to the level size in the format.
IntrusivePtr<ImageAsset> imageOf(uint32_t width, uint32_t height, PixelFormat format = 35,
                                 std::vector<uint32_t> levels = {}, uint32_t length = 0, uint32_t seed = 0) {
    if (length == 0) {
        length = static_cast<uint32_t>(
            SimpleTexture::levelByteSize(TextureBase::getGFXPixelFormat(format), width, height));
    }
    return memoryImage(width, height, format, std::move(levels), length, seed);
}

IntrusivePtr<Texture2D> textureOf(const Texture2D::ImageList &images, Filter mipFilter = Filter::NONE) {
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->setMipFilter(mipFilter);
    texture->setMipmaps(images);
    return texture;
}
} // namespace

class Texture2DTest : public DeviceAssetTest {};

TEST_F(Texture2DTest, CreateInfoFollowsSizeFilterAndFormat) {
    struct Case {
        const char *name;
        Texture2D::ImageList images;
        Filter mipFilter;
        uint32_t levels;
        bool generate;
    };
    const Case cases[] = {
        {"256x128 one image", {imageOf(256, 128)}, Filter::NONE, 1, false},
        {"256x128 mip filter", {imageOf(256, 128)}, Filter::LINEAR, 9, true},
        {"100x100 mip filter", {imageOf(100, 100)}, Filter::LINEAR, 1, false},
        {"two images", {imageOf(8, 8), imageOf(4, 4)}, Filter::NONE, 2, false},
        {"compressed chain", {imageOf(16, 16, ASTC_4X4, {256, 64, 16}, 336)}, Filter::NONE, 3, false},
        {"compressed mip filter", {imageOf(16, 16, ASTC_4X4, {256, 64, 16}, 336)}, Filter::LINEAR, 5, false},
        // Block formats outside the script-visible compressed range generate no mipmaps either.
        {"BC1 mip filter", {imageOf(16, 16, gfx::toNumber(gfx::Format::BC1), {128, 32, 8}, 168)}, Filter::LINEAR, 5, false},
        {"BC7 sRGB mip filter", {imageOf(16, 16, gfx::toNumber(gfx::Format::BC7_SRGB))}, Filter::LINEAR, 5, false},
        {"ASTC sRGB mip filter", {imageOf(16, 16, gfx::toNumber(gfx::Format::ASTC_SRGBA_4X4))}, Filter::LINEAR, 5, false},
        // More images than the size has levels: the texture keeps its chain length.
        {"too many images", {imageOf(2, 2), imageOf(1, 1), imageOf(1, 1), imageOf(1, 1)}, Filter::NONE, 2, false},
    };
    for (const Case &c : cases) {
        IntrusivePtr<Texture2D> texture = textureOf(c.images, c.mipFilter);
        gfx::Texture *gfxTexture = texture->getGFXTextureObject();
        ASSERT_NE(gfxTexture, nullptr) << c.name;
        const gfx::TextureInfo &info = gfxTexture->getInfo();
        EXPECT_EQ(info.type, gfx::TextureType::TEX2D) << c.name;
        EXPECT_EQ(info.levelCount, c.levels) << c.name;
        EXPECT_EQ(texture->mipmapLevel, c.levels) << c.name;
        EXPECT_EQ(info.flags, c.generate ? GEN_MIPMAP : gfx::TextureFlagBit::NONE) << c.name;
        EXPECT_EQ(info.width, c.images[0]->getWidth()) << c.name;
        EXPECT_EQ(gfx::toNumber(info.usage) & 6U, 6U) << c.name;
        EXPECT_EQ(gfx::toNumber(info.format), c.images[0]->getFormat()) << c.name;
        const gfx::TextureViewInfo &view = texture->getGFXTexture()->getViewInfo();
        EXPECT_EQ(view.texture, gfxTexture) << c.name;
        EXPECT_EQ(view.levelCount, c.levels) << c.name;
        EXPECT_EQ(view.layerCount, 1U) << c.name;
    }
}

TEST_F(Texture2DTest, ViewRangeAndClampedBase) {
    IntrusivePtr<Texture2D> texture = textureOf({imageOf(256, 128)}, Filter::LINEAR);
    gfx::Texture *before = texture->getGFXTexture();
    struct Case {
        uint32_t base, max, viewBase, viewCount;
    };
    for (const Case &c : {Case{2, 4, 2, 3}, Case{0, 1000, 0, 9}, Case{20, 30, 8, 1}, Case{5, 3, 5, 1},
                          Case{0, 0xFFFFFFFFU, 0, 9}}) {
        texture->setMipRange(c.base, c.max);
        const gfx::TextureViewInfo &view = texture->getGFXTexture()->getViewInfo();
        EXPECT_EQ(view.baseLevel, c.viewBase) << c.base << "," << c.max;
        EXPECT_EQ(view.levelCount, c.viewCount) << c.base << "," << c.max;
    }
    EXPECT_NE(texture->getGFXTexture(), before);
    EXPECT_EQ(texture->getGFXTextureObject()->getInfo().levelCount, 9U);
}

TEST_F(Texture2DTest, LevelsUploadWithTheirBytesAndExtents) {
    // One image carrying a 16 x 4 chain of three levels.
    IntrusivePtr<ImageAsset> chain = imageOf(16, 4, 35, {256, 64, 16}, 336, 3);
    std::vector<ImageAsset *> assigned;
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->on<SimpleTexture::AfterAssignImage>([&](TextureBase *, ImageAsset *image) { assigned.push_back(image); });
    texture->setImage(chain);
    const auto &uploads = device->allUploads();
    ASSERT_EQ(uploads.size(), 3U);
    const uint32_t expected[3][4] = {{16, 4, 0, 256}, {8, 2, 256, 64}, {4, 1, 320, 16}};
    const std::vector<uint8_t> all(chain->getData(), chain->getData() + 336);
    for (uint32_t i = 0; i < 3; ++i) {
        const gfx::BufferTextureCopy &r = uploads[i].region;
        EXPECT_EQ(r.texSubres.mipLevel, i);
        EXPECT_EQ(r.texSubres.baseArrayLayer, 0U);
        EXPECT_EQ(r.texExtent, (gfx::Extent{expected[i][0], expected[i][1], 1}));
        EXPECT_EQ(r.buffOffset, 0U);
        EXPECT_EQ(r.buffStride, 0U);
        const auto from = all.begin() + expected[i][2];
        EXPECT_EQ(uploads[i].bytes, std::vector<uint8_t>(from, from + expected[i][3]));
    }
    EXPECT_EQ(assigned.size(), 3U);
    EXPECT_EQ(texture->getGeneratedMipmaps().size(), 3U);

    // Last level of a 256 x 128 chain is 2 x 1 at level 7 and 1 x 1 at level 8: uploaded, not skipped.
    IntrusivePtr<Texture2D> big = textureOf({imageOf(256, 128)}, Filter::LINEAR);
    device->clearUploads();
    const std::vector<uint8_t> pixel(4, 9);
    big->uploadData(pixel.data(), 4, 8);
    ASSERT_EQ(device->allUploads().size(), 1U);
    EXPECT_EQ(device->allUploads()[0].region.texExtent, (gfx::Extent{1, 1, 1}));
    EXPECT_EQ(device->allUploads()[0].bytes, pixel);

    // updateMipmaps replays a range of the generated levels.
    device->clearUploads();
    texture->updateMipmaps(1, 5);
    ASSERT_EQ(device->allUploads().size(), 2U);
    EXPECT_EQ(device->allUploads()[0].region.texSubres.mipLevel, 1U);
    texture->updateMipmaps(3, 0);
    EXPECT_EQ(device->allUploads().size(), 2U);
}

TEST_F(Texture2DTest, ShortOrLyingDataIsRefused) {
    IntrusivePtr<Texture2D> texture = textureOf({imageOf(16, 16)});
    device->clearUploads();
    const std::vector<uint8_t> bytes(16 * 16 * 4);
    texture->uploadData(bytes.data(), 16 * 16 * 4 - 1, 0); // one byte short
    texture->uploadData(nullptr, 1024, 0);
    texture->uploadData(bytes.data(), 1024, 0, 1); // a 2D texture has one layer
    texture->uploadData(bytes.data(), 1024, 1);    // no such level
    EXPECT_TRUE(device->allUploads().empty());
    texture->uploadData(bytes.data(), 1024, 0);
    EXPECT_EQ(device->allUploads().size(), 1U);

    struct Lie {
        const char *name;
        IntrusivePtr<ImageAsset> image;
    };
    IntrusivePtr<ImageAsset> widened = imageOf(4, 4);
    widened->setWidth(4096);
    const Lie lies[] = {
        {"size larger than the bytes", widened},
        {"compressed with too few blocks", imageOf(16, 16, ASTC_4X4, {}, 255)},
        {"level sizes overrun the data", imageOf(16, 16, 35, {1024, 256, 64}, 1100)},
        {"unknown format", imageOf(4, 4, 5000, {}, 64)},
    };
    for (const Lie &lie : lies) {
        device->clearUploads();
        IntrusivePtr<Texture2D> liar = textureOf({lie.image});
        EXPECT_TRUE(device->allUploads().empty()) << lie.name;
    }
    // A null entry in a list gives no levels.
    IntrusivePtr<Texture2D> holed = textureOf({imageOf(4, 4), nullptr});
    EXPECT_EQ(holed->getGFXTextureObject(), nullptr);
    EXPECT_EQ(holed->getWidth(), 0U);
}

TEST_F(Texture2DTest, ResetEmptyImageAndDestroyEvents) {
    IntrusivePtr<Texture2D> texture(new Texture2D());
    std::vector<gfx::Texture *> updates;
    texture->on<SimpleTexture::TextureUpdated>([&](TextureBase *, gfx::Texture *t) { updates.push_back(t); });
    texture->create(64, 32, 35, 3, 0, 1000);
    ASSERT_NE(texture->getGFXTextureObject(), nullptr);
    EXPECT_EQ(texture->getGFXTextureObject()->getInfo().levelCount, 3U);
    EXPECT_EQ(texture->getTextureWidth(), 64U);
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0], texture->getGFXTextureObject());

    texture->setMipmapLevel(0);
    EXPECT_EQ(texture->mipmapLevel, 1U);

    texture->setImage(nullptr);
    EXPECT_EQ(texture->getWidth(), 0U);
    EXPECT_EQ(texture->getGFXTextureObject(), nullptr);
    EXPECT_EQ(texture->getGFXTexture(), nullptr);
    ASSERT_EQ(updates.size(), 2U);
    EXPECT_EQ(updates[1], nullptr);

    texture->initDefault();
    EXPECT_TRUE(texture->validate());
    EXPECT_EQ(texture->getWidth(), 0U);

    IntrusivePtr<Texture2D> sized = textureOf({imageOf(16, 16)});
    EXPECT_EQ(sized->description(), "<ox.Texture2D | Name =  | Dimension16 x 16>");
    sized->destroy();
    EXPECT_EQ(sized->getGFXTexture(), nullptr);
    EXPECT_FALSE(sized->validate());
    OXObject::deferredDestroy();
}

TEST_F(Texture2DTest, DeserializeMakesEmptyImages) {
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->deserialize(ITexture2DSerializeData{"1,1,2,2", {"a", "b"}}, {});
    ASSERT_EQ(texture->getMipmaps().size(), 2U);
    EXPECT_EQ(texture->getMipmaps()[0]->getWidth(), 0U);
    EXPECT_EQ(texture->getSamplerInfo().addressU, gfx::Address::CLAMP);
    texture->deserialize(std::string("1,1,0,0"), {}); // not the record: warning only
    EXPECT_EQ(texture->getSamplerInfo().addressU, gfx::Address::CLAMP);
}

TEST(Texture2DNoDeviceTest, NothingIsCreatedWithoutDevice) {
    ASSERT_EQ(gfx::Device::getInstance(), nullptr);
    IntrusivePtr<Texture2D> texture(new Texture2D());
    texture->create(4, 4, 35, 1, 0, 1000);
    EXPECT_EQ(texture->getGFXTexture(), nullptr);
    texture->setMipRange(0, 0);
    EXPECT_EQ(texture->getGFXTexture(), nullptr);
}

// ASTC written by astcenc from a PNG written by the image saver, decoded by the landed image
// code and uploaded with its block size.
TEST_F(Texture2DTest, AstcFileUploadsItsBlocks) {
    ASSERT_NE(createFileUtils(), nullptr);
    TempDir dir;
    const std::vector<uint8_t> pixels = patternBytes(16 * 8 * 4);
    IntrusivePtr<Image> source(new Image());
    ASSERT_TRUE(source->initWithRawData(pixels.data(), static_cast<uint32_t>(pixels.size()), 16, 8, 8, false));
    ASSERT_TRUE(source->saveToFile(dir.file("in.png"), false));
    const std::string command =
        "astcenc -cl '" + dir.file("in.png") + "' '" + dir.file("out.astc") + "' 4x4 -fast >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "astcenc is installed by scripts/bootstrap";
    std::ifstream file(dir.file("out.astc"), std::ios::binary);
    const std::vector<uint8_t> astc((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(astc.size(), 16U + 4 * 2 * 16);

    auto *image = new Image();
    IntrusivePtr<Image> holder(image);
    ASSERT_TRUE(image->initWithImageFile(dir.file("out.astc")));
    IntrusivePtr<ImageAsset> asset(new ImageAsset());
    asset->setNativeAsset(image);
    EXPECT_TRUE(asset->isCompressed());
    device->clearUploads();
    IntrusivePtr<Texture2D> texture = textureOf({asset});
    ASSERT_EQ(device->allUploads().size(), 1U);
    EXPECT_EQ(device->allUploads()[0].region.texExtent, (gfx::Extent{16, 8, 1}));
    EXPECT_EQ(device->allUploads()[0].bytes, std::vector<uint8_t>(astc.begin() + 16, astc.end()));
}

} // namespace ox::test
