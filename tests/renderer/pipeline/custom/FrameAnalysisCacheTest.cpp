// Frames of an unchanged graph take the last frame's analysis; any change to what the analysis
// reads makes the frame analyse afresh, and a kept analysis records exactly what a fresh one does.

#include <gtest/gtest.h>

#include <functional>

#include "PipelineFixture.h"

namespace ox::render {
namespace {

struct KeptAnalysisTest : test::PipelineFixture {
    NativePipeline::FrameStageTimes times;

    KeptAnalysisTest() {
        start();
        pipeline->stageTimes = &times;
    }
    NativePipeline &p() { return *pipeline; }

    void target(const char *name, ResourceResidency residency = ResourceResidency::MANAGED) {
        if (!p().containsResource(name)) p().addRenderTarget(name, gfx::Format::RGBA8, 8, 8, residency);
    }
    // Two passes: the first clears "a", the second draws into "b" sampling "a".
    void buildBase() {
        target("a");
        target("b");
        auto first = own(p().addRenderPass(8, 8, "Forward"));
        first->addRenderTarget("a", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
        auto second = own(p().addRenderPass(8, 8, "Forward"));
        second->addRenderTarget("b", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
        second->addTexture("a", "ox_tex");
    }
    // A frame of whatever `build` makes after a fresh setup; whether it took the kept analysis,
    // and the texts of the command-buffer calls it recorded.
    std::pair<bool, std::vector<std::string>> frame(const std::function<void()> &build) {
        p().beginSetup();
        build();
        const uint32_t keptBefore = times.keptAnalyses;
        device.log().clear();
        p().executeRenderGraph(p().renderGraph);
        std::vector<std::string> calls;
        for (const auto &record : device.log().take()) {
            if (record.name.starts_with("CommandBuffer.")) calls.push_back(record.text());
        }
        return {times.keptAnalyses != keptBefore, calls};
    }
};

TEST_F(KeptAnalysisTest, TheSameGraphRebuiltTakesTheKeptAnalysisAndRecordsTheSame) {
    const auto build = [&] { buildBase(); };
    const auto first = frame(build);
    EXPECT_FALSE(first.first);
    const auto second = frame(build);
    EXPECT_TRUE(second.first);
    EXPECT_EQ(second.second, first.second);
}

// Each change alone, made after two frames of the base graph, is analysed afresh; the frame
// after it, unchanged again, takes the new analysis.
TEST_F(KeptAnalysisTest, AnyChangeToWhatTheAnalysisReadsIsAnalysedAfresh) {
    struct Change {
        const char *what;
        std::function<void(KeptAnalysisTest &)> build;
    };
    const std::vector<Change> changes{
        {"a pass no longer samples",
         [](KeptAnalysisTest &t) {
             t.target("a");
             t.target("b");
             auto first = own(t.p().addRenderPass(8, 8, "Forward"));
             first->addRenderTarget("a", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
             auto second = own(t.p().addRenderPass(8, 8, "Forward"));
             second->addRenderTarget("b", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
         }},
        {"a pass draws into another target",
         [](KeptAnalysisTest &t) {
             t.target("a");
             t.target("c");
             auto first = own(t.p().addRenderPass(8, 8, "Forward"));
             first->addRenderTarget("a", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
             auto second = own(t.p().addRenderPass(8, 8, "Forward"));
             second->addRenderTarget("c", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
             second->addTexture("a", "ox_tex");
         }},
        {"a load operation",
         [](KeptAnalysisTest &t) {
             t.target("a");
             t.target("b");
             auto first = own(t.p().addRenderPass(8, 8, "Forward"));
             first->addRenderTarget("a", gfx::LoadOp::LOAD, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
             auto second = own(t.p().addRenderPass(8, 8, "Forward"));
             second->addRenderTarget("b", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
             second->addTexture("a", "ox_tex");
         }},
        {"the passes swapped",
         [](KeptAnalysisTest &t) {
             t.target("a");
             t.target("b");
             auto second = own(t.p().addRenderPass(8, 8, "Forward"));
             second->addRenderTarget("b", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
             second->addTexture("a", "ox_tex");
             auto first = own(t.p().addRenderPass(8, 8, "Forward"));
             first->addRenderTarget("a", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
         }},
        {"a target's size",
         [](KeptAnalysisTest &t) {
             t.p().updateRenderTarget("a", 16, 16, gfx::Format::RGBA8);
             t.buildBase();
         }},
        {"a target's format",
         [](KeptAnalysisTest &t) {
             t.p().updateRenderTarget("b", 8, 8, gfx::Format::RGBA16F);
             t.buildBase();
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        pipeline->destroy();
        start(); // a new pipeline for each case
        pipeline->stageTimes = &times;
        frame([&] { buildBase(); });
        ASSERT_TRUE(frame([&] { buildBase(); }).first);
        const auto changed = frame([&] { change.build(*this); });
        EXPECT_FALSE(changed.first);
        const auto again = frame([&] { change.build(*this); });
        EXPECT_TRUE(again.first);
        EXPECT_EQ(again.second, changed.second);
    }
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
