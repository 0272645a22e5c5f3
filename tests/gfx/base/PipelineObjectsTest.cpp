#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "gfx/base/DeviceTestFixture.h"
#include "gfx/base/GFXHash.h"
#include "support/CaptureStdout.h"

namespace ox::gfx::test {
namespace {

DescriptorSetLayoutBinding binding(uint32_t number, uint32_t count, DescriptorType type = DescriptorType::UNIFORM_BUFFER) {
    DescriptorSetLayoutBinding b;
    b.binding = number;
    b.count = count;
    b.descriptorType = type;
    return b;
}

using DescriptorLayouts = DeviceTest;

TEST_F(DescriptorLayouts, IndexTablesFollowTheBindingList) {
    auto layout = hold(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{
        binding(0, 1),
        binding(2, 3, DescriptorType::DYNAMIC_UNIFORM_BUFFER),
        binding(1, 2),
        binding(4, 1, DescriptorType::DYNAMIC_STORAGE_BUFFER),
    }}));
    EXPECT_EQ(layout->getDescriptorCount(), 7U);
    EXPECT_EQ(layout->getBindingIndices(), (std::vector<uint32_t>{0, 2, 1, INVALID_BINDING, 3}));
    EXPECT_EQ(layout->getDescriptorIndices(), (std::vector<uint32_t>{0, 4, 1, INVALID_BINDING, 6}));
    EXPECT_EQ(layout->getDynamicBindings(), (std::vector<uint32_t>{2, 2, 2, 4}));

    layout->destroy();
    EXPECT_TRUE(layout->getBindings().empty());
    EXPECT_TRUE(layout->getDescriptorIndices().empty());
    EXPECT_EQ(layout->getDescriptorCount(), 0U);
}

TEST_F(DescriptorLayouts, EmptyLayoutMakesEmptySets) {
    auto layout = hold(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{}));
    EXPECT_EQ(layout->getDescriptorCount(), 0U);
    EXPECT_TRUE(layout->getBindingIndices().empty());
    auto set = hold(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    const std::string out = ox::test::captureStdout([&] { set->bindBuffer(0, nullptr, 0); });
    EXPECT_NE(out.find("no descriptor at binding 0"), std::string::npos);
    EXPECT_EQ(set->getBuffer(0), nullptr);
    EXPECT_FALSE(set->isDirty());
}

TEST_F(DescriptorLayouts, UnsetBindingNumberGetsNoTableEntry) {
    // The default binding number is the "absent" marker; indexing by it would need 16 GiB of tables.
    std::string out = ox::test::captureStdout([&] {
        auto layout = hold(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding(1, 1), DescriptorSetLayoutBinding{}}}));
        EXPECT_EQ(layout->getDescriptorIndices(), (std::vector<uint32_t>{INVALID_BINDING, 0}));
        EXPECT_EQ(layout->getDescriptorCount(), 1U);
    });
    EXPECT_NE(out.find("binding number 4294967295 is out of range"), std::string::npos);
}

using DescriptorSets = DeviceTest;

TEST_F(DescriptorSets, BindsMarkTheSetDirtyOnlyWhenAnEntryChanges) {
    auto layout = hold(device->createDescriptorSetLayout(
        DescriptorSetLayoutInfo{{binding(0, 1), binding(2, 2, DescriptorType::SAMPLER_TEXTURE)}}));
    auto set = hold(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    auto *recording = static_cast<RecordingDescriptorSet *>(set.get());
    auto buffer = hold(device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 16}));
    auto texture = hold(device->createTexture(TextureInfo{}));

    set->bindBuffer(0, nullptr, 0); // null into an empty slot changes nothing
    EXPECT_FALSE(set->isDirty());

    EXPECT_TRUE(set->bindBufferJSB(0, buffer.get(), 0));
    recording->clearDirty();
    set->bindBuffer(0, buffer.get(), 0, static_cast<AccessFlagBit>(0x80)); // same object, other flags
    EXPECT_FALSE(set->isDirty());
    EXPECT_EQ(set->getBuffer(0), buffer.get());

    EXPECT_TRUE(set->bindTextureJSB(2, texture.get(), 1, static_cast<AccessFlagBit>(0x80)));
    EXPECT_EQ(set->getTexture(2, 1), texture.get());
    EXPECT_EQ(set->getTexture(2, 0), nullptr);
    recording->clearDirty();
    Sampler *sampler = device->getSampler(SamplerInfo{});
    EXPECT_TRUE(set->bindSamplerJSB(2, sampler, 0));
    EXPECT_EQ(set->getSampler(2), sampler);

    EXPECT_EQ(set->getTexture(7), nullptr); // beyond the table
    EXPECT_EQ(set->getTexture(1), nullptr); // a number no binding has
}

TEST_F(DescriptorSets, BindsOutsideTheLayoutAreRefused) {
    auto layout = hold(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding(0, 1), binding(2, 1)}}));
    auto set = hold(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    auto buffer = hold(device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 16}));
    struct Case {
        uint32_t binding, index;
    };
    for (const Case &c : {Case{3, 0}, Case{1, 0}, Case{1, 1}, Case{2, 1}, Case{0, 0xFFFFFFFFU}}) {
        const std::string out = ox::test::captureStdout([&] { set->bindBuffer(c.binding, buffer.get(), c.index); });
        EXPECT_NE(out.find("no descriptor at binding"), std::string::npos) << c.binding << "/" << c.index;
        EXPECT_FALSE(set->isDirty()) << c.binding << "/" << c.index;
    }
    // A set without a layout has nothing to bind.
    auto bare = hold(device->createDescriptorSet(DescriptorSetInfo{}));
    ox::test::captureStdout([&] { bare->bindTexture(0, nullptr, 0); });
    EXPECT_FALSE(bare->isDirty());
}

// Objects that name others hold them while they name them: dropped by everyone else, the named
// object lives on until the naming object lets go (destroy or deletion).
TEST_F(DescriptorSets, ObjectsLiveWhileAnotherObjectNamesThem) {
    struct Case {
        const char *name;
        // Makes the named object and the object naming it; returns both.
        std::function<std::pair<GFXObject *, RefCounted *>(RecordingDevice *)> make;
    };
    auto texture = [](RecordingDevice *d) {
        return d->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::COLOR_ATTACHMENT, Format::RGBA8, 4, 4});
    };
    auto buffer = [](RecordingDevice *d) {
        return d->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 16});
    };
    const std::vector<Case> cases = {
        {"framebuffer colour texture", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Texture *t = texture(d);
             FramebufferInfo info;
             info.colorTextures = {t};
             return {t, d->createFramebuffer(info)};
         }},
        {"framebuffer depth texture", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Texture *t = texture(d);
             FramebufferInfo info;
             info.depthStencilTexture = t;
             return {t, d->createFramebuffer(info)};
         }},
        {"framebuffer render pass", [](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             RenderPass *rp = d->createRenderPass(RenderPassInfo{});
             FramebufferInfo info;
             info.renderPass = rp;
             return {rp, d->createFramebuffer(info)};
         }},
        {"pipeline state shader", [](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Shader *s = d->createShader(ShaderInfo{});
             PipelineStateInfo info;
             info.shader = s;
             return {s, d->createPipelineState(info)};
         }},
        {"pipeline state layout", [](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             PipelineLayout *l = d->createPipelineLayout(PipelineLayoutInfo{});
             PipelineStateInfo info;
             info.pipelineLayout = l;
             return {l, d->createPipelineState(info)};
         }},
        {"pipeline layout set layout", [](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             DescriptorSetLayout *l = d->createDescriptorSetLayout(DescriptorSetLayoutInfo{});
             return {l, d->createPipelineLayout(PipelineLayoutInfo{{l}})};
         }},
        {"input assembler vertex buffer", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Buffer *b = buffer(d);
             InputAssemblerInfo info;
             info.vertexBuffers = {b};
             return {b, d->createInputAssembler(info)};
         }},
        {"input assembler index buffer", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Buffer *b = buffer(d);
             InputAssemblerInfo info;
             info.indexBuffer = b;
             return {b, d->createInputAssembler(info)};
         }},
        {"descriptor set layout", [](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             DescriptorSetLayout *l = d->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding(0, 1)}});
             return {l, d->createDescriptorSet(DescriptorSetInfo{l})};
         }},
        {"descriptor set buffer", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             auto layout = hold(d->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding(0, 1)}}));
             DescriptorSet *set = d->createDescriptorSet(DescriptorSetInfo{layout.get()});
             Buffer *b = buffer(d);
             set->bindBuffer(0, b, 0);
             return {b, set};
         }},
        {"descriptor set texture", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             auto layout = hold(d->createDescriptorSetLayout(
                 DescriptorSetLayoutInfo{{binding(0, 1, DescriptorType::SAMPLER_TEXTURE)}}));
             DescriptorSet *set = d->createDescriptorSet(DescriptorSetInfo{layout.get()});
             Texture *t = texture(d);
             set->bindTexture(0, t, 0);
             return {t, set};
         }},
        {"texture view source", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Texture *t = texture(d);
             TextureViewInfo info;
             info.texture = t;
             info.format = Format::RGBA8;
             return {t, d->createTexture(info)};
         }},
        {"buffer view source", [&](RecordingDevice *d) -> std::pair<GFXObject *, RefCounted *> {
             Buffer *b = buffer(d);
             BufferViewInfo info;
             info.buffer = b;
             info.range = 16;
             return {b, d->createBuffer(info)};
         }},
    };
    for (const Case &c : cases) {
        for (const bool byDestroy : {false, true}) {
            auto [named, naming] = c.make(device);
            ASSERT_NE(named, nullptr) << c.name;
            ASSERT_NE(naming, nullptr) << c.name;
            const uint32_t id = named->getObjectID();
            const ObjectType type = named->getObjectType();
            naming->addRef(); // the named object's only holder is the naming one
            EXPECT_TRUE(GFXObject::isLive(named, type, id)) << c.name;
            if (byDestroy) {
                // Destroying lets go of what it named, before the object itself ends.
                if (auto *fb = dynamic_cast<Framebuffer *>(naming)) fb->destroy();
                if (auto *pso = dynamic_cast<PipelineState *>(naming)) pso->destroy();
                if (auto *pl = dynamic_cast<PipelineLayout *>(naming)) pl->destroy();
                if (auto *ia = dynamic_cast<InputAssembler *>(naming)) ia->destroy();
                if (auto *ds = dynamic_cast<DescriptorSet *>(naming)) ds->destroy();
                if (auto *view = dynamic_cast<Texture *>(naming)) view->destroy();
                if (auto *view = dynamic_cast<Buffer *>(naming)) view->destroy();
                EXPECT_FALSE(GFXObject::isLive(named, type, id)) << c.name << " after destroy";
            }
            naming->release();
            EXPECT_FALSE(GFXObject::isLive(named, type, id)) << c.name;
        }
    }
}

// Samplers belong to the device; one it ended reads as null from a set that bound it, even when a
// newer sampler sits at its address.
TEST_F(DescriptorSets, ASamplerEndedSinceItWasBoundReadsAsNull) {
    auto layout = hold(device->createDescriptorSetLayout(
        DescriptorSetLayoutInfo{{binding(0, 1, DescriptorType::SAMPLER)}}));
    auto set = hold(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    alignas(Sampler) unsigned char storage[sizeof(Sampler)];
    auto *first = new (storage) Sampler(SamplerInfo{});
    set->bindSampler(0, first, 0);
    EXPECT_EQ(set->getSampler(0), first);
    first->~Sampler();
    EXPECT_EQ(set->getSampler(0), nullptr);
    auto *second = new (storage) Sampler(SamplerInfo{});
    ASSERT_EQ(static_cast<void *>(second), static_cast<void *>(first));
    EXPECT_TRUE(GFXObject::isLive(second, ObjectType::SAMPLER));
    EXPECT_EQ(set->getSampler(0), nullptr);
    second->~Sampler();
}

using InputAssemblers = DeviceTest;

TEST_F(InputAssemblers, DrawTheWholeIndexOrFirstVertexBuffer) {
    auto indices = hold(device->createBuffer(BufferInfo{BufferUsageBit::INDEX, MemoryUsageBit::DEVICE, 72, 2}));
    auto vertices = hold(device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 24 * 32, 32}));
    InputAssemblerInfo info;
    info.attributes = {{"a_position", Format::RGB32F, false, 0, false, 0}};
    info.vertexBuffers = {vertices.get()};
    info.indexBuffer = indices.get();
    auto indexed = hold(device->createInputAssembler(info));
    EXPECT_EQ(indexed->getIndexCount(), 36U);
    EXPECT_EQ(indexed->getVertexCount(), 0U);
    EXPECT_EQ(indexed->getAttributesHash(), hashAttributes(info.attributes));

    info.indexBuffer = nullptr;
    auto plain = hold(device->createInputAssembler(info));
    EXPECT_EQ(plain->getVertexCount(), 24U);
    EXPECT_EQ(plain->getIndexCount(), 0U);

    plain->setVertexOffset(-1);
    plain->destroy();
    EXPECT_EQ(plain->getDrawInfo(), DrawInfo{});
    EXPECT_EQ(plain->getAttributesHash(), 0U);
    EXPECT_TRUE(plain->getVertexBuffers().empty());
}

using RenderPasses = DeviceTest;

TEST_F(RenderPasses, OwnHashIgnoresDependenciesRecordHashDoesNot) {
    RenderPassInfo info;
    info.colorAttachments = {ColorAttachment{Format::RGBA8}};
    info.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    SubpassInfo subpass;
    subpass.colors = {0};
    info.subpasses = {subpass};
    RenderPassInfo withDependency = info;
    withDependency.dependencies = {SubpassDependency{0, 1}};

    auto a = hold(device->createRenderPass(info));
    auto b = hold(device->createRenderPass(withDependency));
    EXPECT_EQ(a->getHash(), b->getHash());
    EXPECT_NE(RenderPass::computeHash(info), RenderPass::computeHash(withDependency));
    EXPECT_NE(a->getHash(), RenderPass::computeHash(info)); // two different hashes by design

    info.colorAttachments[0].loadOp = LoadOp::LOAD;
    auto c = hold(device->createRenderPass(info));
    EXPECT_NE(c->getHash(), a->getHash());

    c->destroy();
    EXPECT_EQ(c->getHash(), 0U);
    EXPECT_TRUE(c->getColorAttachments().empty());
}

using Framebuffers = DeviceTest;

TEST_F(Framebuffers, InfoEqualityAndHash) {
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {ColorAttachment{Format::RGBA8}};
    auto pass = hold(device->createRenderPass(passInfo));
    auto compatiblePass = hold(device->createRenderPass(passInfo));
    TextureInfo colorInfo;
    colorInfo.format = Format::RGBA8;
    colorInfo.width = colorInfo.height = 4;
    auto color = hold(device->createTexture(colorInfo));
    auto otherColor = hold(device->createTexture(colorInfo));
    colorInfo.format = Format::DEPTH_STENCIL;
    auto depth = hold(device->createTexture(colorInfo));
    auto resolve = hold(device->createTexture(colorInfo));

    const FramebufferInfo base{pass.get(), {color.get()}, depth.get(), nullptr};
    FramebufferInfo same = base;
    same.renderPass = compatiblePass.get(); // another pass with the same hash
    EXPECT_TRUE(same == base);
    EXPECT_EQ(Framebuffer::computeHash(same), Framebuffer::computeHash(base));

    FramebufferInfo otherTexture = base;
    otherTexture.colorTextures = {otherColor.get()};
    EXPECT_FALSE(otherTexture == base);
    EXPECT_NE(Framebuffer::computeHash(otherTexture), Framebuffer::computeHash(base));

    FramebufferInfo noDepth = base;
    noDepth.depthStencilTexture = nullptr;
    EXPECT_FALSE(noDepth == base);
    EXPECT_NE(Framebuffer::computeHash(noDepth), Framebuffer::computeHash(base));

    // The resolve texture counts in the hash but not in equality.
    FramebufferInfo withResolve = base;
    withResolve.depthStencilResolveTexture = resolve.get();
    EXPECT_TRUE(withResolve == base);
    EXPECT_NE(Framebuffer::computeHash(withResolve), Framebuffer::computeHash(base));

    FramebufferInfo noPass = base;
    noPass.renderPass = nullptr;
    EXPECT_FALSE(noPass == base);
    EXPECT_TRUE(FramebufferInfo{} == FramebufferInfo{});

    auto framebuffer = hold(device->createFramebuffer(base));
    EXPECT_EQ(framebuffer->getColorTextures(), TextureList{color.get()});
    framebuffer->destroy();
    EXPECT_EQ(framebuffer->getRenderPass(), nullptr);
    EXPECT_EQ(framebuffer->getDepthStencilTexture(), nullptr);
}

// Hashes that script reads, pinned to values worked out by hand from the mixing rule: combine(seed,
// v) as murmur3's step, 64-bit words folded to hi ^ (lo + (hi << 6) + (hi >> 2)), lists folded
// from 0, names byte by byte sign-extended. A change to any of them shows here.
using ScriptVisibleHashes = DeviceTest;

TEST_F(ScriptVisibleHashes, MatchValuesWorkedOutByHand) {
    SubpassInfo first;
    first.colors = {0};
    first.depthStencil = 1;
    SubpassInfo second;
    second.inputs = {0};
    second.colors = {1};
    second.preserves = {2};
    second.depthResolveMode = ResolveMode::AVERAGE;
    second.stencilResolveMode = ResolveMode::MAX;
    EXPECT_EQ(Hasher<SubpassInfo>{}(first), 0xB7CA005AU);
    EXPECT_EQ(Hasher<SubpassInfo>{}(second), 0xA26F64C4U);
    EXPECT_EQ(Hasher<ColorAttachment>{}(ColorAttachment{Format::RGBA8}), 0xCFDD85D1U);

    RenderPassInfo passInfo;
    passInfo.colorAttachments = {ColorAttachment{Format::RGBA8}};
    passInfo.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    passInfo.subpasses = {first, second};
    auto pass = hold(device->createRenderPass(passInfo));
    EXPECT_EQ(pass->getHash(), 0xBC58A27FU);

    InputAssemblerInfo iaInfo;
    iaInfo.attributes = {{"a_position", Format::RGB32F, false, 0, false, 0}, {"a_uv\xE9", Format::RG32F, true, 1, true, 3}};
    auto ia = hold(device->createInputAssembler(iaInfo));
    EXPECT_EQ(ia->getAttributesHash(), 0x0E08988CU);
    EXPECT_EQ(hashAttributes({}), 0U);

    TextureInfo colorInfo{TextureType::TEX2D, TextureUsageBit::COLOR_ATTACHMENT | TextureUsageBit::SAMPLED, Format::RGBA8,
                          64, 32};
    TextureInfo depthInfo{TextureType::TEX2D, TextureUsageBit::DEPTH_STENCIL_ATTACHMENT, Format::DEPTH_STENCIL, 64, 32};
    auto color = hold(device->createTexture(colorInfo));
    auto depth = hold(device->createTexture(depthInfo));
    EXPECT_EQ(color->getHash(), 0x711B554FU);
    EXPECT_EQ(depth->getHash(), 0xB8B0C8D8U);
    // Seed 2 (a colour and a depth texture), then the depth texture, the colour texture and the
    // pass; object ids depend on what was made before, so they are read.
    uint32_t expected = 2;
    for (uint32_t v : {depth->getObjectID(), 0xB8B0C8D8U, color->getObjectID(), 0x711B554FU, 0xBC58A27FU}) {
        expected = hashCombine(expected, v);
    }
    EXPECT_EQ(Framebuffer::computeHash(FramebufferInfo{pass.get(), {color.get()}, depth.get(), nullptr}), expected);
}

using Shaders = DeviceTest;

TEST_F(Shaders, DestroyKeepsNameAndHash) {
    ShaderInfo info;
    info.name = "standard";
    info.hash = 42;
    info.stages = {ShaderStage{ShaderStageFlagBit::VERTEX, "void main() {}"}};
    UniformBlock block;
    block.name = "Globals";
    info.blocks = {block};
    auto shader = hold(device->createShader(info));
    EXPECT_EQ(shader->getStages().size(), 1U);
    shader->destroy();
    EXPECT_EQ(shader->getName(), "standard");
    EXPECT_EQ(shader->getHash(), 42U);
    EXPECT_TRUE(shader->getStages().empty());
    EXPECT_TRUE(shader->getBlocks().empty());
}

} // namespace
} // namespace ox::gfx::test
