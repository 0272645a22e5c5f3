#include "MainWindowFixture.h"

#include <array>

#include "base/EngineEvents.h"
#include "base/Ptr.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXSwapchain.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

// A frame that clears the main window's images in a render pass shows the clear colour.
TEST_F(MainWindowTest, ClearedFramesReachTheMainWindow) {
    gfx::Device *device = gfx::Device::getInstance();
    gfx::Swapchain *swapchain = engine->getMainSwapchain();
    ASSERT_NE(swapchain, nullptr);
    ASSERT_NE(device->getCommandBuffer(), nullptr);

    gfx::RenderPassInfo passInfo;
    gfx::ColorAttachment color;
    color.format = swapchain->getColorTexture()->getFormat();
    passInfo.colorAttachments.push_back(color);
    passInfo.depthStencilAttachment.format = swapchain->getDepthStencilTexture()->getFormat();
    passInfo.depthStencilAttachment.depthStoreOp = gfx::StoreOp::DISCARD;
    passInfo.depthStencilAttachment.stencilStoreOp = gfx::StoreOp::DISCARD;
    IntrusivePtr<gfx::RenderPass> pass(device->createRenderPass(passInfo));
    gfx::FramebufferInfo fbInfo;
    fbInfo.renderPass = pass.get();
    fbInfo.colorTextures = {swapchain->getColorTexture()};
    fbInfo.depthStencilTexture = swapchain->getDepthStencilTexture();
    IntrusivePtr<gfx::Framebuffer> framebuffer(device->createFramebuffer(fbInfo));

    const gfx::Color clear{32.F / 255.F, 160.F / 255.F, 224.F / 255.F, 1.F};
    const gfx::Rect area{0, 0, swapchain->getWidth(), swapchain->getHeight()};
    event::Listener<events::Tick> draw([&](float) {
        gfx::CommandBuffer *cb = device->getCommandBuffer();
        cb->begin(nullptr, 0, nullptr);
        cb->beginRenderPass(pass.get(), framebuffer.get(), area, &clear, 1.F, 0, nullptr, 0);
        cb->endRenderPass();
        cb->end();
        device->flushCommands(&cb, 1);
        device->getQueue()->submit(&cb, 1);
    });

    const auto xid = static_cast<unsigned long>(window->getWindowHandle());
    std::array<uint8_t, 3> shown{};
    for (int frame = 0; frame < 100 && shown != std::array<uint8_t, 3>{32, 160, 224}; ++frame) {
        platform->pollEvent();
        engine->tick();
        if (frame >= 3) shown = windowCentrePixel(xid);
    }
    EXPECT_EQ(shown, (std::array<uint8_t, 3>{32, 160, 224}));
    framebuffer.reset();
    pass.reset();
}

} // namespace
} // namespace ox::test
