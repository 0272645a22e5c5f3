// The device agent in front of the no-op device, as the engine runs it when no hardware backend
// exists: a whole frame's worth of objects and commands, then teardown.
#include <gtest/gtest.h>

#include "base/Ptr.h"

#include <vector>

#include "base/Log.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/agent/TextureAgent.h"
#include "gfx/empty/EmptyDevice.h"
#include "gfx/support/HeldObjects.h"

namespace ox::gfx {
namespace {

TEST(EmptyDeviceAgent, AFrameRunsThroughTheRenderThreadAndTearsDown) {
    const int32_t level = Log::slogLevel;
    Log::slogLevel = static_cast<int32_t>(LogLevel::WARN);
    auto *device = new DeviceAgent(new EmptyDevice());
    ASSERT_TRUE(device->initialize(DeviceInfo{}));
    EXPECT_EQ(Device::getInstance(), device);
    EXPECT_EQ(device->getFormatFeatures(Format::RGBA8), static_cast<FormatFeatureBit>(0xFFFFFFFFU));

    Swapchain *swapchain = device->createSwapchain(SwapchainInfo{1, nullptr, VsyncMode::ON, 1280, 720});
    Texture *color = swapchain->getColorTexture();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getFormat(), Format::RGBA8);
    EXPECT_EQ(swapchain->getDepthStencilTexture()->getFormat(), Format::DEPTH_STENCIL);
    EXPECT_EQ(color->getHeight(), 720U);
    EXPECT_FALSE(static_cast<TextureAgent *>(color)->ownsActor());

    RenderPassInfo rpInfo;
    rpInfo.colorAttachments.resize(1);
    IntrusivePtr<RenderPass> renderPass = device->createRenderPass(rpInfo);
    IntrusivePtr<Framebuffer> framebuffer =
        device->createFramebuffer(FramebufferInfo{renderPass, {color}, swapchain->getDepthStencilTexture(), nullptr});
    IntrusivePtr<Buffer> vertices = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::HOST, 40000, 16});
    IntrusivePtr<Texture> texture =
        device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::SAMPLED, Format::RGBA8, 4, 4});
    std::vector<uint8_t> pixels(64, 0x7F);
    const uint8_t *sources[] = {pixels.data()};
    BufferTextureCopy region;
    region.texExtent = {4, 4, 1};
    device->copyBuffersToTexture(sources, texture, &region, 1);

    CommandBuffer *cmdBuff = device->getCommandBuffer();
    for (int frame = 0; frame < 2; ++frame) {
        device->frameSync();
        device->acquire(&swapchain, 1);
        std::vector<uint8_t> bytes(40000, static_cast<uint8_t>(frame));
        vertices->write(bytes.data(), 0, 40000);
        vertices->update();
        const Color clear{0, 0, 0, 1};
        cmdBuff->begin();
        cmdBuff->beginRenderPass(renderPass, framebuffer, Rect{0, 0, 1280, 720}, &clear, 1, 0, nullptr, 0);
        cmdBuff->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        cmdBuff->endRenderPass();
        cmdBuff->end();
        device->flushCommands(&cmdBuff, 1);
        device->getQueue()->submit(&cmdBuff, 1);
        device->present();
    }
    EXPECT_EQ(device->getNumDrawCalls(), 0U); // the no-op device counts nothing

    std::vector<uint8_t> readBack(64, 0x11);
    uint8_t *destinations[] = {readBack.data()};
    device->copyTextureToBuffers(texture, destinations, &region, 1);
    EXPECT_EQ(readBack, std::vector<uint8_t>(64, 0x11)); // left as it was

    swapchain->resize(640, 360, SurfaceTransform::IDENTITY);
    EXPECT_EQ(swapchain->getColorTexture()->getWidth(), 640U);

    framebuffer = nullptr;
    renderPass = nullptr;
    vertices = nullptr;
    texture = nullptr;
    swapchain->destroy();
    delete swapchain;
    device->destroy();
    EXPECT_EQ(device->getMessageQueue(), nullptr);
    device->release();
    EXPECT_EQ(Device::getInstance(), nullptr);
    Log::slogLevel = level;
}

} // namespace
} // namespace ox::gfx
