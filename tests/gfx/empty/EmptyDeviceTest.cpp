#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "gfx/empty/EmptyDevice.h"
#include "gfx/empty/EmptyObjects.h"
#include "support/CaptureStdout.h"

namespace ox::gfx {
namespace {

class EmptyDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = new EmptyDevice();
        initLog = ox::test::captureStdout([this] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    }
    void TearDown() override {
        device->destroy();
        delete device;
    }

    EmptyDevice *device{nullptr};
    std::string initLog;
};

TEST_F(EmptyDeviceTest, InitialisationReportsEveryFormatFeatureAndNoDeviceFeature) {
    EXPECT_NE(initLog.find("[INFO]: Empty device initialized."), std::string::npos) << initLog;
    EXPECT_EQ(EmptyDevice::getInstance(), device);
    EXPECT_EQ(Device::getInstance(), device);
    EXPECT_EQ(device->getGfxAPI(), API::UNKNOWN);
    EXPECT_EQ(device->getFormatFeatures(Format::UNKNOWN), FormatFeatureBit::NONE);
    for (uint32_t f = 1; f < FORMAT_COUNT; ++f) {
        EXPECT_EQ(toNumber(device->getFormatFeatures(static_cast<Format>(f))), 0xFFFFFFFFU) << f;
    }
    for (uint32_t f = 0; f < FEATURE_COUNT; ++f) EXPECT_FALSE(device->hasFeature(static_cast<Feature>(f)));

    ASSERT_NE(device->getQueue(), nullptr);
    ASSERT_NE(device->getCommandBuffer(), nullptr);
    ASSERT_NE(device->getQueryPool(), nullptr);
    EXPECT_EQ(device->getQueryPool()->getMaxQueryObjects(), 32767U);
    EXPECT_TRUE(device->getQueryPool()->getForceWait());
    EXPECT_EQ(device->getCommandBuffer()->getQueue(), device->getQueue());
    EXPECT_EQ(device->getCommandBuffer()->getType(), CommandBufferType::PRIMARY);
}

TEST_F(EmptyDeviceTest, EveryObjectGoesThroughItsLifeCycle) {
    BufferInfo bufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 96, 12};
    Buffer *buffer = device->createBuffer(bufferInfo);
    Buffer *second = device->createBuffer(bufferInfo);
    EXPECT_NE(buffer->getTypedID(), 0U);
    EXPECT_EQ(second->getTypedID(), buffer->getTypedID() + 1); // one counter per backend class
    EXPECT_EQ(second->getObjectID(), buffer->getObjectID() + 1);

    TextureInfo textureInfo;
    textureInfo.format = Format::RGBA8;
    textureInfo.width = textureInfo.height = 4;
    Texture *texture = device->createTexture(textureInfo);
    Sampler *sampler = device->getSampler(SamplerInfo{});

    ShaderInfo shaderInfo;
    shaderInfo.name = "unlit";
    shaderInfo.attributes = {Attribute{"a_position", Format::RGB32F}};
    Shader *shader = nullptr;
    const std::string shaderLog = ox::test::captureStdout([&] { shader = device->createShader(shaderInfo); });
    EXPECT_NE(shaderLog.find("[INFO]: Shader 'unlit' compilation succeeded."), std::string::npos) << shaderLog;

    InputAssemblerInfo iaInfo;
    iaInfo.vertexBuffers = {buffer};
    InputAssembler *ia = device->createInputAssembler(iaInfo);
    EXPECT_EQ(ia->getVertexCount(), 8U);

    RenderPassInfo passInfo;
    passInfo.colorAttachments = {ColorAttachment{Format::RGBA8}};
    RenderPass *pass = device->createRenderPass(passInfo);
    Framebuffer *framebuffer = device->createFramebuffer(FramebufferInfo{pass, {texture}});

    DescriptorSetLayoutBinding binding;
    binding.binding = 0;
    binding.count = 1;
    DescriptorSetLayout *layout = device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}});
    DescriptorSet *set = device->createDescriptorSet(DescriptorSetInfo{layout});
    set->bindBuffer(0, buffer, 0);
    set->bindSampler(0, sampler, 0);
    set->update();
    EXPECT_TRUE(set->isDirty()); // the no-op backend never rebuilds

    PipelineLayout *pipelineLayout = device->createPipelineLayout(PipelineLayoutInfo{{layout}});
    PipelineStateInfo psoInfo;
    psoInfo.shader = shader;
    psoInfo.pipelineLayout = pipelineLayout;
    psoInfo.renderPass = pass;
    PipelineState *pso = device->createPipelineState(psoInfo);

    CommandBuffer *cmd = device->getCommandBuffer();
    cmd->begin();
    cmd->beginRenderPass(pass, framebuffer, Rect{0, 0, 4, 4}, std::vector<Color>{Color{}}, 1.F, 0);
    cmd->bindPipelineState(pso);
    cmd->bindDescriptorSet(0, set);
    cmd->bindInputAssembler(ia);
    cmd->draw(ia);
    cmd->endRenderPass();
    cmd->end();
    device->flushCommands(&cmd, 1);
    device->getQueue()->submit(CommandBufferList{cmd});
    EXPECT_EQ(cmd->getNumDrawCalls(), 0U);

    // Each object holds what it was made with until destroyed, and nothing of it afterwards.
    struct Stage {
        const char *name;
        GFXObject *object;
        std::function<bool()> holdsItsInfo;
        std::function<void()> destroy;
    };
    const Stage stages[] = {
        {"pso", pso, [&] { return pso->getShader() == shader && pso->getRenderPass() == pass; }, [&] { pso->destroy(); }},
        {"pipelineLayout", pipelineLayout, [&] { return pipelineLayout->getSetLayouts().size() == 1; },
         [&] { pipelineLayout->destroy(); }},
        {"set", set, [&] { return set->getLayout() == layout; }, [&] { set->destroy(); }},
        {"layout", layout, [&] { return layout->getBindings().size() == 1; }, [&] { layout->destroy(); }},
        {"framebuffer", framebuffer,
         [&] { return framebuffer->getRenderPass() == pass && framebuffer->getColorTextures().size() == 1; },
         [&] { framebuffer->destroy(); }},
        {"pass", pass, [&] { return pass->getColorAttachments().size() == 1; }, [&] { pass->destroy(); }},
        {"ia", ia, [&] { return ia->getVertexBuffers().size() == 1; }, [&] { ia->destroy(); }},
        {"shader", shader, [&] { return shader->getAttributes().size() == 1; }, [&] { shader->destroy(); }},
        {"texture", texture, [&] { return texture->getWidth() == 4; }, [&] { texture->destroy(); }},
        {"second", second, [&] { return second->getSize() == 96; }, [&] { second->destroy(); }},
        {"buffer", buffer, [&] { return buffer->getSize() == 96 && buffer->getCount() == 8; }, [&] { buffer->destroy(); }},
    };
    std::set<uint32_t> ids;
    for (const Stage &stage : stages) {
        EXPECT_TRUE(stage.holdsItsInfo()) << stage.name;
        EXPECT_TRUE(ids.insert(stage.object->getObjectID()).second) << stage.name << ": object ids are unique";
    }
    EXPECT_EQ(ids.count(0), 0U);
    // The test holds every object: destroying one lets go of what it names, which may be the last
    // reference other than the test's.
    const std::initializer_list<RefCounted *> all{pso,    pipelineLayout, set,     layout, framebuffer, pass,
                                                  ia,     shader,         texture, second, buffer};
    for (RefCounted *object : all) retain(object);
    for (const Stage &stage : stages) {
        stage.destroy();
        EXPECT_FALSE(stage.holdsItsInfo()) << stage.name;
    }
    for (RefCounted *object : all) release(object);
}

TEST_F(EmptyDeviceTest, SwapchainImagesFollowTheSwapchain) {
    Swapchain *swapchain = device->createSwapchain(SwapchainInfo{1, nullptr, VsyncMode::ON, 1280, 720});
    Texture *color = swapchain->getColorTexture();
    Texture *depth = swapchain->getDepthStencilTexture();
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(color->getFormat(), Format::RGBA8);
    EXPECT_EQ(depth->getFormat(), Format::DEPTH_STENCIL);
    EXPECT_EQ(color->getWidth(), 1280U);
    EXPECT_EQ(depth->getHeight(), 720U);
    EXPECT_EQ(toNumber(color->getInfo().usage), 0x14U);
    EXPECT_EQ(toNumber(depth->getInfo().usage), 0x24U);
    EXPECT_EQ(depth->getViewInfo().planeCount, 2U);

    const uint32_t colorHash = color->getHash();
    const uint32_t depthHash = depth->getHash();
    swapchain->resize(640, 360, SurfaceTransform::IDENTITY);
    EXPECT_EQ(swapchain->getWidth(), 640U);
    EXPECT_EQ(depth->getWidth(), 640U);
    EXPECT_EQ(depth->getHeight(), 360U);
    EXPECT_NE(color->getHash(), colorHash);
    EXPECT_NE(depth->getHash(), depthHash);

    swapchain->destroy();
    EXPECT_EQ(swapchain->getColorTexture(), nullptr);
    EXPECT_EQ(swapchain->getDepthStencilTexture(), nullptr);
    delete swapchain;
}

TEST_F(EmptyDeviceTest, TransfersTouchNothing) {
    TextureInfo info;
    info.format = Format::RGBA8;
    info.width = info.height = 2;
    Texture *texture = device->createTexture(info);
    std::vector<uint8_t> bytes(16, 0x5A);
    uint8_t *destination = bytes.data();
    BufferTextureCopy region;
    region.texExtent = {2, 2, 1};
    device->copyTextureToBuffers(texture, &destination, &region, 1);
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0x5A));

    QueryPool *pool = device->getQueryPool();
    device->getQueryPoolResults(pool);
    EXPECT_FALSE(pool->hasResult(0));
    retain(texture);
    release(texture);
}

TEST_F(EmptyDeviceTest, StagingBufferKeepsAHostCopyAndOversizedUpdatesAreRefused) {
    Buffer *buffer = device->createBuffer(
        BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST, 4, 1, BufferFlagBit::HOST_STAGING});
    const uint8_t bytes[] = {9, 8, 7, 6, 5};
    EXPECT_TRUE(buffer->write(bytes, 0, 4));
    EXPECT_EQ(std::vector<uint8_t>(buffer->getStagingAddress(), buffer->getStagingAddress() + 4),
              (std::vector<uint8_t>{9, 8, 7, 6}));
    buffer->update();
    const std::string out = ox::test::captureStdout([&] { buffer->update(bytes, 5); });
    EXPECT_NE(out.find("Buffer update out of range"), std::string::npos) << out;
    retain(buffer);
    release(buffer);
}

TEST_F(EmptyDeviceTest, PresentPacesTheFrame) {
    const auto start = std::chrono::steady_clock::now();
    device->present();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(16));
}

TEST(EmptyDeviceTeardown, DeletingWithoutDestroyFreesTheDefaultObjects) {
    // Checked for leaks by the sanitizer build.
    auto *device = new EmptyDevice();
    ox::test::captureStdout([&] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    device->getSampler(SamplerInfo{});
    delete device;
    EXPECT_EQ(EmptyDevice::getInstance(), nullptr);
    EXPECT_EQ(Device::getInstance(), nullptr);
}

} // namespace
} // namespace ox::gfx
