#include "gfx/base/GFXCommandCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/base/DeviceTestFixture.h"
#include "gfx/support/CommandArguments.h"

namespace ox::gfx::test {
namespace {

class CommandStreamTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        RenderPassInfo rpInfo;
        rpInfo.colorAttachments.resize(2);
        renderPass = hold(device->createRenderPass(rpInfo));
        texture = hold(device->createTexture(
            TextureInfo{TextureType::TEX2D, TextureUsageBit::COLOR_ATTACHMENT, Format::RGBA8, 4, 4}));
        framebuffer = hold(device->createFramebuffer(FramebufferInfo{renderPass.get(), {texture.get()}, nullptr, nullptr}));
        buffer = hold(device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 256, 16}));
        cmdBuff = device->getCommandBuffer();
        capture = new CommandCapture();
        capture->setTarget(cmdBuff);
        capture->keepInto(&stream);
        device->log().clear();
    }
    void TearDown() override {
        stream.clear();
        capture = nullptr;
        buffer.reset();
        framebuffer.reset();
        texture.reset();
        renderPass.reset();
        DeviceTest::TearDown();
    }
    std::vector<std::string> commands() {
        std::vector<std::string> texts;
        for (const CallRecord &call : device->log().take()) {
            if (call.name.starts_with("CommandBuffer.")) texts.push_back(call.text());
        }
        return texts;
    }

    Held<RenderPass> renderPass;
    Held<Texture> texture;
    Held<Framebuffer> framebuffer;
    Held<Buffer> buffer;
    CommandBuffer *cmdBuff{nullptr};
    IntrusivePtr<CommandCapture> capture;
    CommandStream stream;
};

// What goes through the capture reaches its target at once and is kept: issued again, every kind
// of argument arrives as it was given (lists given empty stay lists, null stays null), whatever the
// caller did with its own values since.
TEST_F(CommandStreamTest, EveryCommandIssuedAgainArrivesAsItWasGiven) {
    CommandArguments args(*device, buffer.get());
    auto &[colors, marker, offsets, blit, copy, dispatch, general, bufferBarrier, bufferBarriers, barrierBuffers,
           payload] = args;
    int customRuns = 0;

    CommandBuffer &cb = *capture;
    cb.begin(nullptr, 0, nullptr);
    cb.beginRenderPass(renderPass.get(), framebuffer.get(), Rect{1, 2, 30, 40}, colors, 0.5F, 3, nullptr, 0);
    cb.insertMarker(marker);
    cb.beginMarker(marker);
    cb.endMarker();
    cb.bindDescriptorSet(2, nullptr, 2, offsets);
    cb.bindDescriptorSet(1, nullptr, 0, offsets); // a list given empty
    cb.bindInputAssembler(nullptr);
    cb.setViewport(Viewport{3, 0, 100, 50, 0, 0.5F});
    cb.setScissor(Rect{1, 2, 3, 4});
    cb.setLineWidth(2.5F);
    cb.setDepthBias(1, 2, 3);
    cb.setBlendConstants(Color{0.1F, 0, 0, 0.9F});
    cb.setDepthBound(0.25F, 0.75F);
    cb.setStencilWriteMask(static_cast<StencilFace>(2), 0xF0);
    cb.setStencilCompareMask(static_cast<StencilFace>(1), 4, 0x0F);
    cb.nextSubpass();
    cb.draw(DrawInfo{36, 2, 0, 0, 0, 4, 0});
    cb.endRenderPass();
    cb.updateBuffer(buffer.get(), payload.data(), 100);
    cb.blitTexture(texture.get(), nullptr, &blit, 1, Filter::LINEAR);
    cb.copyTexture(texture.get(), texture.get(), &copy, 1);
    cb.resolveTexture(nullptr, texture.get(), &copy, 1);
    cb.dispatch(dispatch);
    cb.pipelineBarrier(general, bufferBarriers, barrierBuffers, 1, nullptr, nullptr, 0);
    cb.customCommand([&customRuns](void *) { ++customRuns; });
    cb.end();
    const std::vector<std::string> given = commands();
    ASSERT_EQ(given.size(), stream.size());
    EXPECT_EQ(customRuns, 1);

    args.overwrite();

    for (int round = 0; round < 2; ++round) {
        stream.replay(*cmdBuff);
        EXPECT_EQ(commands(), given) << "round " << round;
    }
    EXPECT_EQ(customRuns, 3);
    EXPECT_EQ(static_cast<RecordingCommandBuffer *>(cmdBuff)->updatedBytes(buffer.get()).back(), 9);

    // A part of the stream alone: the commands of [first, last).
    stream.replay(*cmdBuff, 2, 5);
    EXPECT_EQ(commands(), std::vector<std::string>(given.begin() + 2, given.begin() + 5));
}

size_t destroys(RecordingDevice &device, const void *object) {
    size_t n = 0;
    for (const std::string &name : device.log().namesFor(object)) n += name.ends_with(".doDestroy");
    return n;
}

// A kept stream holds what it names: a destroy meanwhile waits for the stream to let go, and the
// stream tells its owner it names something meant to be gone.
TEST_F(CommandStreamTest, ADestroyOfWhatAStreamNamesWaitsAndTheStreamIsNoLongerIntact) {
    Color colors[2] = {};
    capture->beginRenderPass(renderPass.get(), framebuffer.get(), Rect{0, 0, 4, 4}, colors, 1, 0, nullptr, 0);
    capture->endRenderPass();
    EXPECT_TRUE(stream.intact());

    framebuffer->destroy();
    EXPECT_EQ(destroys(*device, framebuffer.get()), 0U);
    EXPECT_FALSE(stream.intact());
    stream.clear();
    EXPECT_EQ(destroys(*device, framebuffer.get()), 1U);
    EXPECT_TRUE(stream.intact());
    EXPECT_TRUE(stream.empty());
}

// Texel blocks are the frame's own: a stream that took an upload of them issues nothing again.
TEST_F(CommandStreamTest, AStreamWithATexelUploadIsNotIssuedAgain) {
    capture->setViewport(Viewport{0, 0, 4, 4, 0, 1});
    EXPECT_TRUE(stream.replayable());
    std::vector<uint8_t> texels(4 * 4 * 4, 1);
    const uint8_t *layers[] = {texels.data()};
    BufferTextureCopy region;
    region.texExtent = {4, 4, 1};
    capture->copyBuffersToTexture(layers, texture.get(), &region, 1);
    EXPECT_FALSE(stream.replayable());
    device->log().clear();
    stream.replay(*cmdBuff);
    EXPECT_TRUE(commands().empty());
    stream.clear();
    EXPECT_TRUE(stream.replayable());
}

} // namespace
} // namespace ox::gfx::test
