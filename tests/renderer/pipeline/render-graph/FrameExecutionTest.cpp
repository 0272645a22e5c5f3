// Whole frames of the render-graph pipeline over the recording device: what reaches the command
// buffer and the queue, in order, for graphs built through the builders.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "PipelineFixture.h"
#include "gfx/base/GFXQueue.h"
#include "scene/Camera.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

using gfx::test::callText;

struct FrameTest : test::PipelineFixture {
    std::vector<gfx::test::CallRecord> lastFrame;

    FrameTest() { start(); }

    NativePipeline &p() { return *pipeline; }
    const void *cmd() const { return pipeline->getCommandBuffers().front(); }
    const void *queue() { return device.getQueue(); }

    // One frame of whatever the graph holds now; the texts of the command-buffer and queue calls.
    std::vector<std::string> frame() {
        device.log().clear();
        p().executeRenderGraph(p().renderGraph);
        std::vector<std::string> calls;
        lastFrame = device.log().take();
        for (const auto &record : lastFrame) {
            if (record.name.starts_with("CommandBuffer.") || record.name.starts_with("Queue.")) {
                calls.push_back(record.text());
            }
        }
        return calls;
    }
    // Objects of that kind the last frame made.
    size_t created(std::string_view kind) const {
        size_t n = 0;
        for (const auto &record : lastFrame) n += record.name == std::string(kind) + ".doInit";
        return n;
    }
    static std::string begin() { return callText("CommandBuffer.begin", {nullptr, 0, nullptr}); }
    IntrusivePtr<scene::RenderWindow> offscreenWindow(uint32_t width, uint32_t height) {
        services::RenderWindowInfo info;
        info.width = width;
        info.height = height;
        info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        IntrusivePtr<scene::RenderWindow> window(new scene::RenderWindow());
        EXPECT_TRUE(window->initialize(&device, info));
        return window;
    }
    size_t renderPassesBegun(const std::vector<std::string> &calls) const {
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string &call) {
            return call.starts_with("CommandBuffer.beginRenderPass ");
        }));
    }
    std::string submit() { return callText("Queue.submit", {cmd(), 1}); }
    // Whether a kept framebuffer draws into the texture, and the texture is that wide (0: any).
    bool drawsInto(const gfx::Texture *texture, uint32_t width = 0) const {
        if (!texture || (width != 0 && texture->getWidth() != width)) return false;
        for (const auto &[key, entry] : pipeline->resourceGraph.renderPasses) {
            const gfx::Framebuffer *framebuffer = entry.framebuffer.get();
            if (!framebuffer) continue;
            const auto &colors = framebuffer->getColorTextures();
            if (std::find(colors.begin(), colors.end(), texture) != colors.end() ||
                framebuffer->getDepthStencilTexture() == texture) {
                return true;
            }
        }
        return false;
    }

    // Frames (each after setUp) until one issues kept commands, each beginning that many render
    // passes; the one that issues them makes the calls of the frame before it. False when none of
    // five does. `previous` holds the last frame's calls.
    bool settleOnKeptCommands(const NativePipeline::FrameStageTimes &times, std::vector<std::string> &previous,
                              size_t renderPasses, const std::function<void()> &setUp = {}) {
        for (int i = 0; i < 5; ++i) {
            const uint32_t before = times.reissuedFrames;
            if (setUp) setUp();
            const auto calls = frame();
            EXPECT_EQ(renderPassesBegun(calls), renderPasses);
            const bool reissued = times.reissuedFrames != before;
            if (reissued) {
                EXPECT_EQ(calls, previous);
            }
            previous = calls;
            if (reissued) return true;
        }
        return false;
    }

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
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(created("RenderPass") + created("Framebuffer") + created("Texture"), 0U);
}

// A frame's render-pass descriptions reuse the storage of the frame before: a pass made after a
// larger one carries only its own attachments.
TEST_F(FrameTest, ARenderPassMadeAfterALargerOneHasOnlyItsOwnAttachments) {
    p().beginSetup();
    p().addRenderTarget("depth", gfx::Format::DEPTH_STENCIL, 8, 6, ResourceResidency::MANAGED);
    auto wide = clearPass(8, 6, "a");
    p().addRenderTarget("b", gfx::Format::RGBA8, 8, 6, ResourceResidency::MANAGED);
    wide->addRenderTarget("b", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{});
    wide->addDepthStencil("depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
    frame();
    ASSERT_EQ(created("RenderPass"), 1U);

    p().beginSetup();
    auto narrow = clearPass(8, 6, "c");
    frame();
    ASSERT_EQ(created("RenderPass"), 1U);
    size_t checked = 0;
    for (const auto &[key, entry] : p().resourceGraph.renderPasses) {
        if (key.rasterViews.size() != 1) continue;
        EXPECT_EQ(entry.renderPass->getColorAttachments().size(), 1U);
        EXPECT_EQ(entry.renderPass->getDepthStencilAttachment().format, gfx::Format::UNKNOWN);
        EXPECT_EQ(entry.renderPass->getDepthStencilResolveAttachment().format, gfx::Format::UNKNOWN);
        ++checked;
    }
    EXPECT_EQ(checked, 1U);
}

// The render area stays inside the pass whatever the viewport; the viewport itself is set as given
// (a zero one meaning the whole pass).
TEST_F(FrameTest, PassViewportsAndRenderAreas) {
    const std::vector<std::pair<gfx::Viewport, std::pair<std::string, std::string>>> cases{
        {{0, 0, 0, 0}, {" 0 0 8 6 ", callText("CommandBuffer.setViewport", {0, 0, 8, 6, 0.0, 1.0})}},
        {{-10, -10, 30, 30}, {" 0 0 8 6 ", callText("CommandBuffer.setViewport", {-10, -10, 30, 30, 0.0, 1.0})}},
        {{2, 1, 4, 0}, {" 2 1 4 0 ", callText("CommandBuffer.setViewport", {2, 1, 4, 0, 0.0, 1.0})}},
        // An offset beyond the pass leaves nothing to render rather than a wrapped-round size.
        {{20, 3, 5, 5}, {" 20 3 0 3 ", callText("CommandBuffer.setViewport", {20, 3, 5, 5, 0.0, 1.0})}},
    };
    for (const auto &[viewport, expected] : cases) {
        p().beginSetup();
        auto pass = clearPass(8, 6);
        pass->setViewport(viewport);
        const auto calls = frame();
        ASSERT_EQ(calls.size(), 6U);
        const std::string &begin = calls[1];
        const size_t areaAt = begin.find(' ', begin.find(' ', begin.find(' ') + 1) + 1);
        EXPECT_EQ(begin.substr(areaAt, expected.first.size()), expected.first) << begin;
        EXPECT_EQ(calls[2], expected.second);
    }
}

TEST_F(FrameTest, AQueueViewportIsSetAndThePassViewportRestoredAfterIt) {
    p().beginSetup();
    auto pass = clearPass(8, 6);
    auto plain = own(pass->addQueue());
    auto framed = own(pass->addQueue());
    framed->setViewport({1, 2, 3, 4, 0.F, 1.F});
    const auto calls = frame();
    const std::vector<std::string> expected{
        callText("CommandBuffer.setViewport", {0, 0, 8, 6, 0.0, 1.0}), // the pass
        callText("CommandBuffer.setViewport", {1, 2, 3, 4, 0.0, 1.0}), // the framed queue
        callText("CommandBuffer.setViewport", {0, 0, 8, 6, 0.0, 1.0}), // back to the pass
    };
    ASSERT_EQ(calls.size(), 8U) << ::testing::PrintToString(calls);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.begin() + 5), expected);
    EXPECT_EQ(calls[5], callText("CommandBuffer.endRenderPass"));
}

TEST_F(FrameTest, PassesDifferingOnlyInViewportShareOneRenderPassAndFramebuffer) {
    p().beginSetup();
    auto a = clearPass(8, 6);
    auto b = clearPass(8, 6);
    b->setViewport({1, 1, 2, 2, 0.F, 1.F});
    auto c = clearPass(8, 6, "other");
    const auto calls = frame();
    std::vector<std::string> targets; // render pass and framebuffer of each beginRenderPass
    for (const auto &call : calls) {
        if (!call.starts_with("CommandBuffer.beginRenderPass ")) continue;
        const size_t first = call.find(' ') + 1;
        targets.push_back(call.substr(first, call.find(' ', call.find(' ', first) + 1) - first));
    }
    ASSERT_EQ(targets.size(), 3U);
    EXPECT_EQ(targets[0], targets[1]);
    EXPECT_NE(targets[0], targets[2]);
    EXPECT_EQ(created("RenderPass"), 2U);
    EXPECT_EQ(created("Framebuffer"), 2U);
}

// Clear values are no part of the render-pass cache key: a kept render pass begins with the
// values of the frame that records it, not with those of the frame that made it.
TEST_F(FrameTest, AKeptRenderPassClearsToTheValuesOfTheFrameThatRecordsIt) {
    p().addDepthStencil("depth", gfx::Format::DEPTH_STENCIL, 8, 6, ResourceResidency::MANAGED);
    const struct {
        gfx::Color color;
        float depth;
        uint8_t stencil;
        const char *begins;
    } frames[] = {
        {{1, 0, 0, 1}, 1.F, 0, " 0 0 8 6 1/0/0/1; 1 0 null 0"},
        {{1, 0, 0, 1}, 1.F, 0, " 0 0 8 6 1/0/0/1; 1 0 null 0"},
        {{0, 1, 0, 1}, 0.5F, 3, " 0 0 8 6 0/1/0/1; 0.5 3 null 0"},
        {{0, 0, 1, 1}, 0.F, 7, " 0 0 8 6 0/0/1/1; 0 7 null 0"},
    };
    for (const auto &f : frames) {
        p().beginSetup();
        if (!p().containsResource("rt")) p().addRenderTarget("rt", gfx::Format::RGBA8, 8, 6, ResourceResidency::MANAGED);
        auto pass = own(p().addRenderPass(8, 6, "Forward"));
        pass->addRenderTarget("rt", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, f.color);
        pass->addDepthStencil("depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, f.depth, f.stencil);
        const auto calls = frame();
        ASSERT_GE(calls.size(), 2U);
        EXPECT_TRUE(calls[1].ends_with(f.begins)) << calls[1];
    }
    EXPECT_EQ(p().resourceGraph.renderPasses.size(), 1U); // one kept pass served every frame
}

// A view that takes another clear colour without a builder call leaves the graph's analysis kept:
// the frame still clears to the colour the view holds now.
TEST_F(FrameTest, AViewsNewClearColourIsTakenWhileTheAnalysisIsKept) {
    auto pass = clearPass(8, 6);
    for (const auto &[colour, begins] : {std::pair{gfx::Color{1, 0, 0, 1}, " 1/0/0/1;"},
                                         std::pair{gfx::Color{0, 1, 0, 1}, " 0/1/0/1;"}}) {
        get(RasterPassTag{}, node(pass), p().renderGraph).rasterViews.begin()->second.clearColor = colour;
        const auto calls = frame();
        ASSERT_GE(calls.size(), 2U);
        EXPECT_NE(calls[1].find(begins), std::string::npos) << calls[1];
    }
}

std::vector<uint32_t> counters(const PipelineStatistics &s) {
    return {s.numRenderPasses,      s.numManagedTextures,       s.totalManagedTextures, s.numUploadBuffers,
            s.numUploadBufferViews, s.numFreeUploadBuffers,     s.numFreeUploadBufferViews,
            s.numDescriptorSets,    s.numFreeDescriptorSets,    s.numInstancingBuffers, s.numInstancedBatches};
}

// Each executed frame counts what it used: passes, managed textures alive against declared, and
// the pooled device objects it took against those it left unused.
TEST_F(FrameTest, StatisticsCountWhatTheLastFrameUsed) {
    EXPECT_EQ(counters(p().statistics), std::vector<uint32_t>(11, 0));
    // Pooled objects a frame before took: the next frame starts by giving them back.
    LayoutGraphNodeResource &node = p().nativeContext.layoutGraphResources.at(forward);
    node.descriptorSetPool.init(&device, IntrusivePtr<gfx::DescriptorSetLayout>(
                                             device.createDescriptorSetLayout(gfx::DescriptorSetLayoutInfo{})));
    node.descriptorSetPool.allocateDescriptorSet();
    node.descriptorSetPool.allocateDescriptorSet();
    UniformBlockResource &block = node.uniformBuffers.emplace(7, UniformBlockResource(alloc)).first->second;
    block.init(&device, 64, true);
    block.createFromCpuBuffer();

    p().beginSetup();
    auto a = clearPass(8, 6, "a");
    auto b = clearPass(8, 6, "b");
    frame();
    EXPECT_EQ(counters(p().statistics), (std::vector<uint32_t>{2, 2, 2, 0, 0, 1, 1, 0, 2, 0, 0}));

    p().beginSetup();
    a = clearPass(8, 6, "a");
    frame(); // "b" unused: released
    EXPECT_EQ(counters(p().statistics), (std::vector<uint32_t>{1, 1, 2, 0, 0, 1, 1, 0, 2, 0, 0}));
}

TEST_F(FrameTest, ResolveAndMovePassesAloneRecordNothing) {
    p().addRenderTarget("a", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
    p().addRenderTarget("b", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
    p().beginSetup();
    p().addResolvePass({ResolvePair("a", "b", ResolveFlags::COLOR, gfx::ResolveMode::AVERAGE,
                                    gfx::ResolveMode::SAMPLE_ZERO, alloc)});
    EXPECT_EQ(frame(), (std::vector<std::string>{begin(), callText("CommandBuffer.end"), submit()}));
}

// Copies and uploads: only texture-to-texture copies and uploads into buffers are recorded, each
// kept within what its resources hold.
TEST_F(FrameTest, CopiesAndUploadsStayWithinTheirResources) {
    p().addBuffer("buf", 256, ResourceFlags::NONE, ResourceResidency::MANAGED);
    p().addTexture("src", gfx::TextureType::TEX2D, gfx::Format::RGBA8, 8, 8, 1, 1, 2, gfx::SampleCount::X1,
                   ResourceFlags::NONE, ResourceResidency::MANAGED);
    p().addTexture("dst", gfx::TextureType::TEX2D, gfx::Format::RGBA8, 8, 8, 1, 1, 2, gfx::SampleCount::X1,
                   ResourceFlags::NONE, ResourceResidency::MANAGED);
    p().addTexture("big", gfx::TextureType::TEX2D, gfx::Format::RGBA8, 512, 512, 1, 1, 2, gfx::SampleCount::X1,
                   ResourceFlags::NONE, ResourceResidency::MANAGED);
    p().beginSetup();
    p().addCopyPass({CopyPair("buf", "dst", 1, 1, 0, 0, 0, 0, 0, 0, alloc),   // a buffer source: nothing
                     CopyPair("src", "dst", 2, 1, 0, 0, 0, 0, 0, 0, alloc),   // two levels, 8x8 then 4x4
                     CopyPair("src", "dst", 9, 1, 1, 0, 0, 1, 0, 0, alloc),   // from level 1: one region, 4x4
                     CopyPair("big", "dst", 2, 1, 0, 0, 0, 0, 0, 0, alloc),   // 512 into 8: the target's 8x8, 4x4
                     CopyPair("big", "dst", 1, 1, 1, 0, 0, 1, 0, 0, alloc)}); // level 1 (256) into level 1: 4x4
    std::vector<UploadPair> uploads;
    uploads.emplace_back(std::vector<uint8_t>(1U << 20U, 7), "buf", 1, 1, 0, 0, 0, alloc); // cut to 256 bytes
    uploads.emplace_back(std::vector<uint8_t>(16, 7), "src", 1, 1, 0, 0, 0, alloc);        // a texture: nothing
    p().addUploadPass(uploads);
    std::vector<std::string> recorded;
    const std::string out = ox::test::captureStdout([&] {
        for (const auto &call : frame()) {
            if (call.starts_with("CommandBuffer.copyTexture") || call.starts_with("CommandBuffer.updateBuffer")) {
                recorded.push_back(call.substr(call.find(' ')) + call.substr(0, call.find(' ')));
            }
        }
    });
    ASSERT_EQ(recorded.size(), 5U) << ::testing::PrintToString(recorded);
    EXPECT_TRUE(recorded[0].ends_with(" 8x8x1;4x4x1; 2CommandBuffer.copyTexture")) << recorded[0];
    EXPECT_TRUE(recorded[1].ends_with(" 4x4x1; 1CommandBuffer.copyTexture")) << recorded[1];
    EXPECT_TRUE(recorded[2].ends_with(" 8x8x1;4x4x1; 2CommandBuffer.copyTexture")) << recorded[2];
    EXPECT_TRUE(recorded[3].ends_with(" 4x4x1; 1CommandBuffer.copyTexture")) << recorded[3];
    EXPECT_TRUE(recorded[4].ends_with(" 256 7 7CommandBuffer.updateBuffer")) << recorded[4];
    EXPECT_NE(out.find("cut to the buffer"), std::string::npos);
}

// Script may destroy an off-screen window, and let it be collected, after naming it for the frame
// and before the frame runs: the graph still holds it, the passes drawing into it are left out
// with one warning, and the other passes are recorded as usual, in this frame and the next.
TEST_F(FrameTest, PassesIntoAWindowDestroyedBeforeTheFrameAreSkippedWithOneWarning) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    p().beginSetup();
    p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    auto intoWindow = clearPass(8, 6, "win");
    auto intoTarget = clearPass(8, 6, "rt");
    EXPECT_EQ(renderPassesBegun(frame()), 2U);

    p().beginSetup();
    p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    intoWindow = clearPass(8, 6, "win");
    intoTarget = clearPass(8, 6, "rt");
    window->destroy();
    window = nullptr;
    std::vector<std::string> calls;
    std::string out = ox::test::captureStdout([&] { calls = frame(); });
    EXPECT_EQ(renderPassesBegun(calls), 1U) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls.back(), submit());
    const std::string warning = "window 'win' has no colour texture";
    ASSERT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos) << out;

    out = ox::test::captureStdout([&] { calls = frame(); });
    EXPECT_EQ(renderPassesBegun(calls), 1U);
    EXPECT_EQ(out.find(warning), std::string::npos) << out;
}

// A queue naming a camera that has no scene, a camera destroyed after it was named, or a scene
// destroyed after it was named: culling gives it nothing, so its pass is left out with one warning
// (not one per frame) and the other passes are recorded, in this frame and the next.
TEST_F(FrameTest, PassesOfAQueueWhoseCameraOrSceneIsGoneAreSkippedWithOneWarning) {
    IntrusivePtr<scene::RenderScene> renderScene(new scene::RenderScene());
    IntrusivePtr<scene::Camera> sceneCamera;
    const std::vector<std::pair<const char *, std::function<void()>>> cases{
        {"a camera without a scene", [] {}},
        {"a destroyed camera", [&] { sceneCamera->destroy(); }},
        {"a destroyed scene", [&] { renderScene->destroy(); }},
    };
    for (const auto &[what, end] : cases) {
        sceneCamera = new scene::Camera(nullptr);
        renderScene->initialize(services::RenderSceneInfo{"gone"});
        if (std::string(what) != "a camera without a scene") sceneCamera->attachToScene(renderScene.get());
        std::vector<std::string> calls;
        std::string out;
        for (int f = 0; f < 2; ++f) {
            p().beginSetup();
            auto gone = clearPass(8, 6, "rt");
            own(own(gone->addQueue())->addScene(sceneCamera.get(), SceneFlags::OPAQUE, nullptr, renderScene.get()));
            if (std::string(what) == "a camera without a scene") {
                own(own(gone->addQueue())->addScene(sceneCamera.get(), SceneFlags::OPAQUE));
            }
            auto kept = clearPass(8, 6, "other");
            end();
            out += ox::test::captureStdout([&] { calls = frame(); });
            EXPECT_EQ(renderPassesBegun(calls), 1U) << what << ::testing::PrintToString(calls);
            EXPECT_EQ(calls.back(), submit()) << what;
        }
        const std::string warning = "name a camera or scene that is gone";
        ASSERT_NE(out.find(warning), std::string::npos) << what << out;
        EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos) << what << out;
        EXPECT_EQ(out.find("render graph frame failed"), std::string::npos) << what << out;
    }
}

// A graph drawn again with the analysis of the frame before, kept or set up again alike, replays
// the order its passes were last recorded in. A pass added or left out is recorded, and replayed
// from the frame after; a window lost while the order is replayed has its passes left out as in
// any frame, and the order is not replayed while it is lost.
TEST_F(FrameTest, AGraphReplaysItsPassOrderAndSeesAPassAddedOrLeftOutAndALostWindow) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    NativePipeline::FrameStageTimes times;
    p().stageTimes = &times;
    std::vector<std::unique_ptr<BasicRenderPassBuilder>> passes;
    const auto setUp = [&](bool other) {
        p().beginSetup();
        p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
        if (!p().containsResource("other")) {
            p().addRenderTarget("other", gfx::Format::RGBA8, 8, 6, ResourceResidency::MANAGED);
        }
        passes.clear();
        passes.push_back(clearPass(8, 6, "win"));
        passes.push_back(clearPass(8, 6, "rt"));
        if (other) passes.push_back(clearPass(8, 6, "other"));
    };
    setUp(false);
    const auto first = frame();
    EXPECT_EQ(renderPassesBegun(first), 2U);
    EXPECT_EQ(frame(), first); // analysed again: the first frame moved the states it starts from
    EXPECT_EQ(times.replayedFrames, 0U);

    // Kept, then set up again: each frame, replayed or not, draws the passes the graph holds.
    const struct {
        const char *change;
        std::function<void()> apply;
        size_t passes;
        bool replayed;
    } steps[] = {
        {"the kept graph", [] {}, 2, true},
        {"a pass added to the kept graph", [&] { passes.push_back(clearPass(8, 6, "other")); }, 3, false},
        {"the kept graph again", [] {}, 3, true},
        {"the same graph set up again", [&] { setUp(true); }, 3, true},
        {"a pass left out", [&] { setUp(false); }, 2, false},
        {"the same graph set up again", [&] { setUp(false); }, 2, true},
    };
    for (const auto &step : steps) {
        step.apply();
        const uint32_t replayedBefore = times.replayedFrames;
        const auto calls = frame();
        EXPECT_EQ(renderPassesBegun(calls), step.passes) << step.change << ": " << ::testing::PrintToString(calls);
        EXPECT_EQ(times.replayedFrames - replayedBefore, step.replayed ? 1U : 0U) << step.change;
        if (step.passes == 2) {
            EXPECT_EQ(calls, first) << step.change;
        }
    }

    window->destroy();
    window = nullptr;
    std::vector<std::string> calls;
    ox::test::captureStdout([&] { calls = frame(); });
    EXPECT_EQ(renderPassesBegun(calls), 1U) << ::testing::PrintToString(calls);
    EXPECT_EQ(renderPassesBegun(frame()), 1U);
    EXPECT_EQ(times.replayedFrames, 4U);
    p().stageTimes = nullptr;
}

// A graph kept unchanged keeps the commands of its next frame, and the frames after it issue them
// again, the calls those of a frame that visits the graph, until the graph or what it draws with
// moves: a pass added or left out, a resized target, a lost window are drawn by the next frame,
// and kept again from the frame after (never while the window is lost).
TEST_F(FrameTest, AKeptGraphIssuesItsLastCommandsAgainUntilSomethingMoves) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    NativePipeline::FrameStageTimes times;
    p().stageTimes = &times;
    std::vector<std::unique_ptr<BasicRenderPassBuilder>> passes;
    p().beginSetup();
    p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    p().addRenderTarget("other", gfx::Format::RGBA8, 8, 6, ResourceResidency::MANAGED);
    passes.push_back(clearPass(8, 6, "win"));
    passes.push_back(clearPass(8, 6, "rt"));
    std::vector<std::string> previous;
    const auto settle = [&](size_t renderPasses) { return settleOnKeptCommands(times, previous, renderPasses); };
    ASSERT_TRUE(settle(2));
    ASSERT_TRUE(settle(2)) << "issued again and again";

    const struct {
        const char *change;
        std::function<void()> apply;
        size_t passes;
    } changes[] = {
        {"a pass added", [&] { passes.push_back(clearPass(8, 6, "other")); }, 3},
        {"the target resized", [&] { p().updateRenderTarget("rt", 16, 12, gfx::Format::UNKNOWN); }, 3},
        {"a pass left out",
         [&] {
             p().beginSetup();
             p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
             passes.clear();
             passes.push_back(clearPass(8, 6, "win"));
         },
         1},
    };
    for (const auto &change : changes) {
        const uint32_t before = times.reissuedFrames;
        change.apply();
        previous = frame();
        EXPECT_EQ(renderPassesBegun(previous), change.passes) << change.change;
        EXPECT_EQ(times.reissuedFrames, before) << change.change;
        EXPECT_TRUE(settle(change.passes)) << change.change;
    }

    passes.push_back(clearPass(8, 6, "rt"));
    ASSERT_TRUE(settle(2));
    window->destroy();
    window = nullptr;
    const uint32_t before = times.reissuedFrames;
    std::vector<std::string> calls;
    ox::test::captureStdout([&] {
        for (int i = 0; i < 3; ++i) {
            calls = frame();
            EXPECT_EQ(renderPassesBegun(calls), 1U) << ::testing::PrintToString(calls);
        }
    });
    EXPECT_EQ(times.reissuedFrames, before);
    p().stageTimes = nullptr;
}

// A kept graph whose frame has nothing to work out but its kept commands issues them alone (a
// quiet frame), the calls those of the frame before. The frame after any change between two quiet
// frames draws it: a pass added, a target resized, the window resized, an object the commands
// name destroyed (and let go of once replaced), the window lost. A graph naming a scene culls it
// every frame and is never quiet.
TEST_F(FrameTest, AQuietFrameIssuesTheKeptCallsAndTheFrameAfterAChangeDrawsIt) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    const auto colorTarget = [&] {
        return device.createTexture(
            {gfx::TextureType::TEX2D, gfx::TextureUsageBit::COLOR_ATTACHMENT, gfx::Format::RGBA8, 8, 6});
    };
    IntrusivePtr<gfx::Texture> external = colorTarget();
    IntrusivePtr<gfx::Texture> replacement = colorTarget();
    NativePipeline::FrameStageTimes times;
    p().stageTimes = &times;
    std::vector<std::unique_ptr<BasicRenderPassBuilder>> passes;
    p().beginSetup();
    p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    p().addExternalTexture("ext", external.get(), ResourceFlags::COLOR_ATTACHMENT);
    passes.push_back(clearPass(8, 6, "win"));
    passes.push_back(clearPass(8, 6, "ext"));
    std::vector<std::string> previous;
    // Frames until two in a row are quiet, each making the calls of the frame before.
    const auto settleQuiet = [&](size_t renderPasses) {
        for (int i = 0, quiet = 0; i < 8; ++i) {
            const uint32_t before = times.quietFrames;
            const auto calls = frame();
            EXPECT_EQ(renderPassesBegun(calls), renderPasses);
            quiet = times.quietFrames != before ? quiet + 1 : 0;
            if (quiet > 0) {
                EXPECT_EQ(calls, previous);
            }
            previous = calls;
            if (quiet == 2) return true;
        }
        return false;
    };
    ASSERT_TRUE(settleQuiet(2));

    const auto colorOf = [&] { return window->getFramebuffer()->getColorTextures().front(); };
    const auto initialiseWindowAgain = [&] {
        services::RenderWindowInfo info;
        info.width = 8;
        info.height = 6;
        info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        ASSERT_TRUE(window->initialize(&device, info));
    };
    const struct {
        const char *change;
        std::function<void()> apply;
        size_t passes;
        std::function<bool()> drawn;
        bool settles{true}; // quiet again once drawn
    } changes[] = {
        {"a pass added", [&] { passes.push_back(clearPass(8, 6, "rt")); }, 3, nullptr},
        {"a target resized", [&] { p().updateRenderTarget("rt", 16, 12, gfx::Format::UNKNOWN); }, 3, nullptr},
        {"the window made again", initialiseWindowAgain, 3, [&] { return drawsInto(colorOf()); }},
        // Recorded afresh, naming it still: nothing is issued again until it is replaced.
        {"an object the commands name destroyed", [&] { external->destroy(); }, 3,
         [&] { return external->isDestroyDeferred(); }, false},
        {"the destroyed object replaced", [&] { p().updateExternalTexture("ext", replacement.get()); }, 3,
         [&] { return drawsInto(replacement.get()); }},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        const uint32_t quiet = times.quietFrames;
        const uint32_t reissued = times.reissuedFrames;
        change.apply();
        previous = frame();
        EXPECT_EQ(times.quietFrames, quiet);
        EXPECT_EQ(times.reissuedFrames, reissued);
        EXPECT_EQ(renderPassesBegun(previous), change.passes);
        if (change.drawn) {
            EXPECT_TRUE(change.drawn());
        }
        if (change.settles) {
            EXPECT_TRUE(settleQuiet(change.passes));
        }
    }
    EXPECT_FALSE(external->isDestroyDeferred()) << "let go of once replaced";

    const uint32_t quiet = times.quietFrames;
    IntrusivePtr<scene::RenderScene> renderScene(new scene::RenderScene());
    renderScene->initialize(services::RenderSceneInfo{"quiet"});
    IntrusivePtr<scene::Camera> camera(new scene::Camera(nullptr));
    camera->attachToScene(renderScene.get());
    p().beginSetup();
    passes.clear();
    passes.push_back(clearPass(8, 6, "rt"));
    own(own(passes.back()->addQueue())->addScene(camera.get(), SceneFlags::OPAQUE));
    ASSERT_TRUE(settleOnKeptCommands(times, previous, 1));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(times.quietFrames, quiet);

    // The window lost: its pass is left out, and no frame is quiet while it stays lost.
    p().beginSetup();
    passes.clear();
    passes.push_back(clearPass(8, 6, "win"));
    passes.push_back(clearPass(8, 6, "rt"));
    ASSERT_TRUE(settleQuiet(2));
    window->destroy();
    const uint32_t quietBefore = times.quietFrames;
    ox::test::captureStdout([&] {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(renderPassesBegun(frame()), 1U);
    });
    EXPECT_EQ(times.quietFrames, quietBefore);
    p().stageTimes = nullptr;
}

// A graph set up again each frame as the frame before set it up issues the commands that frame
// kept, the calls those of a frame that visits the graph, until what it sets up differs: a pass
// added or left out, a queue's viewport or a pass's clear colour changed, a scene's camera
// destroyed, a window lost are drawn by the next frame (nothing issued while a camera is gone or a
// window lost), and the graph set up the same again is issued again from a frame after. What it
// named and no longer does is let go of.
TEST_F(FrameTest, AGraphSetUpAgainTheSameIssuesItsKeptCommandsUntilItDiffers) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    IntrusivePtr<scene::RenderScene> renderScene(new scene::RenderScene());
    renderScene->initialize(services::RenderSceneInfo{"kept"});
    IntrusivePtr<scene::Camera> camera(new scene::Camera(nullptr));
    camera->attachToScene(renderScene.get());
    NativePipeline::FrameStageTimes times;
    p().stageTimes = &times;
    struct Setup {
        bool other{false};
        bool scene{true};
        gfx::Viewport viewport{0, 0, 4, 3, 0.F, 1.F};
        gfx::Color clear{1, 0, 0, 1};
    };
    std::vector<std::unique_ptr<BasicRenderPassBuilder>> passes;
    const auto setUp = [&](const Setup &s) {
        p().beginSetup();
        p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
        passes.clear();
        passes.push_back(own(p().addRenderPass(8, 6, "Forward")));
        passes.back()->addRenderTarget("win", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, s.clear);
        own(passes.back()->addQueue())->setViewport(s.viewport);
        passes.push_back(clearPass(8, 6, "rt"));
        if (s.scene) {
            passes.push_back(clearPass(8, 6, "scene"));
            own(own(passes.back()->addQueue())->addScene(camera.get(), SceneFlags::OPAQUE));
        }
        if (s.other) passes.push_back(clearPass(8, 6, "other"));
    };
    std::vector<std::string> previous;
    const auto settle = [&](const Setup &s, size_t renderPasses) {
        return settleOnKeptCommands(times, previous, renderPasses, [&] { setUp(s); });
    };
    const auto has = [](const std::vector<std::string> &calls, const std::string &call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    ASSERT_TRUE(settle({}, 3));
    ASSERT_TRUE(settle({}, 3)) << "issued again and again";

    const gfx::Viewport moved{1, 1, 4, 3, 0.F, 1.F};
    const struct {
        const char *change;
        Setup setup;
        size_t passes;
        std::function<bool(const std::vector<std::string> &)> drawn;
    } changes[] = {
        {"a pass added", {.other = true}, 4, nullptr},
        {"a pass left out", {.scene = false}, 2, nullptr},
        {"a queue's viewport moved", {.viewport = moved}, 3,
         [&](const auto &calls) { return has(calls, callText("CommandBuffer.setViewport", {1, 1, 4, 3, 0.0, 1.0})); }},
        {"a clear colour changed", {.clear = {0, 1, 0, 1}}, 3,
         [&](const auto &calls) {
             return std::any_of(calls.begin(), calls.end(), [](const std::string &call) {
                 return call.starts_with("CommandBuffer.beginRenderPass ") && call.find(" 0/1/0/1;") != std::string::npos;
             });
         }},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        const uint32_t before = times.reissuedFrames;
        setUp(change.setup);
        previous = frame();
        EXPECT_EQ(renderPassesBegun(previous), change.passes);
        EXPECT_EQ(times.reissuedFrames, before);
        if (change.drawn) {
            EXPECT_TRUE(change.drawn(previous)) << ::testing::PrintToString(previous);
        }
        EXPECT_TRUE(settle(change.setup, change.passes));
        ASSERT_TRUE(settle({}, 3));
    }

    // Gone: the scene's camera, then the window. Their passes are left out, and nothing is issued
    // while what they name stays gone.
    const struct {
        const char *what;
        std::function<void()> end;
        size_t passes;
    } gone[] = {
        {"a destroyed camera", [&] { camera->destroy(); }, 2},
        {"a lost window", [&] { window->destroy(); }, 1},
    };
    for (const auto &[what, end, remaining] : gone) {
        SCOPED_TRACE(what);
        end();
        const uint32_t before = times.reissuedFrames;
        ox::test::captureStdout([&] {
            for (int i = 0; i < 4; ++i) {
                setUp({});
                EXPECT_EQ(renderPassesBegun(frame()), remaining);
            }
        });
        EXPECT_EQ(times.reissuedFrames, before);
    }
    // A graph that names the camera no more lets go of it.
    ox::test::captureStdout([&] {
        setUp({.scene = false});
        frame();
    });
    EXPECT_EQ(camera->getRefCount(), 1U);
    p().stageTimes = nullptr;
}

// What kept commands name is held by them: script destroying it meanwhile waits, and the next
// frame sees it and records afresh instead of issuing them; once the graph lets go of it too (the
// texture replaced), the destroy runs.
TEST_F(FrameTest, AnObjectDestroyedWhileItsCommandsAreKeptStopsThemBeingIssued) {
    const auto colorTarget = [&] {
        return device.createTexture(
            {gfx::TextureType::TEX2D, gfx::TextureUsageBit::COLOR_ATTACHMENT, gfx::Format::RGBA8, 8, 6});
    };
    IntrusivePtr<gfx::Texture> external = colorTarget();
    IntrusivePtr<gfx::Texture> replacement = colorTarget();
    NativePipeline::FrameStageTimes times;
    p().stageTimes = &times;
    p().beginSetup();
    p().addExternalTexture("ext", external.get(), ResourceFlags::COLOR_ATTACHMENT);
    auto pass = clearPass(8, 6, "ext");
    for (int i = 0; i < 5 && times.reissuedFrames == 0; ++i) frame();
    ASSERT_EQ(times.reissuedFrames, 1U);
    size_t destroyed = 0;
    const auto countDestroys = [&] {
        for (const gfx::test::CallRecord &call : lastFrame) {
            destroyed += call.object == external.get() && call.name == "Texture.doDestroy";
        }
    };
    external->destroy();
    const uint32_t before = times.reissuedFrames;
    ox::test::captureStdout([&] {
        frame();
        countDestroys();
        EXPECT_EQ(times.reissuedFrames, before);
        p().updateExternalTexture("ext", replacement.get());
        for (int i = 0; i < 4; ++i) {
            frame();
            countDestroys();
        }
    });
    EXPECT_EQ(destroyed, 1U);
    p().stageTimes = nullptr;
}

// A kept graph over resources that stay as they were mounts and compares nothing once steady.
// Every change to a resource it draws with is seen by the next frame: a moved description is
// analysed again, what changed is mounted or followed and drawn with, and the frames after are
// steady again. Declaring the resources again as they are changes nothing.
TEST_F(FrameTest, AKeptGraphSeesEachChangeToItsResources) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    const auto externalTexture = [&](uint32_t width, uint32_t height) {
        return device.createTexture({gfx::TextureType::TEX2D, gfx::TextureUsageBit::COLOR_ATTACHMENT,
                                     gfx::Format::RGBA8, width, height});
    };
    IntrusivePtr<gfx::Texture> external = externalTexture(8, 6);
    NativePipeline::FrameStageTimes times;
    p().stageTimes = &times;
    p().beginSetup();
    p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    p().addDepthStencil("ds", gfx::Format::DEPTH_STENCIL, 8, 6, ResourceResidency::MANAGED);
    p().addExternalTexture("ext", external.get(), ResourceFlags::COLOR_ATTACHMENT);
    p().addBuffer("buf", 256, ResourceFlags::NONE, ResourceResidency::MANAGED);
    std::vector<std::unique_ptr<BasicRenderPassBuilder>> passes;
    passes.push_back(clearPass(8, 6, "rt"));
    passes.back()->addDepthStencil("ds", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
    passes.push_back(clearPass(8, 6, "win"));
    passes.push_back(clearPass(8, 6, "ext"));
    std::vector<UploadPair> uploads;
    uploads.emplace_back(std::vector<uint8_t>(16, 7), "buf", 1, 1, 0, 0, 0, alloc);
    p().addUploadPass(uploads);

    // Frames until one mounts nothing; false when none of `limit` does.
    const auto steady = [&](int limit) {
        for (int i = 0; i < limit; ++i) {
            const uint32_t before = times.unmountedFrames;
            EXPECT_EQ(renderPassesBegun(frame()), 3U);
            if (times.unmountedFrames != before) return true;
        }
        return false;
    };
    ASSERT_TRUE(steady(4));

    IntrusivePtr<gfx::Texture> wider = externalTexture(16, 12);
    const auto colorOf = [&] { return window->getFramebuffer()->getColorTextures().front(); };
    const struct {
        const char *change;
        std::function<void()> apply;
        bool analysedAgain;
        const char *made; // what the frame makes for the change, if anything
        std::function<bool()> drawn;
    } changes[] = {
        {"the target resized", [&] { p().updateRenderTarget("rt", 16, 12, gfx::Format::UNKNOWN); }, true, "Texture",
         [&] { return drawsInto(p().resourceGraph.getTexture(findVertex("rt", p().resourceGraph)), 16); }},
        {"the depth-stencil resized", [&] { p().updateDepthStencil("ds", 16, 12, gfx::Format::UNKNOWN); }, true,
         "Texture",
         [&] { return drawsInto(p().resourceGraph.getTexture(findVertex("ds", p().resourceGraph)), 16); }},
        {"the buffer resized", [&] { p().updateBuffer("buf", 512); }, true, nullptr, nullptr},
        {"the external texture replaced", [&] { p().updateExternalTexture("ext", wider.get()); }, true, "Framebuffer",
         [&] { return drawsInto(wider.get()); }},
        {"the window resized and named again",
         [&] {
             window->resize(16, 12);
             p().updateRenderWindow("win", window.get(), "");
         },
         true, "Framebuffer", [&] { return drawsInto(colorOf()); }},
        {"the window initialised again",
         [&] {
             services::RenderWindowInfo info;
             info.width = 16;
             info.height = 12;
             info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
             ASSERT_TRUE(window->initialize(&device, info));
         },
         false, "Framebuffer", [&] { return drawsInto(colorOf()); }},
    };
    for (const auto &change : changes) {
        const uint32_t kept = times.keptAnalyses;
        const uint32_t unmounted = times.unmountedFrames;
        change.apply();
        EXPECT_EQ(renderPassesBegun(frame()), 3U) << change.change;
        EXPECT_EQ(times.keptAnalyses - kept, change.analysedAgain ? 0U : 1U) << change.change;
        EXPECT_EQ(times.unmountedFrames, unmounted) << change.change << ": the frame mounted nothing";
        if (change.made) {
            EXPECT_GE(created(change.made), 1U) << change.change;
        }
        if (change.drawn) {
            EXPECT_TRUE(change.drawn()) << change.change;
        }
        EXPECT_TRUE(steady(4)) << change.change;
    }

    // Named again as they are now, the resources keep the frames steady.
    const uint32_t unmounted = times.unmountedFrames;
    p().addRenderWindow("win", gfx::Format::RGBA8, 16, 12, window.get(), "");
    p().addRenderTarget("rt", gfx::Format::RGBA8, 16, 12, ResourceResidency::MANAGED);
    p().addDepthStencil("ds", gfx::Format::DEPTH_STENCIL, 16, 12, ResourceResidency::MANAGED);
    p().addExternalTexture("ext", wider.get(), ResourceFlags::COLOR_ATTACHMENT);
    p().addBuffer("buf", 512, ResourceFlags::NONE, ResourceResidency::MANAGED);
    frame();
    EXPECT_EQ(times.unmountedFrames, unmounted + 1);
    EXPECT_EQ(created("Texture") + created("Framebuffer"), 0U);
    p().stageTimes = nullptr;
}

// Script names its windows again every frame: a window that keeps its texture keeps the render
// pass and framebuffer made for it; a window resized in place gets new ones.
TEST_F(FrameTest, AWindowNamedAgainKeepsItsRenderPassUntilItChanges) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    const auto build = [&](uint32_t width, uint32_t height) {
        p().beginSetup();
        p().addRenderWindow("win", gfx::Format::RGBA8, width, height, window.get(), "");
        return clearPass(width, height, "win");
    };
    auto pass = build(8, 6);
    frame();
    EXPECT_EQ(created("RenderPass") + created("Framebuffer"), 2U);
    for (int i = 0; i < 2; ++i) {
        pass = build(8, 6);
        frame();
        EXPECT_EQ(created("RenderPass") + created("Framebuffer"), 0U) << "frame " << i;
    }
    window->resize(16, 12);
    pass = build(16, 12);
    EXPECT_EQ(renderPassesBegun(frame()), 1U);
    EXPECT_EQ(created("Framebuffer"), 1U);
}

// A window initialised again has new textures (the old ones go): the graph draws through the new
// colour texture, whether script names the window again or not.
TEST_F(FrameTest, AWindowInitialisedAgainIsFollowedToItsNewTexture) {
    IntrusivePtr<scene::RenderWindow> window = offscreenWindow(8, 6);
    const auto colorOf = [&] { return window->getFramebuffer()->getColorTextures().front(); };
    const auto initialiseAgain = [&] {
        services::RenderWindowInfo info;
        info.width = 8;
        info.height = 6;
        info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        gfx::Texture *before = colorOf();
        ASSERT_TRUE(window->initialize(&device, info));
        ASSERT_NE(colorOf(), before);
    };
    p().beginSetup();
    const uint32_t v = p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    auto pass = clearPass(8, 6, "win");
    frame();

    initialiseAgain();
    p().beginSetup();
    p().addRenderWindow("win", gfx::Format::RGBA8, 8, 6, window.get(), "");
    EXPECT_EQ(p().resourceGraph.getTexture(v), colorOf());
    pass = clearPass(8, 6, "win");
    EXPECT_EQ(renderPassesBegun(frame()), 1U);

    initialiseAgain();
    EXPECT_EQ(renderPassesBegun(frame()), 1U);
    EXPECT_EQ(p().resourceGraph.getTexture(v), colorOf());
}

// Graphs the frame cannot record (a scene no culling produced a queue for, a texture bound under
// a name the layout does not know) end that frame from render: the open render pass is closed,
// the buffer submitted, the counters advanced, and the next frame records as usual.
TEST_F(FrameTest, AFailingFrameClosesWhatItOpenedAndTheNextFrameRuns) {
    p().addRenderTarget("input", gfx::Format::RGBA8, 8, 6, ResourceResidency::MANAGED);
    const std::vector<std::pair<const char *, std::function<void(BasicRenderPassBuilder &)>>> cases{
        {"flat_map::at key not found", [&](BasicRenderPassBuilder &pass) { pass.addTexture("input", "ox_unknown"); }},
    };
    for (const auto &[error, build] : cases) {
        p().beginSetup();
        auto pass = clearPass(8, 6);
        build(*pass);
        const uint64_t fence = p().resourceGraph.nextFenceValue;
        std::vector<std::string> calls;
        const std::string out = ox::test::captureStdout([&] { p().render({}); calls = frame(); });
        EXPECT_NE(out.find(error), std::string::npos) << out;
        ASSERT_GE(calls.size(), 3U);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
                  (std::vector<std::string>{callText("CommandBuffer.end"), submit()}));
        if (calls.size() > 3) {
            EXPECT_EQ(calls[calls.size() - 3], callText("CommandBuffer.endRenderPass"));
        }
        EXPECT_EQ(p().resourceGraph.nextFenceValue, fence + 2); // render's frame and this one

        p().beginSetup();
        pass = clearPass(8, 6);
        EXPECT_EQ(frame().size(), 6U);
    }
}

} // namespace
} // namespace ox::render
