#include "MTLDeviceFixture.h"

#include "layers/metal/MetalRender.h"
#include "gfx/metal/MTLFramebuffer.h"
#include "gfx/metal/MTLRenderPass.h"
#include "gfx/metal/MTLSwapchain.h"
#include "gfx/metal/MTLTexture.h"

#include <cstdlib>
#include <future>

namespace ox::gfx::test {
namespace {

// Swapchains without a window present into the layer's offscreen drawables, which tests read back.
class MTLSwapchainTest : public MTLDeviceTest {
protected:
    OXMTLSwapchain *makeSwapchain(uint32_t width = 8, uint32_t height = 4, VsyncMode vsync = VsyncMode::ON) {
        SwapchainInfo info;
        info.width = width;
        info.height = height;
        info.vsyncMode = vsync;
        return keep<OXMTLSwapchain>(device->createSwapchain(info));
    }

    // Fills the swapchain's current image with one BGRA pixel value through the device's uploads.
    void fill(OXMTLSwapchain *swapchain, std::array<uint8_t, 4> bgra) {
        Texture *color = swapchain->getColorTexture();
        std::vector<uint8_t> pixels(size_t{color->getWidth()} * color->getHeight() * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) std::copy(bgra.begin(), bgra.end(), pixels.begin() + i);
        BufferTextureCopy region;
        region.texExtent = {color->getWidth(), color->getHeight(), 1};
        const uint8_t *data = pixels.data();
        device->copyBuffersToTexture(&data, color, &region, 1);
    }

    void presentAndWait() {
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
    }
};

TEST_F(MTLSwapchainTest, ImagesFollowTheInfoAndTheDrawable) {
    OXMTLSwapchain *swapchain = makeSwapchain(8, 4);
    ASSERT_NE(swapchain->mtlLayer(), nullptr);
    EXPECT_EQ(swapchain->mtlLayer()->pixelFormat(), mtl::PixelFormat::BGRA8Unorm);
    EXPECT_FALSE(swapchain->mtlLayer()->framebufferOnly());
    EXPECT_TRUE(swapchain->mtlLayer()->displaySyncEnabled());
    EXPECT_EQ(device->swapchains(), std::vector<OXMTLSwapchain *>{swapchain});

    OXMTLTexture *color = swapchain->colorTexture();
    OXMTLTexture *depth = swapchain->depthStencilTexture();
    EXPECT_EQ(color->getFormat(), Format::BGRA8);
    EXPECT_EQ(color->swapChain(), swapchain);
    EXPECT_EQ(color->mtlTexture(), nullptr) << "no drawable before acquire";
    ASSERT_NE(depth->mtlTexture(), nullptr);
    EXPECT_EQ(depth->mtlTexture()->width(), 8U);
    EXPECT_EQ(depth->mtlTexture()->height(), 4U);

    device->acquire(nullptr, 0);
    ca::MetalDrawable *drawable = swapchain->currentDrawable();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(color->mtlTexture(), drawable->texture());
    EXPECT_EQ(drawable->texture()->width(), 8U);
    device->acquire(nullptr, 0); // a second acquire in the frame keeps the drawable
    EXPECT_EQ(swapchain->currentDrawable(), drawable);

    presentAndWait();
    EXPECT_EQ(swapchain->currentDrawable(), nullptr);
    EXPECT_EQ(color->mtlTexture(), nullptr);

    SwapchainInfo off;
    off.vsyncMode = VsyncMode::OFF;
    off.width = off.height = 2;
    auto *noSync = keep<OXMTLSwapchain>(device->createSwapchain(off));
    EXPECT_FALSE(noSync->mtlLayer()->displaySyncEnabled());
    EXPECT_EQ(device->swapchains().size(), 2U);
    objects.pop_back();
    EXPECT_EQ(device->swapchains(), std::vector<OXMTLSwapchain *>{swapchain});
}

TEST_F(MTLSwapchainTest, PresentShowsWhatWasWrittenToTheDrawable) {
    OXMTLSwapchain *swapchain = makeSwapchain(4, 2);
    for (const std::array<uint8_t, 4> bgra : {std::array<uint8_t, 4>{255, 0, 0, 255}, {0, 0, 255, 255}}) {
        device->acquire(nullptr, 0);
        fill(swapchain, bgra);
        presentAndWait();
        const std::vector<uint8_t> shown = swapchain->mtlLayer()->presentedPixels();
        ASSERT_EQ(shown.size(), 4U * 2 * 4);
        for (size_t i = 0; i < shown.size(); i += 4) {
            ASSERT_EQ((std::array<uint8_t, 4>{shown[i], shown[i + 1], shown[i + 2], shown[i + 3]}), bgra) << i;
        }
    }
}

TEST_F(MTLSwapchainTest, ResizeChangesBothImages) {
    OXMTLSwapchain *swapchain = makeSwapchain(8, 4);
    swapchain->resize(16, 6, SurfaceTransform::IDENTITY);
    EXPECT_EQ(swapchain->depthStencilTexture()->mtlTexture()->width(), 16U);
    EXPECT_EQ(swapchain->depthStencilTexture()->mtlTexture()->height(), 6U);
    EXPECT_EQ(swapchain->getWidth(), 16U);
    device->acquire(nullptr, 0);
    ASSERT_NE(swapchain->colorTexture()->mtlTexture(), nullptr);
    EXPECT_EQ(swapchain->colorTexture()->mtlTexture()->width(), 16U);
    EXPECT_EQ(swapchain->colorTexture()->mtlTexture()->height(), 6U);
    presentAndWait();
}

// A layer that hands out no drawable (a minimised window, an empty size) must not stall the
// frame: acquire gives up, present skips the swapchain and the frame still completes.
TEST_F(MTLSwapchainTest, AcquireGivesUpWhenTheLayerHasNoDrawable) {
    OXMTLSwapchain *empty = makeSwapchain(8, 4);
    OXMTLSwapchain *lost = makeSwapchain(8, 4);
    OXMTLSwapchain *fine = makeSwapchain(8, 4);
    empty->mtlLayer()->setDrawableSize({0, 0, 1});
    lost->destroySurface();

    auto acquired = std::async(std::launch::async, [&] { device->acquire(nullptr, 0); });
    if (acquired.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "acquire never returned";
        std::_Exit(1); // the acquiring thread cannot be stopped
    }
    EXPECT_EQ(empty->currentDrawable(), nullptr);
    EXPECT_EQ(lost->currentDrawable(), nullptr);
    EXPECT_EQ(lost->mtlLayer(), nullptr);
    EXPECT_NE(fine->currentDrawable(), nullptr);
    const uint64_t frames = device->frameNumber();
    presentAndWait();
    EXPECT_EQ(device->completedFrameCount(), frames + 1);
}

// A window that lost its surface (its X server went away) still gets the frame's passes: they
// draw nothing, say nothing, and the frame completes.
TEST_F(MTLSwapchainTest, PassesIntoASwapchainWithoutADrawableDrawNothingQuietly) {
    OXMTLSwapchain *lost = makeSwapchain(8, 4);
    lost->destroySurface();
    RenderPassInfo passInfo;
    passInfo.colorAttachments.push_back({Format::BGRA8});
    auto *pass = keep<OXMTLRenderPass>(device->createRenderPass(passInfo));
    FramebufferInfo fbInfo;
    fbInfo.renderPass = pass;
    fbInfo.colorTextures = {lost->getColorTexture()};
    auto *framebuffer = keep<OXMTLFramebuffer>(device->createFramebuffer(fbInfo));

    const uint64_t frames = device->frameNumber();
    const std::string log = ox::test::captureStdout([&] {
        device->frameSync();
        device->acquire(nullptr, 0);
        CommandBuffer *cb = device->getCommandBuffer();
        const Color clear{0, 0, 0, 1};
        cb->begin();
        cb->beginRenderPass(pass, framebuffer, Rect{0, 0, 8, 4}, &clear, 1, 0, nullptr, 0);
        cb->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        cb->endRenderPass();
        cb->end();
        device->flushCommands(&cb, 1);
        device->getQueue()->submit(&cb, 1);
        presentAndWait();
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(device->completedFrameCount(), frames + 1);
}

TEST_F(MTLSwapchainTest, RenderPassesAndFramebuffersUseTheSwapchainImages) {
    OXMTLSwapchain *swapchain = makeSwapchain(8, 4);
    RenderPassInfo passInfo;
    passInfo.colorAttachments.push_back({Format::BGRA8});
    passInfo.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    auto *pass = keep<OXMTLRenderPass>(device->createRenderPass(passInfo));
    FramebufferInfo fbInfo;
    fbInfo.renderPass = pass;
    fbInfo.colorTextures = {swapchain->getColorTexture()};
    fbInfo.depthStencilTexture = swapchain->getDepthStencilTexture();
    auto *framebuffer = keep<OXMTLFramebuffer>(device->createFramebuffer(fbInfo));
    EXPECT_FALSE(framebuffer->isOffscreen());
    EXPECT_EQ(framebuffer->swapchain(), swapchain);

    device->acquire(nullptr, 0);
    // Either image of a swapchain stands for the image of its kind.
    pass->setColorAttachment(0, swapchain->depthStencilTexture(), 0);
    pass->setDepthStencilAttachment(swapchain->colorTexture(), 0);
    const mtl::RenderPassDescriptor *descriptor = pass->mtlRenderPassDescriptor();
    EXPECT_EQ(descriptor->colorAttachments[0].texture, swapchain->currentDrawable()->texture());
    EXPECT_EQ(descriptor->depthAttachment.texture, swapchain->depthStencilTexture()->mtlTexture());
    EXPECT_EQ(descriptor->stencilAttachment.texture, swapchain->depthStencilTexture()->mtlTexture());
    EXPECT_EQ(pass->renderTargetSizes()[0], (std::array<float, 2>{8.F, 4.F}));
    presentAndWait();
}

} // namespace
} // namespace ox::gfx::test
