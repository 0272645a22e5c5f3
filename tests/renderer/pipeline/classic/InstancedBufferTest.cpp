#include <cstdint>
#include <cstring>

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXShader.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "scene/SceneFixture.h"
#include "scene/SubModel.h"

namespace ox::pipeline {
namespace {

using gfx::Format;

class InstancedBufferTest : public scene::test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        pass = makePass(description());
        positions = newBuffer(gfx::BufferUsageBit::VERTEX, 36, 12);
        otherPositions = newBuffer(gfx::BufferUsageBit::VERTEX, 36, 12);
        indices = newBuffer(gfx::BufferUsageBit::INDEX, 6, 2);
        mesh = newMesh(positions, indices);
        localLayout = device->createDescriptorSetLayout({localDescriptorSetLayout.bindings});
        buffer = new InstancedBuffer(pass);
    }
    void TearDown() override {
        subModels.clear();
        buffer = nullptr;
        mesh = nullptr;
        pass = nullptr;
        localLayout = nullptr;
        buffers.clear();
        SceneFixture::TearDown();
    }
    gfx::Buffer *newBuffer(gfx::BufferUsageBit usage, uint32_t size, uint32_t stride) {
        buffers.emplace_back(device->createBuffer({usage, gfx::MemoryUsageBit::DEVICE, size, stride}));
        return buffers.back();
    }
    static IntrusivePtr<RenderingSubMesh> newMesh(gfx::Buffer *vertices, gfx::Buffer *indexBuffer) {
        gfx::Attribute position{"a_position", Format::RGB32F, false, 0, false, 0};
        return new RenderingSubMesh({vertices}, {position}, gfx::PrimitiveMode::TRIANGLE_LIST, indexBuffer, nullptr,
                                    false);
    }
    // A sub-model with one instanced vec4 holding `tag` in every component, and a local set
    // that has every built-in binding.
    scene::SubModel *instanced(float tag, RenderingSubMesh *subMesh = nullptr, bool withBlock = true,
                               size_t passCount = 1) {
        IntrusivePtr<scene::SubModel> sub(new scene::SubModel());
        auto passes = std::make_shared<std::vector<IntrusivePtr<scene::Pass>>>(passCount, pass);
        EXPECT_TRUE(sub->initialize(subMesh ? subMesh : mesh.get(), passes, {}));
        sub->setDescriptorSet(device->createDescriptorSet({localLayout}));
        if (withBlock) {
            sub->updateInstancedAttributes({{"a_tint", Format::RGBA32F, false, 0, true, 1}});
            auto &bytes = sub->getInstancedAttributeBlock().buffer;
            const float values[4] = {tag, tag, tag, tag};
            std::memcpy(bytes.data(), values, sizeof(values));
        }
        subModels.push_back(sub);
        return sub;
    }
    static float floatAt(const InstancedItem &item, uint32_t instance) {
        float value = 0.0F;
        std::memcpy(&value, item.data + size_t{item.stride} * instance, sizeof(value));
        return value;
    }

    IntrusivePtr<scene::Pass> pass;
    IntrusivePtr<gfx::DescriptorSetLayout> localLayout;
    std::vector<IntrusivePtr<gfx::Buffer>> buffers;
    gfx::Buffer *positions{nullptr};
    gfx::Buffer *otherPositions{nullptr};
    gfx::Buffer *indices{nullptr};
    IntrusivePtr<RenderingSubMesh> mesh;
    std::vector<IntrusivePtr<scene::SubModel>> subModels;
    IntrusivePtr<InstancedBuffer> buffer;
};

TEST_F(InstancedBufferTest, NoSubModelOrOneWithoutInstancedAttributesChangesNothing) {
    buffer->merge(instanced(1.0F, nullptr, false), 0);
    buffer->merge(nullptr, 0);
    buffer->merge(nullptr, 0, nullptr);
    EXPECT_TRUE(buffer->getInstances().empty());
    EXPECT_FALSE(buffer->hasPendingModels());
    EXPECT_EQ(buffer->getSortRender().hash, 0U);
    EXPECT_EQ(buffer->getSortRender().shaderID, 0U);
}

TEST_F(InstancedBufferTest, CompatibleMergesGrowOneItemUpToItsLimit) {
    struct Case {
        uint32_t merges;
        std::vector<uint32_t> counts;
        std::vector<uint32_t> capacities;
    };
    for (const Case &c : {Case{33, {33}, {64}}, Case{1025, {1024, 1}, {1024, 32}}}) {
        IntrusivePtr<InstancedBuffer> fresh(new InstancedBuffer(pass));
        for (uint32_t i = 0; i < c.merges; ++i) fresh->merge(instanced(static_cast<float>(i)), 0);
        const auto &items = fresh->getInstances();
        ASSERT_EQ(items.size(), c.counts.size()) << c.merges;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].drawInfo.instanceCount, c.counts[i]) << c.merges;
            EXPECT_EQ(items[i].capacity, c.capacities[i]) << c.merges;
            EXPECT_EQ(items[i].vb->getSize(), c.capacities[i] * 16) << c.merges;
        }
        // Each instance's record lands at its own place, also across a growth.
        EXPECT_EQ(floatAt(items[0], 32), 32.0F);
        EXPECT_EQ(floatAt(items.back(), items.back().drawInfo.instanceCount - 1), static_cast<float>(c.merges - 1));
        subModels.clear();
    }
}

TEST_F(InstancedBufferTest, ItemsSplitByLightingMapAndGeometryButNotByShader) {
    auto itemsAfter = [&](const std::function<void(scene::SubModel *, scene::SubModel *)> &tweak) {
        IntrusivePtr<InstancedBuffer> fresh(new InstancedBuffer(pass));
        scene::SubModel *first = instanced(1.0F);
        scene::SubModel *second = instanced(2.0F);
        tweak(first, second);
        fresh->merge(first, 0);
        fresh->merge(second, 0);
        return fresh;
    };
    IntrusivePtr<gfx::Texture> mapA = device->createTexture({gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED,
                                                             Format::RGBA8, 4, 4});
    IntrusivePtr<gfx::Texture> mapB = device->createTexture({gfx::TextureType::TEX2D, gfx::TextureUsageBit::SAMPLED,
                                                             Format::RGBA8, 4, 4});
    EXPECT_EQ(itemsAfter([](auto *, auto *) {})->getInstances().size(), 1U);
    EXPECT_EQ(itemsAfter([&](auto *a, auto *b) {
                  a->getDescriptorSet()->bindTexture(LIGHTMAPTEXTURE::DESCRIPTOR.binding, mapA, 0);
                  b->getDescriptorSet()->bindTexture(LIGHTMAPTEXTURE::DESCRIPTOR.binding, mapB, 0);
              })->getInstances().size(),
              2U);

    // Meshes sharing the index buffer draw different vertices: never one item.
    IntrusivePtr<RenderingSubMesh> sharedIndices = newMesh(otherPositions, indices);
    IntrusivePtr<InstancedBuffer> split(new InstancedBuffer(pass));
    split->merge(instanced(1.0F), 0);
    split->merge(instanced(2.0F, sharedIndices), 0);
    ASSERT_EQ(split->getInstances().size(), 2U);
    EXPECT_EQ(split->getInstances()[1].ia->getVertexBuffers()[0], otherPositions);

    // The same buffers with another draw range are another mesh too.
    auto ranged = itemsAfter([](auto *, auto *b) {
        gfx::DrawInfo range = b->getInputAssembler()->getDrawInfo();
        range.firstIndex = 3;
        range.indexCount = 3;
        b->getInputAssembler()->setDrawInfo(range);
    });
    ASSERT_EQ(ranged->getInstances().size(), 2U);
    EXPECT_EQ(ranged->getInstances()[1].ia->getDrawInfo().firstIndex, 3U);
    EXPECT_EQ(ranged->getInstances()[1].drawInfo.indexCount, 3U);

    IntrusivePtr<InstancedBuffer> shaders(new InstancedBuffer(pass));
    IntrusivePtr<gfx::Shader> implant = device->createShader(gfx::ShaderInfo{});
    shaders->merge(instanced(1.0F), 0);
    scene::SubModel *second = instanced(2.0F);
    shaders->merge(second, 0, implant);
    ASSERT_EQ(shaders->getInstances().size(), 1U);
    EXPECT_EQ(shaders->getInstances()[0].shader, implant.get());
    EXPECT_EQ(shaders->getInstances()[0].descriptorSet, second->getDescriptorSet());
    // The sort record names the sub-model's own shader, not the implant.
    EXPECT_EQ(shaders->getSortRender().shaderID,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(second->getShader(0))));
}

TEST_F(InstancedBufferTest, NewItemsAppendTheInstanceStreamAndSortByPriorities) {
    pass->setPriority(128);
    scene::SubModel *sub = instanced(5.0F, nullptr, true, 2);
    buffer->merge(sub, 1);
    const InstancedItem &item = buffer->getInstances().at(0);
    const auto &attributes = item.ia->getAttributes();
    ASSERT_EQ(attributes.size(), 2U);
    EXPECT_EQ(attributes[1].name, "a_tint");
    EXPECT_EQ(attributes[1].stream, 1U);
    EXPECT_TRUE(attributes[1].isInstanced);
    EXPECT_EQ(item.ia->getVertexBuffers().back(), item.vb);
    EXPECT_EQ(item.ia->getIndexBuffer(), indices);
    // Pass index 1, sub-model priority 128, pass priority 128.
    EXPECT_EQ(buffer->getSortRender().hash, 8421377U);
    EXPECT_EQ(buffer->getSortRender().passIndex, 1U);
}

TEST_F(InstancedBufferTest, UploadsCoverNonEmptyItemsOnlyAndClearKeepsBuffers) {
    auto *cmd = static_cast<gfx::CommandBuffer *>(device->getCommandBuffer());
    buffer->merge(instanced(1.0F), 0);
    buffer->merge(instanced(2.0F), 0);
    EXPECT_TRUE(buffer->hasPendingModels());
    device->log().clear();
    // Without a command buffer nothing is recorded and the items stay as they are.
    const InstancedItem &item = buffer->getInstances()[0];
    const uint32_t before = item.ia->getInstanceCount();
    buffer->uploadBuffers(nullptr);
    EXPECT_EQ(item.ia->getInstanceCount(), before);
    EXPECT_EQ(device->log().count("CommandBuffer.updateBuffer"), 0U);
    buffer->uploadBuffers(cmd);
    EXPECT_EQ(device->log().count("CommandBuffer.updateBuffer"), 1U);
    EXPECT_EQ(item.ia->getInstanceCount(), 2U);
    // Only the two instances written go up, never the unwritten rest of the storage.
    auto *recording = static_cast<gfx::test::RecordingCommandBuffer *>(cmd);
    EXPECT_EQ(recording->updatedBytes(item.vb).size(), 2U * item.stride);

    gfx::Buffer *vb = item.vb;
    buffer->clear();
    EXPECT_FALSE(buffer->hasPendingModels());
    device->log().clear();
    buffer->uploadBuffers(cmd);
    EXPECT_EQ(device->log().count("CommandBuffer.updateBuffer"), 0U);
    buffer->merge(instanced(3.0F), 0);
    EXPECT_TRUE(buffer->hasPendingModels());
    EXPECT_EQ(buffer->getInstances()[0].vb, vb);
}

// An index past the last entry would grow the list to index + 1, which wraps at the top.
TEST_F(InstancedBufferTest, DynamicOffsetsGrowWithZerosAndRefuseIndicesPastTheLast) {
    EXPECT_TRUE(buffer->setDynamicOffset(2, 64));
    EXPECT_EQ(buffer->dynamicOffsets(), (std::vector<uint32_t>{0, 0, 64}));
    EXPECT_TRUE(buffer->setDynamicOffset(63, 7));
    EXPECT_EQ(buffer->dynamicOffsets().size(), 64U);
    for (uint32_t index : {64U, 0xFFFFFFFFU}) {
        EXPECT_FALSE(buffer->setDynamicOffset(index, 1)) << index;
        EXPECT_EQ(buffer->dynamicOffsets().size(), 64U) << index;
    }
}

TEST_F(InstancedBufferTest, DestroyReleasesEveryItemAndThePassHandsOutThisKind) {
    buffer->merge(instanced(1.0F), 0);
    device->log().clear();
    buffer->destroy();
    EXPECT_TRUE(buffer->getInstances().empty());
    EXPECT_EQ(device->log().count("Buffer.doDestroy"), 1U);
    EXPECT_EQ(device->log().count("InputAssembler.doDestroy"), 1U);

    const auto saved = scene::getPassInstancedBufferFactory();
    InstancedBuffer::installFactory();
    EXPECT_NE(dynamic_cast<InstancedBuffer *>(pass->getInstancedBuffer()), nullptr);
    scene::setPassInstancedBufferFactory(saved);
}

// The shader handed to merge and the descriptor set of the merged sub-model stay alive while the
// item draws with them: script may let both go before the frame records the draw.
TEST_F(InstancedBufferTest, AnItemHoldsWhatItDrawsWithUntilCleared) {
    IntrusivePtr<gfx::Shader> shader(device->createShader({}));
    scene::SubModel *sub = instanced(1.0F);
    gfx::DescriptorSet *set = sub->getDescriptorSet();
    const uint32_t shaderRefs = shader->getRefCount();
    const uint32_t setRefs = set->getRefCount();
    buffer->merge(sub, 0, shader);
    ASSERT_EQ(buffer->getInstances().size(), 1U);
    EXPECT_EQ(buffer->getInstances()[0].shader, shader.get());
    EXPECT_EQ(shader->getRefCount(), shaderRefs + 1);
    EXPECT_EQ(set->getRefCount(), setRefs + 1);
    buffer->clear();
    EXPECT_EQ(shader->getRefCount(), shaderRefs);
    EXPECT_EQ(set->getRefCount(), setRefs);
}

} // namespace
} // namespace ox::pipeline
