#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXShader.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "scene/SceneFixture.h"
#include "support/HeapCount.h"

namespace ox::pipeline {
namespace {

class PipelineStateManagerTest : public scene::test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        pass = makePass(description());
        shader = pass->getShaderVariant();
        vertices = device->createBuffer({gfx::BufferUsageBit::VERTEX, gfx::MemoryUsageBit::DEVICE, 36, 12});
        gfx::InputAssemblerInfo info;
        info.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0}};
        info.vertexBuffers = {vertices};
        ia = device->createInputAssembler(info);
        gfx::RenderPassInfo passInfo;
        passInfo.colorAttachments.resize(1);
        passInfo.colorAttachments[0].format = gfx::Format::RGBA8;
        renderPass = device->createRenderPass(passInfo);
    }
    void TearDown() override {
        PipelineStateManager::destroyAll();
        renderPass = nullptr;
        ia = nullptr;
        vertices = nullptr;
        pass = nullptr;
        SceneFixture::TearDown();
    }
    gfx::PipelineState *state(uint32_t subpass) {
        return PipelineStateManager::getOrCreatePipelineState(pass, shader, ia, renderPass, subpass);
    }

    IntrusivePtr<scene::Pass> pass;
    gfx::Shader *shader{nullptr};
    IntrusivePtr<gfx::Buffer> vertices;
    IntrusivePtr<gfx::InputAssembler> ia;
    IntrusivePtr<gfx::RenderPass> renderPass;
};

TEST_F(PipelineStateManagerTest, OneStatePerCombinationBuiltFromThePass) {
    device->log().clear();
    gfx::PipelineState *first = state(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(state(0), first);
    EXPECT_EQ(device->log().count("PipelineState.doInit"), 1U);
    EXPECT_EQ(first->getShader(), shader);
    EXPECT_EQ(first->getPipelineLayout(), pass->getPipelineLayout());
    EXPECT_EQ(first->getBlendState(), *pass->getBlendState());
    EXPECT_EQ(first->getDepthStencilState(), *pass->getDepthStencilState());
    EXPECT_EQ(first->getInputState().attributes, ia->getAttributes());
}

// The subpass is part of the key, not a shift of it: subpass 32 once shifted by nothing and
// handed out subpass 0's state.
TEST_F(PipelineStateManagerTest, EverySubpassGetsItsOwnState) {
    gfx::PipelineState *zero = state(0);
    for (uint32_t subpass : {1U, 32U}) {
        gfx::PipelineState *other = state(subpass);
        EXPECT_NE(other, zero) << subpass;
        EXPECT_EQ(other->getSubpass(), subpass) << subpass;
    }
    EXPECT_EQ(PipelineStateManager::size(), 3U);
}

// Two shaders of one pass (variants for two models' macro patches) on the same mesh layout and
// render pass each get their own state: one handed the other's would draw the first model with
// the second one's program.
TEST_F(PipelineStateManagerTest, EveryShaderGetsItsOwnState) {
    gfx::ShaderInfo info;
    info.name = "another variant";
    info.stages = {{gfx::ShaderStageFlagBit::VERTEX, "void main() {}"}, {gfx::ShaderStageFlagBit::FRAGMENT, "void main() {}"}};
    IntrusivePtr<gfx::Shader> other = device->createShader(info);
    ASSERT_NE(other, nullptr);
    gfx::PipelineState *first = state(0);
    gfx::PipelineState *second = PipelineStateManager::getOrCreatePipelineState(pass, other, ia, renderPass, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->getShader(), shader);
    EXPECT_EQ(second->getShader(), other.get());
}

// Every draw asks; a cached combination costs one lookup and no allocation.
TEST_F(PipelineStateManagerTest, ACachedStateCostsNoAllocation) {
    gfx::PipelineState *cached = state(0);
    const size_t before = ox::test::heapAllocations();
    gfx::PipelineState *again = state(0);
    const size_t cachedAllocations = ox::test::heapAllocations() - before;
    state(1); // a new combination does allocate: the count sees allocations
    EXPECT_EQ(again, cached);
    EXPECT_EQ(cachedAllocations, 0U);
    EXPECT_GT(ox::test::heapAllocations() - before, 0U);
}

TEST_F(PipelineStateManagerTest, DestroyAllForgetsEveryStateAndTheNextCallBuildsAgain) {
    state(0);
    device->log().clear();
    PipelineStateManager::destroyAll();
    EXPECT_EQ(PipelineStateManager::size(), 0U);
    EXPECT_EQ(device->log().count("PipelineState.doDestroy"), 1U);
    EXPECT_NE(state(0), nullptr);
    EXPECT_EQ(device->log().count("PipelineState.doInit"), 1U);
}

} // namespace
} // namespace ox::pipeline
