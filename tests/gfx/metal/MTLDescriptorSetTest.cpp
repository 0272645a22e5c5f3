#include "MTLDrawFixture.h"

#include "base/Ptr.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDescriptorSet.h"
#include "gfx/metal/MTLFramebuffer.h"
#include "gfx/metal/MTLSampler.h"
#include "gfx/metal/MTLTexture.h"

#include <array>
#include <cstring>
#include <optional>
#include <set>

namespace ox::gfx::test {
namespace {

using DT = DescriptorType;

DescriptorSetLayoutBinding binding(uint32_t number, DT type, uint32_t count = 1) {
    DescriptorSetLayoutBinding b;
    b.binding = number;
    b.descriptorType = type;
    b.count = count;
    b.stageFlags = ShaderStageFlagBit::FRAGMENT;
    return b;
}

TEST_F(MTLDeviceTest, PipelineLayoutsFindDynamicOffsetsByBinding) {
    IntrusivePtr<DescriptorSetLayout> layout(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{
        {binding(0, DT::UNIFORM_BUFFER), binding(3, DT::DYNAMIC_UNIFORM_BUFFER), binding(4, DT::SAMPLER_TEXTURE),
         binding(5, DT::DYNAMIC_STORAGE_BUFFER)}}));
    const auto *record = static_cast<OXMTLDescriptorSetLayout *>(layout.get())->gpuDescriptorSetLayout();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dynamicBindings, (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(record->descriptorCount, 4U);

    IntrusivePtr<DescriptorSetLayout> plain(
        device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding(0, DT::UNIFORM_BUFFER)}}));
    IntrusivePtr<PipelineLayout> pipelineLayout(
        device->createPipelineLayout(PipelineLayoutInfo{{plain.get(), layout.get()}}));
    const auto *gpu = static_cast<OXMTLPipelineLayout *>(pipelineLayout.get())->gpuPipelineLayout();
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(gpu->setLayouts.size(), 2U);
    EXPECT_EQ(gpu->setLayouts[1], record);
    EXPECT_EQ(gpu->dynamicOffsetIndices[0], (std::vector<int32_t>{-1}));
    EXPECT_EQ(gpu->dynamicOffsetIndices[1], (std::vector<int32_t>{-1, -1, -1, 0, -1, 1}));
}

TEST_F(MTLDeviceTest, DescriptorSetsFillTheGapsWithDefaults) {
    IntrusivePtr<DescriptorSetLayout> layout(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{
        {binding(0, DT::UNIFORM_BUFFER), binding(1, DT::SAMPLER_TEXTURE, 3)}}));
    IntrusivePtr<DescriptorSet> set(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    const auto *gpu = static_cast<OXMTLDescriptorSet *>(set.get())->gpuDescriptorSet();
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(gpu->descriptors.size(), 4U);
    EXPECT_EQ(gpu->descriptors[0].type, DT::UNIFORM_BUFFER);
    EXPECT_EQ(gpu->descriptors[3].type, DT::SAMPLER_TEXTURE);

    IntrusivePtr<Buffer> ubo(device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM,
                                                                MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, 16, 16}));
    TextureInfo textureInfo;
    textureInfo.format = Format::RGBA8;
    textureInfo.width = textureInfo.height = 4;
    textureInfo.usage = TextureUsageBit::SAMPLED;
    IntrusivePtr<Texture> texture(device->createTexture(textureInfo));
    Sampler *sampler = device->getSampler(SamplerInfo{});

    set->bindBuffer(0, ubo.get(), 0);
    set->bindTexture(1, texture.get(), 0); // no sampler: the default one
    set->bindSampler(1, sampler, 1);       // no texture: the default one
    set->update();                         // index 2: neither, left empty
    EXPECT_FALSE(set->isDirty());
    EXPECT_EQ(gpu->descriptors[0].buffer, ubo.get());
    EXPECT_EQ(gpu->descriptors[1].texture, texture.get());
    EXPECT_EQ(gpu->descriptors[1].sampler, OXMTLSampler::getDefaultSampler());
    EXPECT_EQ(gpu->descriptors[2].texture, OXMTLTexture::getDefaultTexture());
    EXPECT_EQ(gpu->descriptors[2].sampler, sampler);
    EXPECT_EQ(gpu->descriptors[3].texture, nullptr);
    EXPECT_EQ(gpu->descriptors[3].sampler, nullptr);

    // A null binding leaves the previous buffer in the record.
    set->bindBuffer(0, nullptr, 0);
    set->update();
    EXPECT_EQ(gpu->descriptors[0].buffer, ubo.get());
    set.reset();
}

TEST_F(MTLDeviceTest, FramebuffersOfOffscreenTexturesAreOffscreen) {
    TextureInfo info;
    info.format = Format::RGBA8;
    info.width = info.height = 4;
    info.usage = TextureUsageBit::COLOR_ATTACHMENT;
    IntrusivePtr<Texture> color(device->createTexture(info));
    FramebufferInfo fbInfo;
    fbInfo.colorTextures = {color.get()};
    IntrusivePtr<Framebuffer> framebuffer(device->createFramebuffer(fbInfo));
    auto *fb = static_cast<OXMTLFramebuffer *>(framebuffer.get());
    EXPECT_TRUE(fb->isOffscreen());
    EXPECT_EQ(fb->swapchain(), nullptr);
    IntrusivePtr<InputAssembler> ia(device->createInputAssembler(InputAssemblerInfo{}));
    EXPECT_NE(ia, nullptr);
}

// The Metal device, straight or behind the device agent.
class MTLDescriptorSetUseTest : public MetalLayerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        auto *metal = new OXMTLDevice();
        device = GetParam() ? static_cast<Device *>(new DeviceAgent(metal)) : metal;
        ox::test::captureStdout([this] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    }
    void TearDown() override {
        objects.clear();
        device->destroy();
        GetParam() ? device->release() : delete device;
        MetalLayerTest::TearDown();
    }
    Device *device{nullptr};
    Objects objects;
};

// The Metal object behind a gfx object, known by its id so that its end can be seen.
struct Named {
    GFXObject *object;
    ObjectType type;
    uint32_t id;
    bool live() const { return GFXObject::isLive(object, type, id); }
};
template <typename Backend, typename T> Named named(Device *device, T *object) {
    drainRenderThread(device);
    Backend *made = backend<Backend>(device, object);
    return {made, made->getObjectType(), made->getObjectID()};
}

// A bind takes effect at the next update: until then the set's record names what it had, which
// the set keeps although nothing else does; a null bind leaves the record as it was. Each buffer
// and texture is let go of by the test as soon as it is bound, as script drops what it bound.
TEST_P(MTLDescriptorSetUseTest, WhatTheRecordNamesLivesUntilAnUpdatePutsAnotherInItsPlace) {
    IntrusivePtr<DescriptorSetLayout> layout(device->createDescriptorSetLayout(
        DescriptorSetLayoutInfo{{binding(0, DT::UNIFORM_BUFFER), binding(1, DT::SAMPLER_TEXTURE)}}));
    IntrusivePtr<DescriptorSet> set(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    std::vector<std::pair<Named, Named>> made; // buffer and texture, in the order bound
    auto bindNew = [&] {
        Buffer *buffer = device->createBuffer(
            BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, 16, 16});
        TextureInfo info;
        info.format = Format::RGBA8;
        info.width = info.height = 4;
        info.usage = TextureUsageBit::SAMPLED;
        Texture *texture = device->createTexture(info);
        retain(buffer);
        retain(texture);
        set->bindBuffer(0, buffer, 0);
        set->bindTexture(1, texture, 0);
        made.emplace_back(named<OXMTLBuffer>(device, buffer), named<OXMTLTexture>(device, texture));
        release(buffer);
        release(texture);
    };
    auto check = [&](const char *step, std::optional<size_t> shown, const std::set<size_t> &live) {
        SCOPED_TRACE(step);
        drainRenderThread(device);
        if (shown) {
            const OXMTLGPUDescriptorSet *record = backend<OXMTLDescriptorSet>(device, set.get())->gpuDescriptorSet();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->descriptors[0].buffer, made[*shown].first.object);
            EXPECT_EQ(record->descriptors[1].texture, made[*shown].second.object);
        }
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].first.live(), live.count(i) == 1) << "buffer " << i;
            EXPECT_EQ(made[i].second.live(), live.count(i) == 1) << "texture " << i;
        }
    };
    bindNew();
    set->update();
    check("bound and updated", 0, {0});
    bindNew();
    check("another bound, not updated", 0, {0, 1});
    set->update();
    check("updated", 1, {1});
    set->bindBuffer(0, nullptr, 0);
    set->bindTexture(1, nullptr, 0);
    set->update();
    check("nothing bound, updated", 1, {1});
    bindNew();
    set->forceUpdate();
    check("a third bound, updated by force", 2, {2});
    set.reset();
    check("the set ended", std::nullopt, {});
}

const char *const WRITE_COMPUTE = R"(
layout(local_size_x = 4) in;
layout(set = 0, binding = 0, std430) buffer Data { uint values[]; };
void main() {
    values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + 1u;
}
)";

// A dispatch recorded after a bind that no update made effective writes the buffer the set had in
// effect, also when script ends that buffer before the recording runs.
TEST_P(MTLDescriptorSetUseTest, ADispatchWritesTheBufferInEffectAlthoughAnotherWasBoundSince) {
    ShaderInfo shaderInfo;
    shaderInfo.name = "write";
    shaderInfo.stages = {{ShaderStageFlagBit::COMPUTE, WRITE_COMPUTE}};
    shaderInfo.buffers = {{0, 0, "Data", 1}};
    Shader *shader = makeShader(device, objects, shaderInfo);
    DescriptorSetLayoutBinding storage = binding(0, DT::STORAGE_BUFFER);
    storage.stageFlags = ShaderStageFlagBit::COMPUTE;
    auto *layout = objects.keep(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{storage}}));
    auto *pipelineLayout = objects.keep(device->createPipelineLayout(PipelineLayoutInfo{{layout}}));
    PipelineStateInfo psInfo;
    psInfo.shader = shader;
    psInfo.pipelineLayout = pipelineLayout;
    psInfo.bindPoint = PipelineBindPoint::COMPUTE;
    PipelineState *pipeline = objects.keep(device->createPipelineState(psInfo));
    auto *set = objects.keep(device->createDescriptorSet(DescriptorSetInfo{layout}));

    const std::array<uint32_t, 4> zeros{};
    Buffer *inEffect = device->createBuffer(
        BufferInfo{BufferUsageBit::STORAGE, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, sizeof(zeros), 4});
    retain(inEffect);
    inEffect->update(zeros.data(), sizeof(zeros));
    Buffer *boundSince = hostBuffer(device, objects, BufferUsageBit::STORAGE, sizeof(zeros), 4, zeros.data());
    set->bindBuffer(0, inEffect, 0);
    set->update();
    set->bindBuffer(0, boundSince, 0);
    drainRenderThread(device);
    auto *metalBuffer = backend<OXMTLBuffer>(device, inEffect);
    const mtl::Ref<mtl::Buffer> written(metalBuffer->mtlBuffer());
    const uint32_t offset = metalBuffer->currentOffset();

    device->frameSync();
    device->acquire(nullptr, 0);
    CommandBuffer *cb = device->getCommandBuffer();
    cb->begin();
    cb->bindPipelineState(pipeline);
    cb->bindDescriptorSet(0, set);
    cb->dispatch(DispatchInfo{1, 1, 1});
    cb->end();
    inEffect->destroy();
    release(inEffect);
    device->flushCommands(&cb, 1);
    device->getQueue()->submit(&cb, 1);
    device->present();
    drainRenderThread(device);

    const std::vector<uint8_t> bytes = mtl::testing::readBuffer(written.get());
    ASSERT_GE(bytes.size(), offset + sizeof(zeros));
    std::array<uint32_t, 4> values{};
    std::memcpy(values.data(), bytes.data() + offset, sizeof(values));
    EXPECT_EQ(values, (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(readBufferSlice(device, boundSince), std::vector<uint8_t>(sizeof(zeros), 0));
}

INSTANTIATE_TEST_SUITE_P(StraightAndBehindTheAgent, MTLDescriptorSetUseTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Agent" : "Metal"; });

} // namespace
} // namespace ox::gfx::test
