#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/Root.h"
#include "core/assets/RenderTexture.h"
#include "layers/metal/LayerValidation.h"
#include "layers/metal/MetalTesting.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/support/ClearFrame.h"
#include "scene/RenderWindow.h"
#include "support/CaptureStdout.h"

namespace ox::test {
namespace {

// Render textures over real render windows on the Metal device (lavapipe where there is no GPU).
class RenderTextureTest : public testing::Test {
protected:
    void SetUp() override {
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        saved = services::renderServices();
        services::renderServices().newRenderWindow = [] { return new scene::RenderWindow(); };
        root = std::make_unique<Root>(device);
    }
    void TearDown() override {
        if (root) root->destroyWindows();
        root.reset();
        services::renderServices() = saved;
        OXObject::deferredDestroy();
        if (device) {
            device->destroy();
            delete device;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }

    IntrusivePtr<RenderTexture> make(uint32_t width, uint32_t height, gfx::Format format = gfx::Format::RGBA8) {
        IntrusivePtr<RenderTexture> texture(new RenderTexture());
        IRenderTextureCreateInfo info;
        info.name = "target";
        info.width = width;
        info.height = height;
        if (format != gfx::Format::RGBA8) {
            gfx::RenderPassInfo pass;
            gfx::ColorAttachment color;
            color.format = format;
            pass.colorAttachments.push_back(color);
            pass.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
            info.passInfo = pass;
        }
        texture->initialize(info);
        return texture;
    }

    void clear(RenderTexture &texture, const gfx::Color &color) {
        gfx::Framebuffer *framebuffer = texture.getWindow()->getFramebuffer();
        ASSERT_NE(framebuffer, nullptr);
        gfx::test::clearFrame(device, nullptr, 0, color, [&] { return framebuffer; });
    }

    gfx::OXMTLDevice *device{nullptr};
    services::RenderServices saved;
    std::unique_ptr<Root> root;
};

TEST_F(RenderTextureTest, AKnownClearColourReadsBackInTheFormatsOwnPixelSize) {
    struct Case {
        gfx::Format format;
        gfx::Color clear;
        std::vector<uint8_t> pixel;
    };
    const Case cases[] = {
        {gfx::Format::RGBA8, {0.2F, 0.4F, 0.6F, 1.0F}, {51, 102, 153, 255}},
        // Half floats, little-endian: 0.25 = 0x3400, 0.5 = 0x3800, 1.0 = 0x3C00, 2.0 = 0x4000.
        {gfx::Format::RGBA16F, {0.25F, 0.5F, 1.0F, 2.0F}, {0x00, 0x34, 0x00, 0x38, 0x00, 0x3C, 0x00, 0x40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        IntrusivePtr<RenderTexture> texture = make(5, 3, c.format);
        ASSERT_NE(texture->getGFXTexture(), nullptr);
        EXPECT_EQ(texture->getGFXTexture()->getFormat(), c.format);
        clear(*texture, c.clear);
        const std::vector<uint8_t> pixels = texture->readPixels(0, 0, 5, 3);
        ASSERT_EQ(pixels.size(), 5U * 3 * c.pixel.size());
        for (size_t i = 0; i < pixels.size(); i += c.pixel.size()) {
            ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + c.pixel.size()), c.pixel) << i;
        }
        texture->destroy();
    }
}

// The region is cut to the texture: the copy reads nothing outside it and the result holds
// exactly the pixels that exist, from where they are.
TEST_F(RenderTextureTest, RegionsAreCutToTheTexture) {
    IntrusivePtr<RenderTexture> texture = make(4, 3);
    gfx::Texture *color = texture->getGFXTexture();
    ASSERT_NE(color, nullptr);
    std::vector<uint8_t> texels(4 * 3 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i);
    gfx::BufferTextureCopy upload;
    upload.texExtent = {4, 3, 1};
    const uint8_t *data = texels.data();
    device->copyBuffersToTexture(&data, color, &upload, 1);

    auto pixelsAt = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        std::vector<uint8_t> out;
        for (uint32_t row = y; row < y + h; ++row) {
            const auto begin = texels.begin() + (row * 4 + x) * 4;
            out.insert(out.end(), begin, begin + w * 4);
        }
        return out;
    };
    struct Case {
        uint32_t x, y, w, h;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {0, 0, 2, 3, pixelsAt(0, 0, 2, 3)},
        {1, 1, 2, 1, pixelsAt(1, 1, 2, 1)},
        {2, 1, 10, 10, pixelsAt(2, 1, 2, 2)},
        {0, 0, 0xFFFFFFFFU, 0xFFFFFFFFU, texels},
        {4, 0, 1, 1, {}},
        {0, 3, 1, 1, {}},
        {0xFFFFFFFFU, 0xFFFFFFFFU, 2, 2, {}},
        {1, 1, 0, 5, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(texture->readPixels(c.x, c.y, c.w, c.h), c.expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    texture->destroy();
}

TEST_F(RenderTextureTest, ReadingWithoutAColourTextureReportsError7606) {
    IntrusivePtr<RenderTexture> never(new RenderTexture());
    IntrusivePtr<RenderTexture> destroyed = make(2, 2);
    ASSERT_NE(destroyed->getGFXTexture(), nullptr);
    services::RenderWindow *window = destroyed->getWindow();
    destroyed->destroy();
    EXPECT_EQ(destroyed->getWindow(), nullptr);
    EXPECT_EQ(destroyed->getGFXTexture(), nullptr);
    EXPECT_TRUE(std::find(root->getWindows().begin(), root->getWindows().end(), window) == root->getWindows().end());
    for (RenderTexture *texture : {never.get(), destroyed.get()}) {
        std::vector<uint8_t> pixels{1};
        const std::string log = captureStdout([&] { pixels = texture->readPixels(0, 0, 1, 1); });
        EXPECT_TRUE(pixels.empty());
        EXPECT_NE(log.find("7606"), std::string::npos) << log;
    }
}

TEST_F(RenderTextureTest, SizesAndTheWindowAcrossItsLife) {
    IntrusivePtr<RenderTexture> texture = make(8, 8);
    services::RenderWindow *window = texture->getWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(root->getWindows().size(), 1U);

    texture->resize(0, 5000);
    EXPECT_EQ((std::pair{texture->getWidth(), texture->getHeight()}), (std::pair{1U, 2048U}));
    EXPECT_EQ((std::pair{texture->getGFXTexture()->getWidth(), texture->getGFXTexture()->getHeight()}),
              (std::pair{1U, 2048U}));
    EXPECT_TRUE(texture->validate());

    IRenderTextureCreateInfo again;
    again.width = 3;
    again.height = 2;
    texture->initialize(again);
    EXPECT_EQ(texture->getWindow(), window) << "initialize again re-makes the same window";
    EXPECT_EQ(root->getWindows().size(), 1U);
    EXPECT_EQ(texture->getGFXTexture()->getWidth(), 3U);
    EXPECT_EQ(texture->getName(), "");

    texture->_width = 0;
    EXPECT_FALSE(texture->validate());
    texture->_width = 2049;
    EXPECT_FALSE(texture->validate());

    IntrusivePtr<RenderTexture> fallback(new RenderTexture());
    fallback->initDefault();
    ASSERT_NE(fallback->getGFXTexture(), nullptr);
    EXPECT_EQ((std::pair{fallback->getGFXTexture()->getWidth(), fallback->getGFXTexture()->getHeight()}),
              (std::pair{1U, 1U}));
    EXPECT_EQ(fallback->getGFXTexture()->getFormat(), gfx::Format::RGBA8);
    texture->destroy();
    fallback->destroy();
}

} // namespace
} // namespace ox::test
