// The render-graph pipeline over the recording device: macros, activation, the per-frame set-up
// and the script's frame-building function.

#include <gtest/gtest.h>

#include "BuilderFixture.h"
#include "script/jswrapper/v8/SeTestSupport.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "gfx/support/RecordingDevice.h"
#include "scene/Camera.h"
#include "scene/RenderWindow.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

struct PipelineTest : test::BuilderFixture {
    gfx::test::RecordingDevice device;
    std::unique_ptr<NativePipeline> pipeline;

    PipelineTest() {
        device.caps().maxFragmentUniformVectors = 128;
        pipeline = std::make_unique<NativePipeline>(alloc, &layout);
    }
    ~PipelineTest() override { pipeline->destroy(); }
};

TEST_F(PipelineTest, MacrosReadByTheirTypeAndAbsentOnesAreNeutral) {
    NativePipeline &p = *pipeline;
    EXPECT_EQ(p.getMacroInt("absent"), 0);
    EXPECT_FALSE(p.getMacroBool("absent"));
    EXPECT_EQ(p.getMacroString("absent"), "");

    p.setMacroString("m", "text");
    p.setValue("m", true); // a new type replaces the old one
    EXPECT_TRUE(p.getMacroBool("m"));
    p.setValue("m", 7);
    EXPECT_EQ(p.getMacroInt("m"), 7);

    // Read as another type: neutral and logged, not thrown through the script call.
    const std::string out = ox::test::captureStdout([&] { EXPECT_EQ(p.getMacroString("m"), ""); });
    EXPECT_NE(out.find("not stored as a string"), std::string::npos);
}

TEST_F(PipelineTest, ActivationSetsMacrosOneCommandBufferAndOneSetOfNodePools) {
    NativePipeline &p = *pipeline;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(p.activate(nullptr));
        ASSERT_EQ(p.getCommandBuffers().size(), 1U);
        EXPECT_EQ(p.getCommandBuffers().front(), device.getCommandBuffer());
        // A second activation replaces the pools of the first rather than appending.
        EXPECT_EQ(p.nativeContext.layoutGraphResources.size(), layout.numVertices());
    }
    EXPECT_FALSE(p.getMacroBool("OX_USE_FLOAT_OUTPUT"));
    EXPECT_TRUE(p.getMacroBool("OX_SUPPORT_CASCADED_SHADOW_MAP"));
    EXPECT_EQ(p.getMacroInt("OX_SHADOW_TYPE"), 0);
    EXPECT_FALSE(p.getConstantMacros().empty());
}

TEST_F(PipelineTest, SetupEmptiesTheGraphButKeepsResources) {
    NativePipeline &p = *pipeline;
    p.beginSetup();
    p.addRenderTarget("rt", gfx::Format::RGBA8, 8, 8, ResourceResidency::MANAGED);
    std::unique_ptr<BasicRenderPassBuilder> pass(p.addRenderPass(8, 8, "Forward"));
    pass->addRenderTarget("rt");
    p.setMat4("ox_matProj", Mat4());
    EXPECT_EQ(p.renderGraph.numVertices(), 1U);
    EXPECT_EQ(p.renderGraph.globalRenderData.constants.size(), 1U);

    p.beginSetup();
    // A set-up's graph is read once the set-up is over, as a frame reads it (the last set-up's
    // stays meanwhile, for this one to repeat).
    p.renderGraph.finishSetup();
    EXPECT_EQ(p.renderGraph.numVertices(), 0U);
    EXPECT_TRUE(p.renderGraph.sortedVertices.empty());
    EXPECT_TRUE(p.renderGraph.globalRenderData.constants.empty());
    EXPECT_TRUE(p.containsResource("rt"));
    // Last frame's builder names nothing now.
    const std::string out = ox::test::captureStdout([&] { EXPECT_EQ(pass->addQueue(), nullptr); });
    EXPECT_EQ(p.renderGraph.numVertices(), 0U);
    EXPECT_NE(out.find("earlier setup"), std::string::npos);
}

TEST_F(PipelineTest, CustomContextsKeepTheFirstRegistrationAndUnknownNamesChangeNothing) {
    NativePipeline &p = *pipeline;
    auto first = std::make_shared<CustomPipelineContext>();
    p.addCustomContext("ctx", first);
    p.addCustomContext("ctx", std::make_shared<CustomPipelineContext>());
    p.setCustomContext("ctx");
    p.setCustomContext("other");
    EXPECT_EQ(p.custom.currentContext, first);
}

TEST_F(PipelineTest, EachPlanarProbeDrawsIntoResourcesOfItsOwn) {
    NativePipeline &p = *pipeline;
    auto window = [&] {
        services::RenderWindowInfo info;
        info.width = info.height = 16;
        info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        IntrusivePtr<scene::RenderWindow> w(new scene::RenderWindow());
        w->initialize(&device, info);
        return w;
    };
    IntrusivePtr<scene::RenderWindow> windows[] = {window(), window()};
    IntrusivePtr<scene::Camera> probeCamera(new scene::Camera(nullptr));
    probeCamera->clearFlag = static_cast<gfx::ClearFlagBit>(0x7);
    IntrusivePtr<scene::Camera> camera(new scene::Camera(nullptr));
    p.beginSetup();
    for (uint32_t i = 0; i < 2; ++i) p.addReflectionProbePass(i, *windows[i], 16, 16, *probeCamera, *camera, nullptr);

    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string color = "reflectionProbePassColorCamera" + std::to_string(i);
        const uint32_t v = findVertex(color, p.resourceGraph);
        ASSERT_NE(v, NULL_VERTEX);
        EXPECT_EQ(get(SwapchainTag{}, v, p.resourceGraph).renderWindow, windows[i].get());
        EXPECT_TRUE(p.containsResource("reflectionProbePassDSCamera" + std::to_string(i)));
    }
    // Pass, queue and scene per probe, the pass named after its probe and clearing its own target.
    ASSERT_EQ(p.renderGraph.sortedVertices.size(), 6U);
    const uint32_t second = p.renderGraph.sortedVertices[3];
    EXPECT_EQ(view(p.renderGraph.names[second]), "ReflectionProbePass1");
    const RasterPass &pass = get(RasterPassTag{}, second, p.renderGraph);
    const RasterView &target = pass.rasterViews.find(std::string_view("reflectionProbePassColorCamera1"))->second;
    EXPECT_EQ(target.loadOp, gfx::LoadOp::CLEAR);
    EXPECT_EQ(get(QueueTag{}, p.renderGraph.sortedVertices[4], p.renderGraph).phaseID, NULL_VERTEX);
}

// The frame-building function of script, through a running engine.
class PipelineScript : public se::test::EngineTest {
protected:
    gfx::test::RecordingDevice device;
    Allocator alloc;
    std::unique_ptr<NativePipeline> pipeline;

    void SetUp() override {
        EngineTest::SetUp();
        pipeline = std::make_unique<NativePipeline>(alloc, nullptr);
    }
    void TearDown() override {
        pipeline->destroy();
        pipeline.reset();
        EngineTest::TearDown();
    }
    void run(const std::string &code) { ASSERT_TRUE(se::test::runScript(code).ok) << code; }
    int32_t global(const char *name) { return se::test::runScript(name).value.toInt32(); }
};

TEST_F(PipelineScript, TheFunctionIsLookedUpOncePerEngineStart) {
    run("var calls = 0; var later = 0; jsb = { buildRenderPipeline: function () { calls++; } };");
    pipeline->render({});
    run("jsb.buildRenderPipeline = function () { later++; };");
    pipeline->render({});
    EXPECT_EQ(global("calls"), 2);
    EXPECT_EQ(global("later"), 0);

    // A restarted engine runs the cleanup hooks: the next frame looks the function up again.
    engine.reset();
    startEngine();
    run("var fresh = 0; jsb = { buildRenderPipeline: function () { fresh++; } };");
    pipeline->render({});
    EXPECT_EQ(global("fresh"), 1);
}

TEST_F(PipelineScript, AMissingFunctionIsReportedOnceAndFoundWhenDefinedLater) {
    const auto lines = se::test::logLines([&] {
        pipeline->render({});
        run("jsb = { buildRenderPipeline: 3 };");
        pipeline->render({});
    });
    size_t reports = 0;
    for (const auto &line : lines) reports += line.find("buildRenderPipeline") != std::string::npos;
    EXPECT_EQ(reports, 1U);

    run("var calls = 0; jsb.buildRenderPipeline = function () { calls++; };");
    pipeline->render({});
    EXPECT_EQ(global("calls"), 1);
}

} // namespace
} // namespace ox::render
