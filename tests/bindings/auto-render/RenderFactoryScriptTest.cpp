// The factory driven from script over the realistic layout blob and the recording device: the
// module and the one pipeline, what a bad blob or a missing device gives, and what script objects
// of a destroyed module and pipeline, or of last frame's builders, may still do.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bindings/auto/HostileSweep.h"
#include "bindings/auto/ModuleScriptTest.h"
#include "bindings/auto/NoBatcher.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "core/RenderServices.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/RenderPipeline.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::test {
namespace {

std::vector<unsigned char> blob(const char *name) {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RenderFactoryScriptTest : public SweepFixture<ModuleScriptTest> {
protected:
    void SetUp() override {
        SweepFixture::SetUp();
        render::Factory::destroyAll();
        device.caps().maxFragmentUniformVectors = 128;
        se::Value value;
        ASSERT_TRUE(bindgen::retPtr(value, static_cast<gfx::Device *>(&device)));
        engine->getGlobalObject()->setProperty("dev", value);
        const auto bytes = blob("realistic.layoutgraph");
        ASSERT_FALSE(bytes.empty());
        se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, bytes.data(), bytes.size()));
        engine->getGlobalObject()->setProperty("blob", se::Value(array.get()));
    }
    void TearDown() override {
        // The root's part: it deletes the pipeline the factory made.
        if (owned) owned->destroy();
        owned.reset();
        render::Factory::destroyAll();
        ModuleScriptTest::TearDown();
    }
    // Takes the pipeline script created, as the root would.
    void adoptPipeline() { owned.reset(render::Factory::createPipeline()); }

    gfx::test::RecordingDevice device;
    std::unique_ptr<render::Pipeline> owned;
};

TEST_F(RenderFactoryScriptTest, InitGivesTheModuleAndCreatePipelineTheOnePipeline) {
    EXPECT_EQ(text("render.Factory.createPipeline()"), "null"); // no module yet
    expectAll({
        {"var m = render.Factory.init(dev, blob); m instanceof render.RenderingModule", "true"},
        {"m.getPassID('nope')", "4294967295"},
        {"m.getPassID('default') !== 4294967295", "true"},
        {"var pl = render.Factory.createPipeline(); pl === render.Factory.createPipeline() && pl instanceof render.Pipeline",
         "true"},
        {"pl.type", "1"},
        {"pl.capabilities.subpass", "0"},
        {"render.Factory.destroy(undefined)", "undefined"},
        {"render.Factory.createPipeline() === pl", "true"}, // undefined destroyed nothing
        {"render.Factory.init(dev, Array.from(blob)) instanceof render.RenderingModule", "true"},
    });
    adoptPipeline();
}

// Unreadable data or no device: null and an error line, never an exception into script or a crash.
TEST_F(RenderFactoryScriptTest, InitRefusesATruncatedBlobAndAMissingDevice) {
    const char *scripts[] = {
        "render.Factory.init(dev, blob.subarray(0, 10))",
        "render.Factory.init(dev, blob.subarray(0, blob.length - 3))",
        "render.Factory.init(dev, new Uint8Array([255, 255, 255, 255, 255, 255, 255, 255]))",
        "render.Factory.init(null, blob)",
    };
    for (const char *script : scripts) {
        const std::string log = logOf((std::string("globalThis.r = String(") + script + ")").c_str());
        EXPECT_EQ(text("r"), "null") << script;
        EXPECT_NE(log.find("Factory"), std::string::npos) << script << "\n" << log;
    }
    EXPECT_NE(logOf("render.Factory.init(dev, true)").find("type error, ArrayBuffer/TypedArray/Array expected!"),
              std::string::npos);
}

// After destroy the script objects of the module and the pipeline reach nothing: members act as on
// an object without a native object.
TEST_F(RenderFactoryScriptTest, DestroyLeavesTheModuleAndPipelineObjectsInert) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();");
    adoptPipeline();
    eval("render.Factory.destroy(m);");
    expectAll({
        {"pl.beginSetup()", "undefined"},
        {"String(pl.addRenderPass(4, 4, 'default'))", "undefined"},
        {"String(pl.getDescriptorSetLayout('x', 0))", "undefined"},
        {"String(m.getPassID('default'))", "undefined"},
        {"String(render.Factory.createPipeline())", "null"}, // no active module
        {"render.Factory.destroy(m)", "undefined"},
        {"var m2 = render.Factory.init(dev, blob); render.Factory.createPipeline() !== pl", "true"},
    });
    // The second pipeline belongs to the root too.
    std::unique_ptr<render::Pipeline> second(render::Factory::createPipeline());
    second->destroy();
}

// A getter of an argument that destroys the module and collects: the call converts first and then
// finds its builder stale, so it is refused; later calls on the builders are refused too.
TEST_F(RenderFactoryScriptTest, AnArgumentDestroyingTheModuleWhileConvertedLeavesTheCallRefused) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();");
    adoptPipeline();
    eval("pl.beginSetup(); var p = pl.addRenderPass(4, 4, 'default'), q = p.addQueue();");
    const std::string log = logOf("q.setVec4('v', {get x() { render.Factory.destroy(m); jsb.garbageCollect(); return 1; }, "
                                  "y: 0, z: 0, w: 0}); q.setFloat('f', 1); p.addQueue();");
    EXPECT_NE(log.find("setVec4: the builder belongs to an earlier setup"), std::string::npos) << log;
    EXPECT_NE(log.find("addQueue: the builder belongs to an earlier setup"), std::string::npos) << log;
    expectAll({{"String(render.Factory.createPipeline())", "null"},
               {"String(pl.addRenderPass(4, 4, 'default'))", "undefined"}});
}

// The root deleting its pipeline (switching to a classic one, or at shutdown) leaves the script
// objects of the pipeline and of builders kept on it reaching nothing.
TEST_F(RenderFactoryScriptTest, APipelineTheRootDeletesIsReachedNoMore) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();"
         "pl.beginSetup(); var kept = pl.addRenderPass(4, 4, 'default'), keptQueue = kept.addQueue();");
    adoptPipeline();
    ASSERT_TRUE(owned->activate(nullptr));
    // What the pipeline hands out of its own: the scene data as its bound class, the manager.
    expectAll({
        {"var sd = pl.pipelineSceneData; sd instanceof nr.PipelineSceneData && typeof sd.isHDR === 'boolean'", "true"},
        {"sd.shadingScale = 0.75; sd.shadingScale", "0.75"},
        {"var ds = pl.globalDSManager; ds instanceof nr.GlobalDSManager", "true"},
    });
    EXPECT_FLOAT_EQ(dynamic_cast<render::NativePipeline &>(*owned).pipelineSceneData->getShadingScale(), 0.75F);
    owned->destroy();
    owned.reset();
    expectAll({
        {"String(pl.beginSetup())", "undefined"},
        {"String(pl.addRenderPass(4, 4, 'default'))", "undefined"},
        {"String(kept.addQueue())", "undefined"},
        {"keptQueue.setVec4('v', {}); String(keptQueue.name)", "undefined"},
        {"String(ds.getLinearSampler())", "undefined"},
        {"render.Factory.createPipeline() !== pl", "true"}, // the factory made a new one
    });
    adoptPipeline();
}

// The root's render-graph pipeline reaches script as the one "Pipeline" object the factory hands
// out; once the root lets it go, that object reaches nothing. A classic pipeline has none.
TEST_F(RenderFactoryScriptTest, TheRootsCustomPipelineIsTheFactorysPipeline) {
    auto &services = services::renderServices();
    const services::RenderServices saved = services;
    render::installRenderGraphServices();
    services.newBatcher2d = [](Root *) { return new NoBatcher(); };
    eval("var m = render.Factory.init(dev, blob); var root = new jsb.Root(dev); root._initialize(null);");
    expectAll({
        {"[root.setRenderPipeline(), root.usesCustomPipeline].join()", "true,true"},
        {"var cp = root.customPipeline; [cp instanceof render.Pipeline, cp === render.Factory.createPipeline(),"
         " cp === root.customPipeline].join()",
         "true,true,true"},
        {"cp.beginSetup(); cp.addRenderPass(4, 4, 'default') instanceof render.RenderPassBuilder", "true"},
        {"cp.endSetup(); [root.setRenderPipeline(new nr.ForwardPipeline()), root.customPipeline].join()", "true,"},
        // The root deleted the pipeline it had.
        {"[String(cp.beginSetup()), String(cp.addRenderPass(4, 4, 'default'))].join()", "undefined,undefined"},
    });
    eval("root.destroy(); root = null;");
    engine->garbageCollect();
    services = saved;
}

// A builder kept from an earlier frame names no vertex of the current one: its calls log and
// change nothing.
TEST_F(RenderFactoryScriptTest, ABuilderKeptAcrossFramesChangesNothing) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();");
    adoptPipeline();
    EXPECT_EQ(text("pl.beginSetup(); var old = pl.addRenderPass(4, 4, 'default'); var oq = old.addQueue(); "
                   "pl.endSetup(); pl.beginSetup(); String(old.addQueue())"),
              "null");
    const std::string log = logOf("old.addRenderTarget('rt'); oq.setVec4('v', {}); old.name = 'x';");
    EXPECT_NE(log.find("earlier setup"), std::string::npos) << log;
    EXPECT_EQ(text("pl.addRenderPass(4, 4, 'default').name"), "default");
    eval("pl.endSetup();");
}

// A set-up made again hands out the script objects of the last one, each holding this set-up's
// builder of its vertex; one kept from before is refused until it is handed out again, and a
// vertex of another kind, or a pipeline made anew, gets an object of its own.
TEST_F(RenderFactoryScriptTest, ASetUpAgainHandsOutTheLastSetUpsObjectsForItsOwnBuilders) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();"
         "function setUp(before) { pl.beginSetup(); if (before) before(); var p = pl.addRenderPass(4, 4, 'default'),"
         " q = p.addQueue(0, 'default'), s = q.addScene(null, 0); pl.endSetup(); return [p, q, s]; }"
         "var a = setUp(), b = setUp();");
    adoptPipeline();
    expectAll({
        {"[a[0] === b[0], a[1] === b[1], a[2] === b[2]].join()", "true,true,true"},
        // What it holds is this set-up's builder: its calls reach the graph.
        {"pl.beginSetup(); b = [pl.addRenderPass(4, 4, 'default')]; b[1] = b[0].addQueue(0, 'default');"
         " b[1].name = 'renamed'; [b[0].name, b[1].name].join()",
         "default,renamed"},
        {"pl.endSetup(); a[1] === b[1]", "true"},
    });
    const auto &graph = dynamic_cast<render::NativePipeline &>(*owned).renderGraph;
    ASSERT_EQ(graph.numVertices(), 2U);
    EXPECT_EQ(render::view(graph.names[1]), "renamed");
    // Kept from the last set-up: refused until this one hands it out again.
    const std::string log = logOf("pl.beginSetup(); globalThis.early = String(a[0].addQueue());");
    EXPECT_NE(log.find("addQueue: the builder belongs to an earlier setup"), std::string::npos) << log;
    expectAll({
        {"early", "null"},
        {"pl.addRenderPass(4, 4, 'default') === a[0] && a[0].addQueue() instanceof render.RenderQueueBuilder", "true"},
        // Another pass first: the kept pass's vertex is a compute pass now, under its own object.
        {"pl.endSetup(); var c; b = setUp(() => { c = pl.addComputePass('default'); });"
         "[c instanceof render.ComputePassBuilder, c !== a[0], b[0] !== a[0], b[1] !== a[1]].join()",
         "true,true,true,true"},
        {"String(a[0].addQueue())", "null"},
    });
    // A pipeline made anew hands out objects of its own; those of the deleted one stay inert.
    owned->destroy();
    owned.reset();
    expectAll({
        {"pl = render.Factory.createPipeline(); var n = setUp(); [n[0] !== b[0], n[1] !== b[1]].join()", "true,true"},
        {"String(b[0].addQueue())", "undefined"},
        {"setUp()[0] === n[0]", "true"},
    });
    adoptPipeline();
}

// Frames of builders script drops: collection frees them, and none is recorded among the objects
// looked up by native pointer.
TEST_F(RenderFactoryScriptTest, ManyFramesOfDroppedBuildersLeaveNothingBehind) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();"
         "function frame() { pl.beginSetup(); for (let i = 0; i < 4; ++i) { const pass = pl.addRenderPass(8, 8, 'default');"
         " pass.setVec4('v', {x: i}); const q = pass.addQueue(0, 'default'); q.setFloat('f', i); q.addScene(null, 0); }"
         " pl.endSetup(); }");
    adoptPipeline();
    const auto framesThenCollect = [&](int frames) {
        for (int i = 0; i < frames; ++i) eval("frame();");
        engine->garbageCollect();
        engine->garbageCollect();
        return se::NativePtrToObjectMap::size();
    };
    const size_t settled = framesThenCollect(60);
    EXPECT_LE(framesThenCollect(600), settled);
    // A builder is reached through its own script object only, never looked up by its native
    // pointer: a frame of them enters nothing there even before they are collected.
    const size_t before = se::NativePtrToObjectMap::size();
    eval("frame();");
    EXPECT_EQ(se::NativePtrToObjectMap::size(), before);
}

// Every member of the module on the real pipeline, its builders of this frame and of the last,
// and the module: bad values, foreign receivers, objects ended halfway through a conversion.
TEST_F(RenderFactoryScriptTest, EveryMemberRefusesBadValues) {
    eval("var m = render.Factory.init(dev, blob), pl = render.Factory.createPipeline();");
    adoptPipeline();
    eval("pl.beginSetup(); var oldPass = pl.addRenderPass(4, 4, 'default'); pl.endSetup(); pl.beginSetup();"
         "var pass = pl.addRenderPass(4, 4, 'default'), q = pass.addQueue(), sub = pass.addRenderSubpass('s'),"
         " msub = pass.addMultisampleRenderSubpass(4, 0, 'm'), csub = pass.addComputeSubpass(),"
         " cpass = pl.addComputePass('c'), cq = cpass.addQueue(), mpass = pl.addMultisampleRenderPass(4, 4, 4, 0, 'mp'),"
         " scene = q.addScene(null, 0);"
         "var renderExtra = {Pipeline: [pl], BasicPipeline: [pl], PipelineRuntime: [pl], RenderingModule: [m],"
         " RenderPassBuilder: [pass, oldPass], RenderQueueBuilder: [q], RenderSubpassBuilder: [sub],"
         " MultisampleRenderSubpassBuilder: [msub], ComputeSubpassBuilder: [csub], ComputePassBuilder: [cpass],"
         " ComputeQueueBuilder: [cq], MultisampleRenderPassBuilder: [mpass], SceneBuilder: [scene].filter(Boolean)};"
         "sweepFresh = [() => pl.addRenderPass(2, 2, 'default'), () => pass.addQueue()];");
    // The pipeline's destroy is left to the sweep's side effects, which call it now and then; the
    // factory's functions, which replace or end the module, run last.
    EXPECT_GT(sweepCalls("sweep(render, Object.keys(render).filter(n => n !== 'Factory'), renderExtra,"
                                  " ['PipelineRuntime.destroy', 'BasicPipeline.destroy', 'Pipeline.destroy'])"),
              10000);
    EXPECT_GT(sweepCalls("sweep(render, ['Factory'], {}, [])"), 100);
}

} // namespace
} // namespace ox::test
