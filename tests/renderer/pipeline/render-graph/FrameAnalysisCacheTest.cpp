// Frames of an unchanged graph take the last frame's analysis; any change to what the analysis
// reads makes the frame analyse afresh, and a kept analysis records exactly what a fresh one does.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>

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


// A set-up made again frame after frame, one thing changed in its third frame: the frame takes the
// kept analysis only when the set-up is the last one again, and records what a new pipeline's first
// frame of that set-up does.
struct Rebuilt {
    const char *what;
    bool reused{false};
    const char *secondTarget{"b"};
    bool samples{true};
    bool thirdPass{false};
    bool secondPass{true};
    bool secondQueue{false};
    bool samplesThroughLastSetupsBuilder{false}; // a handle of the frame before: its call does nothing
    bool texturesDroppedDirectly{false};         // the graph changed by no builder call
    bool setsValue{true};
    bool viewportSet{false};
};

struct RebuiltSetupTest : KeptAnalysisTest {
    std::unique_ptr<BasicRenderPassBuilder> lastSecond;

    void build(const Rebuilt &shape) {
        // The same targets every frame, so that only the graph differs.
        for (const char *name : {"a", "b", "c", "d"}) target(name);
        auto first = own(p().addRenderPass(8, 8, "Forward"));
        first->addRenderTarget("a", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 0, 1});
        own(first->addQueue());
        if (shape.secondPass) {
            std::unique_ptr<BasicRenderPassBuilder> second(p().addRenderPass(8, 8, "Forward"));
            second->addRenderTarget(shape.secondTarget, gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 1, 0, 1});
            if (shape.samples) second->addTexture("a", "ox_tex");
            if (shape.setsValue) second->setMat4("ox_matProj", Mat4());
            if (shape.viewportSet) second->setViewport(gfx::Viewport{0, 0, 4, 4, 0.F, 1.F});
            if (shape.samplesThroughLastSetupsBuilder && lastSecond) lastSecond->addTexture("a", "ox_tex");
            own(second->addQueue());
            if (shape.secondQueue) own(second->addQueue());
            if (shape.texturesDroppedDirectly) {
                RenderGraph &g = p().renderGraph;
                g.touch();
                get(RasterPassTag{}, dynamic_cast<const NativeSetter &>(*second).nodeID, g).computeViews.clear();
            }
            lastSecond = std::move(second);
        }
        if (shape.thirdPass) {
            auto third = own(p().addRenderPass(8, 8, "Forward"));
            third->addRenderTarget("d", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 0, 1, 1});
            third->addTexture(shape.secondTarget, "ox_tex");
        }
    }
    // The frame's calls with the objects they name numbered in the order they first appear, so
    // that frames of two pipelines compare, and after them how many values each vertex holds.
    std::pair<bool, std::vector<std::string>> frame(const Rebuilt &shape) {
        auto [kept, calls] = KeptAnalysisTest::frame([&] { build(shape); });
        const RenderGraph &g = p().renderGraph;
        for (uint32_t v = 0; v != g.numVertices(); ++v) {
            calls.push_back("vertex " + std::to_string(v) + ": " + std::to_string(g.data[v].constants.size()) +
                            " values");
        }
        const std::regex address("0x[0-9a-f]+");
        std::map<std::string, size_t> numbers;
        for (std::string &call : calls) {
            std::string named;
            auto from = call.cbegin();
            for (std::sregex_iterator it(call.begin(), call.end(), address), end; it != end; ++it) {
                named.append(from, (*it)[0].first);
                named += "#" + std::to_string(numbers.try_emplace(it->str(), numbers.size()).first->second);
                from = (*it)[0].second;
            }
            named.append(from, call.cend());
            call = std::move(named);
        }
        return {kept, calls};
    }
};

TEST_F(RebuiltSetupTest, OnlyTheSameSetupAgainTakesTheKeptAnalysis) {
    const Rebuilt base{"the same set-up again", true};
    const std::vector<Rebuilt> rows{
        base,
        {.what = "a pass added", .thirdPass = true},
        {.what = "the last pass dropped", .secondPass = false},
        {.what = "a target renamed", .secondTarget = "c"},
        {.what = "a pass no longer samples", .samples = false},
        {.what = "a queue added", .secondQueue = true},
        {.what = "a sampling call through the last set-up's builder",
         .samples = false,
         .samplesThroughLastSetupsBuilder = true},
        {.what = "the pass's textures dropped directly", .texturesDroppedDirectly = true},
        {.what = "a value no longer set", .reused = true, .setsValue = false},
        {.what = "a viewport set", .viewportSet = true},
    };
    for (const Rebuilt &row : rows) {
        SCOPED_TRACE(row.what);
        restart();
        lastSecond.reset();
        const auto fresh = frame(row);
        restart();
        lastSecond.reset();
        frame(base);
        ASSERT_TRUE(frame(base).first);
        const auto changed = frame(row);
        EXPECT_EQ(changed.first, row.reused);
        EXPECT_EQ(changed.second, fresh.second);
    }
}

} // namespace
} // namespace ox::render
