#include <gtest/gtest.h>

#include <array>

#include "gfx/base/DeviceTestFixture.h"
#include "support/CaptureStdout.h"

namespace ox::gfx::test {
namespace {

using Buffers = DeviceTest;

TEST_F(Buffers, StrideAndCountFromTheInfo) {
    struct Case {
        uint32_t size, stride, expectedStride, expectedCount;
    };
    for (const Case &c : {Case{10, 4, 4, 2}, Case{10, 0, 1, 10}, Case{0, 8, 8, 0}, Case{7, 16, 16, 0}}) {
        auto buffer = hold(device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, c.size, c.stride}));
        EXPECT_EQ(buffer->getStride(), c.expectedStride) << c.size << "/" << c.stride;
        EXPECT_EQ(buffer->getCount(), c.expectedCount) << c.size << "/" << c.stride;
        EXPECT_EQ(buffer->getStagingAddress(), nullptr);
    }
}

TEST_F(Buffers, HostStagingCopyIsWrittenThenFlushed) {
    auto buffer = hold(device->createBuffer(
        BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 8, 1, BufferFlagBit::HOST_STAGING}));
    const uint8_t *staging = buffer->getStagingAddress();
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(staging, staging + 8), std::vector<uint8_t>(8, 0));

    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(buffer->write(bytes, 5, 3));
    buffer->update();
    EXPECT_EQ(static_cast<RecordingBuffer *>(buffer.get())->lastUpdate(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
}

TEST_F(Buffers, HostCopyFollowsResizeAndReinitialisation) {
    auto buffer = hold(device->createBuffer(
        BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 4, 1, BufferFlagBit::HOST_STAGING}));
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(buffer->write(bytes, 0, 4));
    buffer->resize(16);
    EXPECT_TRUE(buffer->write(bytes + 12, 12, 4)); // inside the new size, so inside the host copy too
    const uint8_t *copy = buffer->getStagingAddress();
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 16), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 13, 14, 15, 16}));

    buffer->initialize(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 32, 1, BufferFlagBit::HOST_STAGING});
    EXPECT_TRUE(buffer->write(bytes, 16, 16));
    copy = buffer->getStagingAddress();
    EXPECT_EQ(copy[0], 0); // a fresh copy for the new size
    EXPECT_EQ(copy[31], 16);
}

TEST_F(Buffers, WritesOutsideTheBufferAreRefused) {
    auto buffer = hold(device->createBuffer(
        BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 8, 1, BufferFlagBit::HOST_STAGING}));
    const std::array<uint8_t, 32> bytes{};
    struct Case {
        uint32_t offset, size;
    };
    for (const Case &c : {Case{6, 3}, Case{9, 0}, Case{0, 9}, Case{0xFFFFFFF8U, 16}}) { // the last wraps in 32 bits
        const std::string out = ox::test::captureStdout([&] { EXPECT_FALSE(buffer->write(bytes.data(), c.offset, c.size)); });
        EXPECT_NE(out.find("Buffer write out of range"), std::string::npos) << c.offset << "+" << c.size;
    }
    EXPECT_TRUE(buffer->write(bytes.data(), 8, 0));
    EXPECT_TRUE(buffer->write(bytes.data(), 0, 8));

    // Without staging memory there is nothing to write into.
    auto plain = hold(device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 8}));
    EXPECT_FALSE(plain->write(bytes.data(), 0, 4));
}

TEST_F(Buffers, ResizeCallsTheBackendOnlyOnChange) {
    auto buffer = hold(device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 64, 16}));
    device->log().clear();
    buffer->resize(64);
    EXPECT_TRUE(device->log().names().empty());
    buffer->resize(128);
    ASSERT_EQ(device->log().records().size(), 1U);
    EXPECT_EQ(device->log().records()[0].args, (Args{128, 8}));
    EXPECT_EQ(buffer->getSize(), 128U);
    EXPECT_EQ(buffer->getCount(), 8U);

    // A buffer that was never initialised has no stride to divide by.
    auto fresh = hold(device->createBuffer());
    fresh->resize(10);
    EXPECT_EQ(fresh->getCount(), 10U);
}

TEST_F(Buffers, ViewsTakeTheirBufferUsageAndTheirOwnRange) {
    auto buffer = hold(device->createBuffer(
        BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 256, 1, BufferFlagBit::HOST_STAGING}));
    auto view = hold(device->createBuffer(BufferViewInfo{buffer.get(), 64, 32}));
    EXPECT_TRUE(view->isBufferView());
    EXPECT_EQ(view->getUsage(), BufferUsageBit::UNIFORM);
    EXPECT_EQ(view->getMemUsage(), MemoryUsageBit::HOST);
    EXPECT_EQ(view->getFlags(), BufferFlagBit::HOST_STAGING);
    EXPECT_EQ(view->getOffset(), 64U);
    EXPECT_EQ(view->getSize(), 32U);
    EXPECT_EQ(view->getStride(), 32U);
    EXPECT_EQ(view->getCount(), 1U);

    auto orphan = hold(device->createBuffer());
    const std::string out = ox::test::captureStdout([&] { orphan->initialize(BufferViewInfo{}); });
    EXPECT_NE(out.find("Buffer view needs a buffer"), std::string::npos);
    EXPECT_FALSE(orphan->isBufferView());
    EXPECT_TRUE(device->log().namesFor(orphan.get()).empty());

    view->destroy();
    EXPECT_EQ(view->getSize(), 0U);
    EXPECT_EQ(view->getOffset(), 0U);
    EXPECT_EQ(view->getStride(), 0U);
}

using Textures = DeviceTest;

TextureInfo texture2D(uint32_t width, uint32_t height, uint32_t levels, Format format = Format::RGBA8) {
    TextureInfo info;
    info.usage = TextureUsageBit::SAMPLED;
    info.format = format;
    info.width = width;
    info.height = height;
    info.levelCount = levels;
    return info;
}

TEST_F(Textures, InitialiseDerivesSizeHashAndWholeView) {
    TextureInfo info = texture2D(16, 8, 5);
    info.layerCount = 3;
    auto texture = hold(device->createTexture(info));
    EXPECT_EQ(texture->getSize(), 16U * 8U * 4U);
    EXPECT_EQ(texture->getHash(), Texture::computeHash(info));
    const TextureViewInfo &view = texture->getViewInfo();
    EXPECT_EQ(view.texture, texture.get());
    EXPECT_EQ(view.format, Format::RGBA8);
    EXPECT_EQ(view.levelCount, 5U);
    EXPECT_EQ(view.layerCount, 3U);
    EXPECT_EQ(view.planeCount, 1U);
    EXPECT_EQ(texture->getRaw(), texture.get());
    EXPECT_EQ(texture->getGLTextureHandle(), 0U);

    texture->destroy();
    EXPECT_EQ(texture->getInfo(), TextureInfo{});
    EXPECT_EQ(texture->getViewInfo(), TextureViewInfo{});
    EXPECT_EQ(texture->getSize(), 0U);
    EXPECT_EQ(texture->getHash(), 0U);
}

TEST_F(Textures, ResizeKeepsAFullMipChainFull) {
    struct Case {
        uint32_t levels, expected;
    };
    for (const Case &c : {Case{9, 7}, Case{4, 4}, Case{1, 1}, Case{8, 7}}) {
        auto texture = hold(device->createTexture(texture2D(256, 256, c.levels)));
        texture->resize(64, 64);
        EXPECT_EQ(texture->getInfo().levelCount, c.expected) << c.levels;
        EXPECT_EQ(texture->getSize(), 64U * 64U * 4U);
        EXPECT_EQ(texture->getHash(), Texture::computeHash(texture->getInfo()));
    }
}

TEST_F(Textures, ResizeToTheSameSizeCallsNoHook) {
    auto texture = hold(device->createTexture(texture2D(32, 32, 1)));
    device->log().clear();
    texture->resize(32, 32);
    EXPECT_TRUE(device->log().names().empty());
    texture->resize(32, 16);
    EXPECT_EQ(device->log().records().at(0).args, (Args{32, 16, 32 * 16 * 4}));
}

TEST_F(Textures, ViewsCarryTheirTexturesInfoAndTheirOwnHash) {
    auto texture = hold(device->createTexture(texture2D(16, 16, 5)));
    TextureViewInfo viewInfo;
    viewInfo.texture = texture.get();
    viewInfo.format = Format::SRGB8_A8;
    viewInfo.baseLevel = 2;
    auto view = hold(device->createTexture(viewInfo));
    EXPECT_TRUE(view->isTextureView());
    EXPECT_EQ(view->getInfo(), texture->getInfo());
    EXPECT_EQ(view->getViewInfo(), viewInfo);
    EXPECT_EQ(view->getFormat(), Format::SRGB8_A8);
    EXPECT_EQ(view->getHash(), Texture::computeHash(viewInfo));
    EXPECT_EQ(view->getSize(), texture->getSize());
    EXPECT_EQ(Texture::computeHash(view.get()), view->getHash());
}

TEST_F(Textures, SwapchainImages) {
    SwapchainInfo info{7, nullptr, VsyncMode::ON, 1280, 720};
    Swapchain *swapchain = device->createSwapchain(info);
    EXPECT_EQ(swapchain->getWindowId(), 7U);
    EXPECT_EQ(swapchain->getVSyncMode(), VsyncMode::ON);
    EXPECT_EQ(swapchain->getWidth(), 1280U);
    EXPECT_EQ(swapchain->getHeight(), 720U);

    Texture *color = swapchain->getColorTexture();
    Texture *depth = swapchain->getDepthStencilTexture();
    EXPECT_EQ(toNumber(color->getInfo().usage), 0x14U);
    EXPECT_EQ(toNumber(depth->getInfo().usage), 0x24U);
    EXPECT_EQ(color->getViewInfo().planeCount, 1U);
    EXPECT_EQ(depth->getViewInfo().planeCount, 2U);
    EXPECT_EQ(depth->getSize(), 1280U * 720U * 5U);
    EXPECT_EQ(color->getSwapchain(), swapchain);
    EXPECT_EQ(color->getRefCount(), 1U);

    // A recreated surface hashes anew even at the same size.
    const uint32_t before = color->getHash();
    swapchain->resize(1280, 720, SurfaceTransform::IDENTITY);
    EXPECT_EQ(swapchain->getGeneration(), 1U);
    EXPECT_NE(color->getHash(), before);
    EXPECT_EQ(color->getHash(), Texture::computeHash(color));

    swapchain->destroy();
    EXPECT_EQ(swapchain->getWindowId(), 0U);
    EXPECT_EQ(swapchain->getColorTexture(), nullptr);
    EXPECT_EQ(swapchain->getWidth(), 0U); // no colour image, no size
    delete swapchain;
}

using QueuesAndCommands = DeviceTest;

TEST_F(QueuesAndCommands, QueryResultsAreRecordedOnFirstRead) {
    QueryPool *pool = device->createQueryPool(QueryPoolInfo{QueryType::OCCLUSION, 16, false});
    EXPECT_EQ(pool->getMaxQueryObjects(), 16U);
    EXPECT_FALSE(pool->getForceWait());
    EXPECT_FALSE(pool->hasResult(3));
    EXPECT_EQ(pool->getResult(3), 0U);
    EXPECT_TRUE(pool->hasResult(3));

    device->setQueryResult(4, 99);
    device->getQueryPoolResults(pool);
    EXPECT_EQ(pool->getResult(4), 99U);

    pool->destroy();
    EXPECT_EQ(pool->getMaxQueryObjects(), 0U);
    delete pool;
}

TEST_F(QueuesAndCommands, CommandBufferConveniencesForwardToTheBackend) {
    CommandBuffer *cmd = device->getCommandBuffer();
    BufferInfo indexInfo{BufferUsageBit::INDEX, MemoryUsageBit::DEVICE, 72, 2};
    auto indices = hold(device->createBuffer(indexInfo));
    InputAssemblerInfo iaInfo;
    iaInfo.indexBuffer = indices.get();
    auto ia = hold(device->createInputAssembler(iaInfo));

    device->log().clear();
    cmd->begin();
    cmd->draw(ia.get());
    cmd->bindDescriptorSet(1, nullptr, std::vector<uint32_t>{256, 512});
    cmd->execute(CommandBufferList{cmd, cmd});
    cmd->end();
    const std::vector<CallRecord> calls = device->log().records();
    ASSERT_EQ(calls.size(), 5U);
    EXPECT_EQ(calls[0].name, "CommandBuffer.begin");
    EXPECT_EQ(calls[1].args, (Args{0, 0, 36, 0, 0, 0, 0}));
    EXPECT_EQ(calls[2].args, (Args{1, nullptr, 2, list({256, 512})}));
    EXPECT_EQ(calls[3].args, (Args{list({cmd, cmd}), 2}));
    EXPECT_EQ(cmd->getNumDrawCalls(), 0U);
}

} // namespace
} // namespace ox::gfx::test
