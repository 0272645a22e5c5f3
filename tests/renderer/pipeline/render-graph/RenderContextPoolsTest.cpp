// Buffer and descriptor-set pools over the recording device: what each frame creates, what it
// reuses, and what re-initialising keeps.

#include <gtest/gtest.h>

#include "renderer/pipeline/render-graph/execution/RenderContextPools.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

struct PoolsTest : ::testing::Test {
    gfx::test::RecordingDevice device;
    Allocator alloc;
    size_t created(const char *name) { return device.log().count(name); }
};

TEST_F(PoolsTest, FramesReuseWhatEarlierFramesCreated) {
    BufferPool pool(alloc);
    pool.init(&device, 256, false);
    gfx::Buffer *first = pool.allocateBuffer();
    EXPECT_EQ(first->getSize(), 256U);
    EXPECT_EQ(first->getStride(), 256U);
    EXPECT_EQ(first->getUsage(), gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST);
    EXPECT_EQ(first->getMemUsage(), gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST);
    pool.allocateBuffer();
    gfx::Buffer *third = pool.allocateBuffer();
    EXPECT_EQ(created("Buffer.doInit"), 3U);
    EXPECT_EQ(pool.currentBuffers.size(), 3U);
    EXPECT_TRUE(pool.freeBuffers.empty());

    pool.syncResources();
    // The most recently returned buffer comes out first.
    EXPECT_EQ(pool.allocateBuffer(), third);
    pool.allocateBuffer();
    EXPECT_EQ(created("Buffer.doInit"), 3U) << "a frame that needs fewer buffers creates none";
    EXPECT_EQ(pool.freeBuffers.size(), 1U);

    // Steady frames of two create nothing more.
    for (int frame = 0; frame < 5; ++frame) {
        pool.syncResources();
        pool.allocateBuffer();
        pool.allocateBuffer();
    }
    EXPECT_EQ(created("Buffer.doInit"), 3U);

    // A new size applies to buffers created afterwards only.
    pool.syncResources();
    pool.init(&device, 64, false);
    for (int i = 0; i < 4; ++i) pool.allocateBuffer();
    EXPECT_EQ(pool.currentBuffers.back()->getSize(), 64U);
    EXPECT_EQ(pool.currentBuffers.front()->getSize(), 256U);
}

TEST_F(PoolsTest, DynamicPoolsHandOutViewsAndUploadIntoTheBufferBehind) {
    UniformBlockResource block(alloc);
    block.cpuBuffer.assign(16, 7);
    block.init(&device, 64, true);
    ASSERT_EQ(block.cpuBuffer.size(), 64U);
    EXPECT_EQ(block.cpuBuffer[15], 7);
    EXPECT_EQ(block.cpuBuffer[16], 0);

    gfx::Buffer *view = block.createFromCpuBuffer();
    ASSERT_TRUE(view->isBufferView());
    EXPECT_EQ(view->getSize(), 64U);
    EXPECT_EQ(view->getOffset(), 0U);
    gfx::Buffer *behind = block.bufferPool.currentBuffers.back().get();
    EXPECT_EQ(device.log().namesFor(behind).back(), "Buffer.update");
    EXPECT_TRUE(device.log().namesFor(view).size() == 1U) << "the view itself is not written";
}

TEST_F(PoolsTest, DescriptorSetsComeBackAndTheLayoutIsReplaced) {
    IntrusivePtr<gfx::DescriptorSetLayout> first(device.createDescriptorSetLayout(gfx::DescriptorSetLayoutInfo{}));
    IntrusivePtr<gfx::DescriptorSetLayout> second(device.createDescriptorSetLayout(gfx::DescriptorSetLayoutInfo{}));
    DescriptorSetPool pool(alloc);
    EXPECT_EQ(pool.getCurrentDescriptorSet(), nullptr);
    pool.init(&device, first);
    EXPECT_EQ(first->getRefCount(), 2U);
    gfx::DescriptorSet *a = pool.allocateDescriptorSet();
    gfx::DescriptorSet *b = pool.allocateDescriptorSet();
    EXPECT_EQ(pool.getCurrentDescriptorSet(), b);
    pool.syncDescriptorSets();
    EXPECT_EQ(pool.getCurrentDescriptorSet(), nullptr) << "nothing handed out this frame";
    EXPECT_EQ(pool.allocateDescriptorSet(), b);
    EXPECT_EQ(pool.allocateDescriptorSet(), a);
    EXPECT_EQ(created("DescriptorSet.doInit"), 2U);

    const uint32_t held = first->getRefCount();
    pool.init(&device, second);
    EXPECT_EQ(first->getRefCount(), held - 1) << "the pool let go of its first layout";
    EXPECT_EQ(a->getLayout(), first.get()) << "pooled sets keep the layout they were made with";

    LayoutGraphNodeResource node(alloc);
    node.descriptorSetPool.init(&device, second);
    node.uniformBuffers.emplace(std::piecewise_construct, std::forward_as_tuple(1U), std::forward_as_tuple())
        .first->second.init(&device, 32, false);
    node.uniformBuffers.at(1).bufferPool.allocateBuffer();
    node.descriptorSetPool.allocateDescriptorSet();
    node.syncResources();
    EXPECT_EQ(node.uniformBuffers.at(1).bufferPool.freeBuffers.size(), 1U);
    EXPECT_EQ(node.descriptorSetPool.freeDescriptorSets.size(), 1U);
}

} // namespace
} // namespace ox::render
