// A steady frame of the render-graph pipeline (the graph set up again through the builders, then
// analysed, recorded and submitted) takes nothing from the heap: the graph lives in the pool
// beginSetup empties, the analysis and recording in the scratch pool, and builders reuse the
// blocks of the last frame's. Every operator new of this binary is counted.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuilderFixture.h"
#include "math/Vec4.h"
#include "gfx/empty/EmptyDevice.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "support/HeapCount.h"

namespace ox::render {
namespace {

constexpr uint32_t SIZE = 64;

// The no-op device (it keeps no log) under the builder fixture's layout.
struct SteadyFrameTest : test::BuilderFixture {
    gfx::Device *device{nullptr};
    std::unique_ptr<NativePipeline> pipeline;
    std::vector<std::string> targets{"colour", "blurred", "bloom", "final"};
    const std::string depth{"depth"};
    const std::string tex{"ox_tex"};
    const std::string matProj{"ox_matProj"};

    SteadyFrameTest() {
        gfx::Device::isSupportDetachDeviceThread = false;
        device = new gfx::EmptyDevice();
        device->initialize(gfx::DeviceInfo{});
        pipeline = std::make_unique<NativePipeline>(alloc, &layout);
        pipeline->activate(nullptr);
        for (const std::string &name : targets) {
            pipeline->addRenderTarget(name, gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
        }
        pipeline->addDepthStencil(depth, gfx::Format::DEPTH_STENCIL, SIZE, SIZE, ResourceResidency::MANAGED);
    }
    ~SteadyFrameTest() override {
        pipeline->destroy();
        pipeline.reset();
        device->destroy();
        device->release();
        gfx::Device::isSupportDetachDeviceThread = true;
    }

    // A chain of passes: the first draws colour and depth, each later one samples the one before
    // and carries a value; every pass has a queue with a value of its own.
    void frame() {
        pipeline->beginSetup();
        for (size_t i = 0; i < targets.size(); ++i) {
            std::unique_ptr<BasicRenderPassBuilder> pass(pipeline->addRenderPass(SIZE, SIZE, "Forward"));
            pass->addRenderTarget(targets[i], gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 0, 0, 1});
            if (i == 0) {
                pass->addDepthStencil(depth, gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
            } else {
                pass->addTexture(targets[i - 1], tex);
            }
            pass->setVec4(matProj, Vec4(1, 2, 3, 4));
            std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
            queue->setVec4(matProj, Vec4(4, 3, 2, 1));
        }
        pipeline->endSetup();
        pipeline->executeRenderGraph(pipeline->renderGraph);
        device->present();
    }
};

TEST_F(SteadyFrameTest, ASteadyFrameTakesNothingFromTheHeap) {
    for (int i = 0; i < 3; ++i) frame(); // warm-up: targets, render passes, pools and kept blocks
    const size_t before = ox::test::heapAllocations();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(ox::test::heapAllocations() - before, 0U);
    EXPECT_EQ(pipeline->renderGraph.numVertices(), 2 * targets.size()) << "the frame set up its graph";
}

} // namespace
} // namespace ox::render
