// Frames of an unchanged graph take the last frame's analysis; any change to what the analysis
// reads makes the frame analyse afresh, and a kept analysis records exactly what a fresh one does.

#include <gtest/gtest.h>

#include <functional>

#include "PipelineFixture.h"

namespace ox::render {
namespace {

// Two passes: the first clears "a", the second draws into its target sampling "a"; each field
// changes one thing the analysis reads.
struct TwoPasses {
    const char *what{"as first built"};
    const char *secondTarget{"b"};
    gfx::LoadOp firstLoad{gfx::LoadOp::CLEAR};
    bool samples{true};
    bool swapped{false};
    std::function<void(NativePipeline &)> before{};
};

struct KeptAnalysisTest : test::PipelineFixture {
    NativePipeline::FrameStageTimes times;

    KeptAnalysisTest() { restart(); }
    NativePipeline &p() { return *pipeline; }
    void restart() {
        if (pipeline) pipeline->destroy();
        start();
        pipeline->stageTimes = &times;
    }

    void target(const char *name, ResourceResidency residency = ResourceResidency::MANAGED) {
        if (!p().containsResource(name)) p().addRenderTarget(name, gfx::Format::RGBA8, 8, 8, residency);
    }
    void build(const TwoPasses &shape) {
        if (shape.before) shape.before(p());
        target("a");
        target(shape.secondTarget);
        const auto first = [&] {
            auto pass = own(p().addRenderPass(8, 8, "Forward"));
            pass->addRenderTarget("a", shape.firstLoad, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
        };
        const auto second = [&] {
            auto pass = own(p().addRenderPass(8, 8, "Forward"));
            pass->addRenderTarget(shape.secondTarget, gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
            if (shape.samples) pass->addTexture("a", "ox_tex");
        };
        if (shape.swapped) {
            second();
            first();
        } else {
            first();
            second();
        }
    }
    // A frame of whatever `build` makes after a fresh setup; whether it took the kept analysis,
    // and the texts of the command-buffer calls it recorded.
    std::pair<bool, std::vector<std::string>> frame(const std::function<void()> &build) {
        p().beginSetup();
        build();
        return execute();
    }
    // A frame of the graph as it stands, without a new setup.
    std::pair<bool, std::vector<std::string>> execute() {
        const uint32_t keptBefore = times.keptAnalyses;
        device.log().clear();
        p().executeRenderGraph(p().renderGraph);
        std::vector<std::string> calls;
        for (const auto &record : device.log().take()) {
            if (record.name.starts_with("CommandBuffer.")) calls.push_back(record.text());
        }
        return {times.keptAnalyses != keptBefore, calls};
    }
    std::pair<bool, std::vector<std::string>> frame(const TwoPasses &shape) {
        return frame([&] { build(shape); });
    }
};

TEST_F(KeptAnalysisTest, TheSameGraphRebuiltTakesTheKeptAnalysisAndRecordsTheSame) {
    const auto first = frame(TwoPasses{});
    EXPECT_FALSE(first.first);
    const auto second = frame(TwoPasses{});
    EXPECT_TRUE(second.first);
    EXPECT_EQ(second.second, first.second);
}

// Each change alone, made after two frames of the first graph, is analysed afresh; the frame
// after it, unchanged again, takes the new analysis and records the same.
TEST_F(KeptAnalysisTest, AnyChangeToWhatTheAnalysisReadsIsAnalysedAfresh) {
    const std::vector<TwoPasses> changes{
        {.what = "a pass no longer samples", .samples = false},
        {.what = "a pass draws into another target", .secondTarget = "c"},
        {.what = "a load operation", .firstLoad = gfx::LoadOp::LOAD},
        {.what = "the passes swapped", .swapped = true},
        {.what = "a target's size",
         .before = [](NativePipeline &p) { p.updateRenderTarget("a", 16, 16, gfx::Format::RGBA8); }},
        {.what = "a target's format",
         .before = [](NativePipeline &p) { p.updateRenderTarget("b", 8, 8, gfx::Format::RGBA16F); }},
    };
    for (const TwoPasses &change : changes) {
        SCOPED_TRACE(change.what);
        restart();
        frame(TwoPasses{});
        ASSERT_TRUE(frame(TwoPasses{}).first);
        const auto changed = frame(change);
        EXPECT_FALSE(changed.first);
        const auto again = frame(change);
        EXPECT_TRUE(again.first);
        EXPECT_EQ(again.second, changed.second);
    }
}

// A graph executed again without a new setup takes the kept analysis; a change made in between
// through a builder of that setup is analysed afresh and records what a fresh setup of the changed
// graph does, and so is a vertex inserted in between.
TEST_F(KeptAnalysisTest, AChangeThroughABuilderOfTheKeptSetupIsAnalysedAfresh) {
    const auto expected = frame(TwoPasses{});
    std::unique_ptr<BasicRenderPassBuilder> second;
    frame([&] {
        target("a");
        target("b");
        auto first = own(p().addRenderPass(8, 8, "Forward"));
        first->addRenderTarget("a", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
        second.reset(p().addRenderPass(8, 8, "Forward"));
        second->addRenderTarget("b", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
    });
    ASSERT_TRUE(execute().first);
    second->addTexture("a", "ox_tex");
    const auto changed = execute();
    EXPECT_FALSE(changed.first);
    EXPECT_EQ(changed.second, expected.second);
    EXPECT_TRUE(execute().first);
    // So is a pass the pipeline adds without a new setup (no builder call follows it).
    const auto added = own(p().addComputePass("Forward"));
    EXPECT_FALSE(execute().first);
}

// A persistent target carries its state into the next frame, so the second frame starts from
// another state than the first and is analysed afresh; from the third on the state repeats.
TEST_F(KeptAnalysisTest, ACarriedStateThatChangedIsAnalysedAfresh) {
    const auto build = [&] {
        target("keep", ResourceResidency::PERSISTENT);
        auto pass = own(p().addRenderPass(8, 8, "Forward"));
        pass->addRenderTarget("keep", gfx::LoadOp::LOAD, gfx::StoreOp::STORE, gfx::Color{});
    };
    EXPECT_FALSE(frame(build).first);
    const auto second = frame(build);
    EXPECT_FALSE(second.first);
    const auto third = frame(build);
    EXPECT_TRUE(third.first);
    EXPECT_EQ(third.second, second.second);
    const uint32_t id = findVertex("keep", p().resourceGraph);
    ASSERT_NE(id, NULL_VERTEX);
    EXPECT_NE(p().resourceGraph.states[id].states, gfx::AccessFlagBit::NONE); // the kept analysis left its state
}

} // namespace
} // namespace ox::render
