// Whole frames of the render-graph pipeline over the recording device: what reaches the command
// buffer and the queue, in order, for graphs built through the builders.

#include <gtest/gtest.h>

#include "BuilderFixture.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/pipeline/custom/NativePipeline.h"
#include "renderer/support/RecordingDevice.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

using gfx::test::callText;

struct FrameTest : test::BuilderFixture {
    gfx::test::RecordingDevice device;
    std::unique_ptr<NativePipeline> pipeline;

    FrameTest() {
        EXPECT_TRUE(device.initialize(gfx::DeviceInfo{}));
        pipeline = std::make_unique<NativePipeline>(alloc, &layout);
        pipeline->activate(nullptr);
        device.log().clear();
    }
    ~FrameTest() override {
        pipeline->destroy();
        pipeline.reset();
        device.destroy();
    }

    NativePipeline &p() { return *pipeline; }
    const void *cmd() const { return pipeline->getCommandBuffers().front(); }
    const void *queue() { return device.getQueue(); }

    // One frame of whatever the graph holds now; the texts of the command-buffer and queue calls.
    std::vector<std::string> frame() {
        device.log().clear();
        p().executeRenderGraph(p().renderGraph);
        std::vector<std::string> calls;
        for (const auto &record : device.log().take()) {
            if (record.name.starts_with("CommandBuffer.") || record.name.starts_with("Queue.")) {
                calls.push_back(record.text());
            }
        }
        return calls;
    }
    size_t created(std::string_view kind) {
        size_t n = 0;
        for (const auto &record : device.log().records()) n += record.name == std::string(kind) + ".doInit";
        return n;
    }
    static std::string begin() { return callText("CommandBuffer.begin", {nullptr, 0, nullptr}); }
    std::string submit() { return callText("Queue.submit", {cmd(), 1}); }

    // A raster pass of the given size clearing one managed target to red.
    std::unique_ptr<BasicRenderPassBuilder> clearPass(uint32_t width, uint32_t height, const char *target = "rt") {
        if (!p().containsResource(target)) {
            p().addRenderTarget(target, gfx::Format::RGBA8, width, height, ResourceResidency::MANAGED);
        }
        auto pass = own(p().addRenderPass(width, height, "Forward"));
        pass->addRenderTarget(target, gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
        return pass;
    }
};

TEST_F(FrameTest, AnEmptyGraphStillBeginsEndsAndSubmitsAndAdvancesBothCounters) {
    p().beginSetup();
    const uint64_t contextFence = p().nativeContext.nextFenceValue;
    const uint64_t resourceFence = p().resourceGraph.nextFenceValue;
    EXPECT_EQ(frame(), (std::vector<std::string>{begin(), callText("CommandBuffer.end"), submit()}));
    EXPECT_EQ(p().nativeContext.nextFenceValue, contextFence + 1);
    EXPECT_EQ(p().resourceGraph.nextFenceValue, resourceFence + 1);
}

TEST_F(FrameTest, AClearPassIsRecordedWithItsRenderPassMadeOnceAndReused) {
    p().beginSetup();
    auto pass = clearPass(8, 6);
    const auto first = frame();
    ASSERT_EQ(first.size(), 6U) << ::testing::PrintToString(first);
    EXPECT_EQ(first[0], begin());
    EXPECT_TRUE(first[1].starts_with("CommandBuffer.beginRenderPass ")) << first[1];
    EXPECT_TRUE(first[1].ends_with(" 0 0 8 6 1/0/0/1; 0 0 null 0")) << first[1];
    EXPECT_EQ(first[2], callText("CommandBuffer.setViewport", {0, 0, 8, 6, 0.0, 1.0}));
    EXPECT_EQ(first[3], callText("CommandBuffer.endRenderPass"));
    EXPECT_EQ(first[4], callText("CommandBuffer.end"));
    EXPECT_EQ(first[5], submit());

    // The next frame builds the same pass again: nothing new is made, the same calls arrive.
    p().beginSetup();
    pass = clearPass(8, 6);
    device.log().clear();
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(created("RenderPass") + created("Framebuffer") + created("Texture"), 0U);
}

} // namespace
} // namespace ox::render
