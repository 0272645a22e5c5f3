#include "MetalFixture.h"

#include "layers/metal/MetalRender.h"
#include "layers/metal/QuartzCore.h"

#include <png.h>

#include <filesystem>

namespace {

TEST_F(MetalTest, OffscreenLayerPresentsFramesThatCanBeReadAndSaved) {
    mtl::Ref<ca::MetalLayer> layer = ca::MetalLayer::offscreenLayer(device.get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->pixelFormat(), mtl::PixelFormat::BGRA8Unorm);
    EXPECT_FALSE(layer->nextDrawable()); // no size yet
    layer->setPixelFormat(mtl::PixelFormat::R8Unorm); // refused
    EXPECT_EQ(layer->pixelFormat(), mtl::PixelFormat::BGRA8Unorm);
    layer->setDrawableSize({5, 3, 1});
    EXPECT_TRUE(layer->presentedPixels().empty());

    // Five frames through three drawables: each one comes back once its frame is done.
    const mtl::ClearColor colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0.2, 0.4, 0.6, 1}};
    for (const mtl::ClearColor &color : colors) {
        mtl::Ref<ca::MetalDrawable> drawable = layer->nextDrawable();
        ASSERT_TRUE(drawable);
        EXPECT_EQ(drawable->layer(), layer.get());
        EXPECT_EQ(drawable->texture()->width(), 5u);
        presentCleared(queue.get(), drawable.get(), color);
    }
    std::vector<uint8_t> pixels = layer->presentedPixels();
    ASSERT_EQ(pixels.size(), 5u * 3 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ((std::array<uint8_t, 4>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}),
                  (std::array<uint8_t, 4>{153, 102, 51, 255})); // BGRA
    }

    std::string path = (std::filesystem::temp_directory_path() / ("ox-metal-layer-" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(layer->writePresentedPNG(path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
    std::filesystem::remove(path);
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ((std::array<uint8_t, 4>{decoded[0], decoded[1], decoded[2], decoded[3]}),
              (std::array<uint8_t, 4>{51, 102, 153, 255}));
    EXPECT_FALSE(layer->writePresentedPNG("/nonexistent-dir/frame.png"));
}

TEST_F(MetalTest, NextDrawableGivesUpWhenAllDrawablesAreHeld) {
    mtl::Ref<ca::MetalLayer> layer = ca::MetalLayer::offscreenLayer(device.get());
    layer->setDrawableSize({4, 4, 1});
    std::vector<mtl::Ref<ca::MetalDrawable>> held;
    for (int i = 0; i < 3; ++i) held.push_back(layer->nextDrawable());
    for (auto &drawable : held) ASSERT_TRUE(drawable);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(layer->nextDrawable());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    held.pop_back(); // one comes back without being presented
    EXPECT_TRUE(layer->nextDrawable());
}

} // namespace
