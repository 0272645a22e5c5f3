// A scene built from script and run for a hundred frames of the root on the no-op device, the
// test runtime standing in for the render pipeline: the root's frame events reach script, the
// moved model's world box follows its node, and the cameras script attached are rendered.
#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/NoBatcher.h"
#include "core/Root.h"
#include "shading/programs/ProgramLib.h"
#include "gfx/support/TestPipelineRuntime.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

class SceneFrames : public GfxScriptTest {
protected:
    void SetUp() override {
        GfxScriptTest::SetUp();
        scene::installSceneServices();
        auto &s = services::renderServices();
        saved = s;
        s.createRenderGraphPipeline = [this] { return runtime = new TestPipelineRuntime(); };
        s.newBatcher2d = [](Root *) { return new NoBatcher(); };
    }
    void TearDown() override {
        eval("if (globalThis.root) root.destroy(); root = null;");
        engine->garbageCollect();
        GfxScriptTest::TearDown();
        services::renderServices() = saved;
    }

    services::RenderServices saved;
    TestPipelineRuntime *runtime{nullptr};
};

TEST_F(SceneFrames, AHundredFramesOfAScriptScene) {
    eval(R"(var root = new jsb.Root(device); root._initialize(null);
        var picked = root.setRenderPipeline();
        var events = {BeforeCommit: 0, BeforeRender: 0, AfterRender: 0};
        for (const m of Object.keys(events)) root['_onDirector' + m] = () => ++events[m];
        root._registerListeners();
        var win = root.createWindow({title: 'main', width: 64, height: 64});
        var rs = root.createScene({name: 'main'});
        var camNode = new jsb.Node('camera');
        var cam = root.createCamera();
        var camReady = cam.initialize({name: 'cam', node: camNode, projection: 1, window: win, priority: 0});
        cam.enabled = true; win.attachCamera(cam); rs.addCamera(cam);
        var moving = new jsb.Node('moving');
        var model = new jsb.Model(); model.initialize(); model.node = moving; model.transform = moving;
        model.createBoundingShape({x: -1, y: -1, z: -1}, {x: 1, y: 1, z: 1}); model.enabled = true; rs.addModel(model);
        [picked, camReady, root.scenes.length, root.windows.length].join())");
    ASSERT_NE(runtime, nullptr);
    size_t renders = 0;
    std::vector<services::Camera *> lastCameras;
    runtime->onRender = [&](const std::vector<services::Camera *> &cameras) {
        ++renders;
        lastCameras = cameras;
    };
    EXPECT_EQ(text("[picked, camReady, root.scenes.length, root.windows.length].join()"), "true,true,1,1");
    EXPECT_EQ(text("for (let i = 1; i <= 100; ++i) { moving.setPositionInternal(i, 2, 0, true); root.frameMove(1 / 60, i); }"
                   "Object.values(events).join()"),
              "100,100,100");
    EXPECT_EQ(renders, 100U);
    ASSERT_EQ(lastCameras.size(), 1U);
    EXPECT_EQ(text("function v3(v) { return Array.from(new Float32Array(v.underlyingData())).join(' '); }"
                   "[v3(model.worldBounds.center), model.updateStamp].join('|')"),
              "100 2 0|100");
    // A disabled camera renders nothing and sends no frame events.
    EXPECT_EQ(text("cam.enabled = false; root.frameMove(1 / 60, 101); events.BeforeRender"), "100");
    EXPECT_EQ(renders, 100U);
}

// Script hands the root the classic pipeline object it made and reads that object back; the root
// learns from it whether lighting is deferred. Anything that is not a pipeline is refused.
TEST_F(SceneFrames, TheRootRunsAClassicPipelineScriptMade) {
    eval(R"(var root = new jsb.Root(device); root._initialize(null);
        var fp = new nr.ForwardPipeline();
        var forwardSet = root.setRenderPipeline(fp);)");
    EXPECT_EQ(text("[forwardSet, root.pipeline === fp, root.useDeferredPipeline].join()"), "true,true,false");
    EXPECT_THAT(logOf("root.setRenderPipeline(new jsb.Node('not a pipeline'))"),
                testing::HasSubstr("Failed to invoke js_ox_Root_setRenderPipeline"));
    for (const char *hostile : {"root.setRenderPipeline(NaN)", "root.setRenderPipeline(new nr.RenderQueueDesc())"}) {
        EXPECT_THAT(logOf(hostile), testing::HasSubstr("Failed to invoke js_ox_Root_setRenderPipeline")) << hostile;
    }
    EXPECT_EQ(text("root.pipeline === fp"), "true");
    // A pipeline script ended is refused by the root, which goes on with the next one it gets.
    EXPECT_EQ(text("var ended = new nr.ForwardPipeline(); ended.destroy(); var took = root.setRenderPipeline(ended);"
                   "ended = null; __jsb_gc__(); root.frameMove(1 / 60, 1); [took, root.setRenderPipeline(fp), root.pipeline === fp].join()"),
              "false,true,true");
    EXPECT_EQ(text("var dp = new nr.DeferredPipeline(); [root.setRenderPipeline(dp), root.pipeline === dp, root.useDeferredPipeline].join()"),
              "true,true,true");
    EXPECT_EQ(text("fp = null; dp = null; __jsb_gc__(); root.frameMove(1 / 60, 1); root.pipeline instanceof nr.DeferredPipeline"),
              "true");
}

// The skybox and octree a pipeline's scene data owns, handed to script without their owner (through
// a settings record and a render scene), leave their script objects reaching nothing once the
// scene data ends.
TEST_F(SceneFrames, ScriptObjectsOfTheSceneDataSkyboxAndOctreeEndWithIt) {
    eval(R"(var root = new jsb.Root(device); root._initialize(null);
        var fp = new nr.ForwardPipeline(); root.setRenderPipeline(fp);
        var rs = root.createScene({name: 'main'}); rs.activate();
        var info = new jsb.SkyboxInfo();
        (function () { info._resource = fp.pipelineSceneData.skybox; })();)");
    // The views kept the scene data alive; what follows is handed out without it.
    engine->garbageCollect();
    EXPECT_EQ(text("var oct = rs.getOctree(), sky = info._resource;"
                   "[oct === rs.getOctree(), typeof oct.isEnabled(), typeof sky.enabled].join()"),
              "true,boolean,boolean");
    eval("root.setRenderPipeline(new nr.DeferredPipeline()); fp.destroy(); fp = null;");
    engine->garbageCollect();
    EXPECT_EQ(text("[info._resource, rs.getOctree(), String(oct.isEnabled()), String(sky.enabled)].join()"),
              ",,undefined,undefined");
}

} // namespace
} // namespace ox::test
