#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/agent/AgentFixture.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/agent/DescriptorSetAgent.h"
#include "gfx/agent/SwapchainAgent.h"
#include "gfx/agent/TextureAgent.h"
#include "gfx/support/HeldObjects.h"

namespace ox::gfx::test {
namespace {

using ResourceAgentTest = AgentFixture;

TEST_F(ResourceAgentTest, InitialisationsReachTheActorsWithActorsInPlaceOfAgents) {
    Texture *color =
        device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::SAMPLED, Format::RGBA8, 16, 8});
    Texture *view = device->createTexture(TextureViewInfo{color, TextureType::TEX2D, Format::RGBA8});
    Buffer *vertices = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 96, 12});
    Buffer *bufferView = device->createBuffer(BufferViewInfo{vertices, 12, 24});

    RenderPassInfo rpInfo;
    rpInfo.colorAttachments.resize(1);
    RenderPass *renderPass = device->createRenderPass(rpInfo);
    Framebuffer *framebuffer = device->createFramebuffer(FramebufferInfo{renderPass, {color}, view, nullptr});

    InputAssemblerInfo iaInfo;
    iaInfo.attributes.push_back({"a_position", Format::RGB32F});
    iaInfo.vertexBuffers.push_back(vertices);
    iaInfo.indexBuffer = bufferView;
    InputAssembler *ia = device->createInputAssembler(iaInfo);

    DescriptorSetLayoutInfo dslInfo;
    dslInfo.bindings.push_back({0, DescriptorType::UNIFORM_BUFFER, 3, {}, {}, {}, {}, {}, {}});
    DescriptorSetLayout *layout = device->createDescriptorSetLayout(dslInfo);
    PipelineLayout *pipelineLayout = device->createPipelineLayout(PipelineLayoutInfo{{layout}});

    ShaderInfo shaderInfo;
    shaderInfo.name = "unlit";
    shaderInfo.stages.push_back({ShaderStageFlagBit::VERTEX, "void main() {}"});
    shaderInfo.attributes.push_back({"a_uv", Format::RG32F});
    Shader *shader = device->createShader(shaderInfo);

    PipelineStateInfo psoInfo;
    psoInfo.shader = shader;
    psoInfo.pipelineLayout = pipelineLayout;
    psoInfo.renderPass = renderPass;
    psoInfo.inputState.attributes.push_back({"a_color", Format::RGBA8});
    PipelineState *pso = device->createPipelineState(psoInfo);
    DescriptorSet *set = device->createDescriptorSet(DescriptorSetInfo{layout});

    // The caller's records may go away at once.
    shaderInfo = {};
    psoInfo = {};
    iaInfo = {};
    sync();

    const auto calls = log().take();
    const std::vector<std::string> expected{
        callText("Texture.doInit", {16, 8}),
        callText("Texture.doInitView", {actorOf(color)}),
        callText("Buffer.doInit", {96}),
        callText("Buffer.doInitView", {actorOf(vertices), 12, 24}),
        callText("RenderPass.doInit", {1}),
        callText("Framebuffer.doInit", {actorOf(renderPass), list({actorOf(color)}), actorOf(view), nullptr}),
        callText("InputAssembler.doInit",
                 {list({"a_position"}), list({actorOf(vertices)}), actorOf(bufferView), nullptr}),
        callText("DescriptorSetLayout.doInit", {list({3})}),
        callText("PipelineLayout.doInit", {list({actorOf(layout)})}),
        callText("Shader.doInit", {"unlit", list({"void main() {}"}), list({"a_uv"})}),
        callText("PipelineState.doInit",
                 {actorOf(shader), actorOf(pipelineLayout), actorOf(renderPass), list({"a_color"})}),
        callText("DescriptorSet.doInit", {actorOf(layout)}),
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].text(), expected[i]);
        EXPECT_NE(calls[i].thread, mainThread) << calls[i].text();
    }
    EXPECT_EQ(shader->getTypedID(), actorOf(shader)->getTypedID());

    color->addRef(); // ended last, below
    releaseAll({set, pso, shader, pipelineLayout, layout, ia, framebuffer, renderPass, bufferView, vertices, view});
    color->destroy();
    color->release();
    sync();
    const auto teardown = log().takeTexts();
    ASSERT_GE(teardown.size(), 5U);
    EXPECT_EQ(teardown[teardown.size() - 2], callText("Texture.doDestroy"));
    EXPECT_EQ(teardown.back(), callText("Texture.delete"));
}

TEST_F(ResourceAgentTest, StagingMemoryFollowsUsageFlagsAndSize) {
    struct Case {
        MemoryUsageBit memUsage;
        BufferFlagBit flags;
        uint32_t size;
        bool staged;
    };
    const Case cases[] = {
        {MemoryUsageBit::HOST, BufferFlagBit::NONE, 32768, false},
        {MemoryUsageBit::HOST, BufferFlagBit::NONE, 32769, true},
        {MemoryUsageBit::DEVICE, BufferFlagBit::NONE, 1 << 20, false},
        {MemoryUsageBit::DEVICE, BufferFlagBit::HOST_STAGING, 16, true},
    };
    for (const auto &c : cases) {
        Buffer *buffer = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, c.memUsage, c.size, 1, c.flags});
        uint8_t *first = buffer->getStagingAddress();
        EXPECT_EQ(first != nullptr, c.staged) << c.size;
        if (first) {
            EXPECT_EQ(std::count(first, first + 2 * c.size, 0), 2 * c.size) << "zero-filled";
            device->present();
            EXPECT_EQ(buffer->getStagingAddress(), first + c.size);
            device->present();
            EXPECT_EQ(buffer->getStagingAddress(), first);
        }
        delete buffer;
    }
}

TEST_F(ResourceAgentTest, BufferUpdatesArriveWithTheirBytes) {
    Buffer *plain = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 40000, 1});
    Buffer *staged = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 40000, 1});
    for (uint32_t size : {16U, 32768U, 32769U}) {
        std::vector<uint8_t> data(size, static_cast<uint8_t>(size));
        plain->update(data.data(), size);
        std::fill(data.begin(), data.end(), 0); // the call already copied it
        sync();
        auto *actorBuffer = static_cast<RecordingBuffer *>(actorOf(plain));
        EXPECT_EQ(actorBuffer->lastUpdate(), std::vector<uint8_t>(size, static_cast<uint8_t>(size))) << size;
    }

    // The staged path: write into the current half, then hand it over whole.
    const std::vector<uint8_t> frame(40000, 0x5A);
    ASSERT_TRUE(staged->write(frame.data(), 0, 40000));
    staged->update();
    sync();
    EXPECT_EQ(static_cast<RecordingBuffer *>(actorOf(staged))->lastUpdate(), frame);
    log().clear();

    // Resizing: same size does nothing; a new size frees the old staging on the render thread.
    staged->resize(40000);
    staged->resize(50000);
    sync();
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{callText("Buffer.doResize", {50000, 50000})}));
    EXPECT_NE(staged->getStagingAddress(), nullptr);
    EXPECT_EQ(staged->getSize(), 50000U);

    delete plain;
    delete staged;
}

// After teardown the device has no queue; a buffer that outlives it updates through the heap.
TEST_F(ResourceAgentTest, BufferUpdateAfterDeviceTeardownRunsAtOnce) {
    Buffer *buffer = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64, 16});
    sync();
    device->destroy();
    log().clear();
    const uint8_t bytes[64] = {1};
    buffer->update(bytes, sizeof(bytes));
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{callText("Buffer.update", {64})}));
    delete buffer;
}

TEST_F(ResourceAgentTest, QueueSubmitTranslatesAndSkipsEmptyLists) {
    CommandBuffer *cmdBuff = device->getCommandBuffer();
    Queue *queue = device->getQueue();
    queue->submit(nullptr, 0);
    queue->submit(&cmdBuff, 1);
    sync();
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{callText("Queue.submit", {actorOf(cmdBuff), 1})}));
}

TEST_F(ResourceAgentTest, DescriptorSetSendsUpdatesOnlyWhenDirtyButEveryBind) {
    DescriptorSetLayoutInfo dslInfo;
    dslInfo.bindings.push_back({0, DescriptorType::UNIFORM_BUFFER, 1, {}, {}, {}, {}, {}, {}});
    dslInfo.bindings.push_back({1, DescriptorType::SAMPLER_TEXTURE, 1, {}, {}, {}, {}, {}, {}});
    DescriptorSetLayout *layout = device->createDescriptorSetLayout(dslInfo);
    DescriptorSet *set = device->createDescriptorSet(DescriptorSetInfo{layout});
    Buffer *buffer = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64, 1});
    Texture *texture =
        device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::SAMPLED, Format::RGBA8, 2, 2});
    Sampler *sampler = device->getSampler(SamplerInfo{});
    sync();
    log().clear();

    set->bindBuffer(0, buffer, 0, AccessFlagBit::NONE);
    set->update();
    set->update();                                      // nothing rebound
    set->bindBuffer(0, buffer, 0, AccessFlagBit::NONE); // same object: still forwarded
    set->update();
    set->bindTexture(1, texture, 0, AccessFlagBit::NONE);
    set->bindSampler(1, sampler, 0);
    set->forceUpdate();
    sync();
    Buffer *buf = actorOf(buffer);
    EXPECT_EQ(log().takeTexts(), (std::vector<std::string>{
                                     callText("DescriptorSet.bindBuffer", {0, buf, 0, 0}),
                                     callText("DescriptorSet.update"),
                                     callText("DescriptorSet.bindBuffer", {0, buf, 0, 0}),
                                     callText("DescriptorSet.bindTexture", {1, actorOf(texture), 0, 0}),
                                     callText("DescriptorSet.bindSampler", {1, sampler, 0}),
                                     callText("DescriptorSet.forceUpdate"),
                                 }));
    EXPECT_EQ(set->getBuffer(0), buffer);
    releaseAll({set, layout, buffer, texture});
}

TEST_F(ResourceAgentTest, SwapchainCallsWaitAndMirrorTheActorImages) {
    Swapchain *swapchain = device->createSwapchain(SwapchainInfo{1, nullptr, VsyncMode::ON, 1280, 720});
    Swapchain *actorSwapchain = actorOf(swapchain);
    // Returned only after the render thread made the images: the agent already mirrors them.
    ASSERT_NE(swapchain->getColorTexture(), nullptr);
    EXPECT_EQ(swapchain->getWidth(), 1280U);
    EXPECT_EQ(swapchain->getDepthStencilTexture()->getFormat(), Format::DEPTH_STENCIL);
    EXPECT_EQ(actorOf(swapchain->getColorTexture()), actorSwapchain->getColorTexture());
    EXPECT_FALSE(static_cast<TextureAgent *>(swapchain->getColorTexture())->ownsActor());

    swapchain->resize(640, 360, SurfaceTransform::IDENTITY);
    EXPECT_EQ(swapchain->getWidth(), 640U);
    EXPECT_EQ(swapchain->getDepthStencilTexture()->getHeight(), 360U);
    EXPECT_EQ(swapchain->getGeneration(), actorSwapchain->getGeneration());

    swapchain->destroySurface();
    EXPECT_EQ(actorSwapchain->getWindowHandle(), nullptr);
    int window = 0;
    swapchain->createSurface(&window);
    EXPECT_EQ(actorSwapchain->getWindowHandle(), &window);

    // The actor's images die with the actor's destroy, once; the agent's images never delete them.
    const Texture *actorImages[] = {actorSwapchain->getColorTexture(), actorSwapchain->getDepthStencilTexture()};
    auto deletions = [&](const Texture *image) {
        const auto records = log().records();
        return std::count_if(records.begin(), records.end(),
                             [&](const CallRecord &r) { return r.name == "Texture.delete" && r.object == image; });
    };
    log().clear();
    swapchain->destroy();
    sync();
    EXPECT_EQ(swapchain->getColorTexture(), nullptr);
    for (const Texture *image : actorImages) EXPECT_EQ(deletions(image), 1);
    delete swapchain;
    sync();
    for (const Texture *image : actorImages) EXPECT_EQ(deletions(image), 1);
}

} // namespace
} // namespace ox::gfx::test
