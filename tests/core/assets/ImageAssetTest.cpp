#include <gtest/gtest.h>

#include <cstring>

#include "AssetFixture.h"
#include "core/assets/ImageAsset.h"
#include "base/FileUtils.h"
#include "platform/io/Image.h"

namespace ox::test {


TEST_F(ScriptAssetTest, MemorySourceSharesTheBuffer) {
    IMemoryImageSource source;
    source.data = new ArrayBuffer(16);
    source.width = 2;
    source.height = 2;
    ImageAsset image;
    image.setNativeAsset(source);
    EXPECT_EQ(image.getData(), source.data->getData());
    EXPECT_EQ(image.getDataLength(), 16U);
    EXPECT_EQ(source.data->getRefCount(), 2U);
    // Script may set the free flag: bytes of a buffer are still never freed by the image.
    image.setNeedFreeData(true);
    image.setNativeAsset(std::any(3.5)); // unknown: warning, unchanged
    image.setNativeAsset(std::any());
    EXPECT_EQ(image.getWidth(), 2U);
}

TEST_F(ScriptAssetTest, ExtractMipmapsCutsLevelsAndRefusesOverruns) {
    IntrusivePtr<ImageAsset> plain = memoryImage(4, 4, 35, {}, 64);
    std::vector<IntrusivePtr<ImageAsset>> self = plain->extractMipmaps();
    ASSERT_EQ(self.size(), 1U);
    EXPECT_EQ(self[0].get(), plain.get());

    IntrusivePtr<ImageAsset> chain = memoryImage(16, 4, 35, {64, 16, 4}, 84);
    chain->_uuid = "img";
    std::vector<IntrusivePtr<ImageAsset>> levels = chain->extractMipmaps();
    ASSERT_EQ(levels.size(), 3U);
    const uint32_t sizes[3][3] = {{16, 4, 0}, {8, 2, 64}, {4, 1, 80}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(levels[i]->getWidth(), sizes[i][0]);
        EXPECT_EQ(levels[i]->getHeight(), sizes[i][1]);
        EXPECT_EQ(levels[i]->getData(), chain->getData() + sizes[i][2]);
        EXPECT_EQ(levels[i]->_uuid, "img");
        EXPECT_TRUE(levels[i]->getMipmapLevelDataSize().empty());
    }

    IntrusivePtr<ImageAsset> tiny = memoryImage(1, 1, 35, {4, 4, 4}, 12);
    levels = tiny->extractMipmaps();
    ASSERT_EQ(levels.size(), 3U);
    EXPECT_EQ(levels[2]->getWidth(), 1U);
    EXPECT_EQ(levels[2]->getHeight(), 1U);

    // Level sizes that lie about the data: refused, including a sum that wraps 32 bits.
    for (const std::vector<uint32_t> &lying : {std::vector<uint32_t>{64, 16, 8}, {0xFFFFFFF0U, 0x20U}}) {
        IntrusivePtr<ImageAsset> bad = memoryImage(16, 4, 35, lying, 84);
        EXPECT_TRUE(bad->extractMipmaps().empty());
    }

    IntrusivePtr<ImageAsset> first = chain->extractMipmap0();
    EXPECT_EQ(first->getData(), chain->getData());
    EXPECT_EQ(first->getWidth(), 16U);
    EXPECT_TRUE(first->getMipmapLevelDataSize().empty());
    EXPECT_TRUE(first->getUrl().empty());
}

TEST(ImageAssetTest, CompressedFormats) {
    ImageAsset image;
    for (const PixelFormat format : {72U, 102U, 1024U, 1025U, 1026U}) {
        image.setFormat(format);
        EXPECT_TRUE(image.isCompressed()) << format;
    }
    for (const PixelFormat format : {35U, 103U}) {
        image.setFormat(format);
        EXPECT_FALSE(image.isCompressed()) << format;
    }
    image.setFixedFormat(36);
    EXPECT_TRUE(image.isFormatFixed());
    EXPECT_EQ(image.getFormat(), 36U);
}

// PNG and JPEG files written by the image saver, decoded and handed to image assets: the asset
// takes the pixel block over and frees it itself.
TEST(ImageAssetTest, TakesOverDecodedImages) {
    ASSERT_NE(createFileUtils(), nullptr);
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::vector<uint8_t> pixels = patternBytes(8 * 4 * 4);
    for (const char *name : {"a.png", "a.jpg"}) {
        IntrusivePtr<Image> source(new Image());
        ASSERT_TRUE(source->initWithRawData(pixels.data(), static_cast<uint32_t>(pixels.size()), 8, 4, 8, false));
        ASSERT_TRUE(source->saveToFile(dir.file(name), false)) << name;

        auto *image = new Image();
        image->addRef();
        ASSERT_TRUE(image->initWithImageFile(dir.file(name))) << name;
        const uint8_t *bytes = image->getData();
        const uint32_t length = image->getDataLen();
        std::vector<uint8_t> copy(bytes, bytes + length);

        IntrusivePtr<ImageAsset> asset(new ImageAsset());
        asset->setNativeAsset(image);
        EXPECT_EQ(image->getData(), nullptr);
        image->release(); // the image goes first; the pixels stay with the asset
        EXPECT_EQ(asset->getData(), bytes);
        EXPECT_EQ(asset->getDataLength(), length);
        EXPECT_EQ(asset->getWidth(), 8U);
        EXPECT_EQ(asset->getHeight(), 4U);
        EXPECT_EQ(asset->getUrl(), dir.file(name));
        EXPECT_EQ(std::memcmp(asset->getData(), copy.data(), length), 0);
        if (std::string(name) == "a.png") {
            EXPECT_EQ(copy, std::vector<uint8_t>(pixels.begin(), pixels.end()));
        }
    }
}

} // namespace ox::test
