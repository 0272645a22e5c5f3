// The render context's per-frame cycle and the culling records it keeps: what a new record
// holds, what the start of a frame resets and what it keeps for reuse.

#include <gtest/gtest.h>

#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

struct ContextTest : ::testing::Test {
    gfx::test::RecordingDevice device;
    Allocator alloc;
};

TEST_F(ContextTest, NewAndClearedQueuesAndCullingHoldNothing) {
    NativeRenderQueue queue(alloc);
    auto expectFresh = [](const NativeRenderQueue &q) {
        EXPECT_EQ(q.camera, nullptr);
        EXPECT_EQ(q.sceneFlags, SceneFlags::NONE);
        EXPECT_EQ(q.lightByteOffset, 0xFFFFFFFFU);
        EXPECT_TRUE(q.empty());
    };
    expectFresh(queue);
    IntrusivePtr<pipeline::InstancedBuffer> buffer(new pipeline::InstancedBuffer(nullptr));
    queue.opaqueQueue.instances.push_back(DrawInstance{nullptr, 1, 2, 3.F, 4, 0});
    queue.opaqueInstancingQueue.instanceBuffers.push_back(buffer);
    queue.opaqueInstancingQueue.passInstances.emplace(nullptr, 0U);
    queue.sceneFlags = SceneFlags::OPAQUE;
    queue.lightByteOffset = 256;
    queue.camera = reinterpret_cast<const scene::Camera *>(0x8);
    EXPECT_FALSE(queue.empty());
    queue.clear();
    expectFresh(queue);
    EXPECT_EQ(queue.opaqueInstancingQueue.instanceBuffers.size(), 1U) << "instancing buffers stay for reuse";

    SceneCulling culling(alloc);
    EXPECT_EQ(culling.numFrustumCulling + culling.numLightBoundsCulling + culling.numRenderQueues, 0U);
    EXPECT_TRUE(culling.enableLightCulling);
    culling.frustumCullingResults.emplace_back(std::vector<const scene::Model *>(40, nullptr));
    culling.lightBoundsCullingResults.push_back(LightBoundsCullingResult{{nullptr}, 64});
    culling.renderQueues.emplace_back(std::move(queue));
    culling.renderQueues.back().sceneFlags = SceneFlags::BLEND;
    culling.renderQueueIndex.emplace(NativeRenderQueueKey{0, 0, 1}, 0U);
    culling.sceneQueryIndex.emplace(3U, SceneQuery{0, 0, 0});
    culling.frustumCullings.emplace(std::piecewise_construct, std::forward_as_tuple(nullptr), std::forward_as_tuple());
    culling.numFrustumCulling = culling.numLightBoundsCulling = culling.numRenderQueues = 1;
    const size_t capacity = culling.frustumCullingResults[0].capacity();

    culling.clear();
    EXPECT_EQ(culling.numFrustumCulling + culling.numLightBoundsCulling + culling.numRenderQueues, 0U);
    EXPECT_TRUE(culling.frustumCullings.empty() && culling.renderQueueIndex.empty() && culling.sceneQueryIndex.empty());
    ASSERT_EQ(culling.frustumCullingResults.size(), 1U);
    EXPECT_TRUE(culling.frustumCullingResults[0].empty());
    EXPECT_EQ(culling.frustumCullingResults[0].capacity(), capacity) << "storage is kept for the next frame";
    EXPECT_EQ(culling.lightBoundsCullingResults[0].lightByteOffset, 0xFFFFFFFFU);
    EXPECT_TRUE(culling.lightBoundsCullingResults[0].instances.empty());
    EXPECT_TRUE(culling.renderQueues[0].empty());
    EXPECT_EQ(culling.renderQueues[0].sceneFlags, SceneFlags::NONE);
}

TEST_F(ContextTest, NewLightResourceHoldsSixteenUnboundLights) {
    const LightResource lights(alloc);
    EXPECT_EQ(lights.maxNumLights, 16U);
    EXPECT_EQ(lights.binding, 0xFFFFFFFFU);
    EXPECT_FALSE(lights.resized);
    EXPECT_EQ(lights.elementSize, 0U);
}

TEST_F(ContextTest, AFramesGroupEndsAtTheNextFrameAndPoolsComeBack) {
    NativeRenderContext context(std::make_unique<gfx::DefaultResource>(&device), alloc);
    context.layoutGraphResources.emplace_back();
    LayoutGraphNodeResource &node = context.layoutGraphResources.back();
    node.uniformBuffers.emplace(std::piecewise_construct, std::forward_as_tuple(0U), std::forward_as_tuple())
        .first->second.init(&device, 128, false);
    BufferPool &pool = node.uniformBuffers.at(0).bufferPool;

    IntrusivePtr<pipeline::InstancedBuffer> instancing(new pipeline::InstancedBuffer(nullptr));
    const size_t createdBefore = device.log().count("Buffer.doInit");
    const int perFrame[] = {3, 2, 2, 3};
    for (int frame = 0; frame < 4; ++frame) {
        // The start of a frame, as the execution runs it.
        const uint64_t v = context.nextFenceValue++;
        context.clearPreviousResources(v);
        EXPECT_TRUE(context.resourceGroups.empty()) << "frame " << frame;
        EXPECT_EQ(instancing->getRefCount(), 1U);
        EXPECT_TRUE(pool.currentBuffers.empty());
        for (int i = 0; i < perFrame[frame]; ++i) pool.allocateBuffer();
        context.resourceGroups.emplace(v + 1, ResourceGroup(alloc)).first->second.instancingBuffers.insert(instancing);
        EXPECT_EQ(instancing->getRefCount(), 2U);
    }
    EXPECT_EQ(device.log().count("Buffer.doInit") - createdBefore, 3U) << "frames after the first create nothing";
}

} // namespace
} // namespace ox::render
