// A frame of the render-graph pipeline built by script, drawn on the Metal device (over Vulkan,
// lavapipe in CI) with validation on. The bundle in rg-frame/ loads the layout graph from its file,
// makes the lit effect and sets jsb.buildRenderPipeline, which the pipeline calls every frame: one
// raster pass into the camera's off-screen window drawing the camera's opaque scene, the lit cube
// on the checkered quad. The picture must be the one the same graph built in C++ draws, and frames
// of builders script drops must leave nothing behind.

#include <string>

#include "bindings/auto/ModuleScriptTest.h"
#include "support/CaptureStdout.h"
#include "bindings/auto/NoBatcher.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"
#include "core/RenderServices.h"
#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "layers/metal/LayerValidation.h"
#include "shading/programs/ProgramLib.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/forward/GoldenImage.h"
#include "renderer/pipeline/forward/MetalFrame.h"
#include "scene/RenderWindow.h"
#include "scene/SceneServices.h"

namespace ox::test {
namespace {

using pipeline::test::ForwardWorld;
using pipeline::test::Pixels;

constexpr uint32_t SIZE = ForwardWorld::SIZE;

// Script objects standing for render-graph builders: each owns its native builder.
size_t liveBuilders() {
    size_t count = 0;
    se::Object::forEachHolding([&](se::Object *object) {
        const se::Class *cls = object->_getClass();
        const std::string name = cls ? cls->getName() : "";
        if (name.size() > 7 && name.compare(name.size() - 7, 7, "Builder") == 0) ++count;
    });
    return count;
}

class RenderGraphScriptMetalTest : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        if (HasFatalFailure()) return;
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = pipeline::test::newMetalDevice();
        ASSERT_NE(device, nullptr);
        saved = services::renderServices();
        render::installRenderGraphServices();
        services::renderServices().newBatcher2d = [](Root *) { return new NoBatcher(); };

        setGlobal("dev", static_cast<gfx::Device *>(device));
        for (const char *file : {"effect.js", "main.js"}) {
            ASSERT_TRUE(engine->runScript(std::string(OX_RG_FRAME_BUNDLE) + "/" + file)) << file;
        }
        const std::string start = std::string("startRenderGraph(dev, '") + OX_LAYOUT_FIXTURES +
                                  "/realistic.layoutgraph', '" + pipeline::test::LIT_EFFECT +
                                  "') instanceof render.RenderingModule";
        ASSERT_EQ(text(start), "true");

        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        ASSERT_EQ(text("useRenderGraph(jsb.Root.getInstance())"), "true");
        world.build(device);
        setGlobal("cam", world.camera.get());
        setGlobal("win", world.window.get());
        eval("buildFramesOf(jsb.Root.getInstance().customPipeline, cam, win, " + std::to_string(SIZE) + ")");
    }
    void TearDown() override {
        // Script objects hold the device, the camera and the window: the engine goes first.
        EventDispatcher::destroy();
        engine.reset();
        world.destroy();
        root.reset();
        services::renderServices() = saved;
        EffectAsset::remove(EffectAsset::get(pipeline::test::LIT_EFFECT));
        render::Factory::destroyAll();
        OXObject::deferredDestroy();
        pipeline::test::deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        ModuleScriptTest::TearDown();
    }

    template <class T>
    void setGlobal(const char *name, T *native) {
        se::Value value;
        ASSERT_TRUE(bindgen::retPtr(value, native)) << name;
        engine->getGlobalObject()->setProperty(name, value);
    }

    // One frame as the root drives it: the pipeline asks script for the graph, then runs it.
    void drawFrame() {
        world.update(1);
        device->frameSync();
        device->acquire(nullptr, 0);
        root->getPipeline()->render({world.camera.get()});
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
    }
    Pixels picture() { return gfx::test::readTexels(device, world.window->getColorTextures()[0]); }

    ProgramLib programLib; // the engine's, made before any script runs
    gfx::OXMTLDevice *device{nullptr};
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    ForwardWorld world;
};

TEST_F(RenderGraphScriptMetalTest, ScriptBuildsTheFrameTheNativeGraphDraws) {
    drawFrame();
    pipeline::test::expectGolden(picture(), SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-lit");
}

// Every frame script makes a pass and a queue builder and drops them: they are the same two
// script objects every frame (kept to be handed out again), nothing else of them stays after
// collection, and the map from native pointers to script objects stays as large as after a few
// frames. The picture of the last frame is still the first one.
TEST_F(RenderGraphScriptMetalTest, SixHundredFramesLeaveNoBuildersAndNoGrowth) {
    const auto framesThenCollect = [&](int frames) {
        for (int i = 0; i < frames; ++i) drawFrame();
        engine->garbageCollect();
        engine->garbageCollect();
        return se::NativePtrToObjectMap::size();
    };
    drawFrame();
    ASSERT_EQ(liveBuilders(), 2U); // this frame's pass and queue
    const size_t settled = framesThenCollect(60);
    EXPECT_EQ(liveBuilders(), 2U);
    EXPECT_LE(framesThenCollect(539), settled);
    EXPECT_EQ(liveBuilders(), 2U);
    pipeline::test::expectGolden(picture(), SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-lit");
}

// What the builders are given is held by the graph, each object once, until the next setup: not
// by the builders' script objects, which script drops and collection frees.
TEST_F(RenderGraphScriptMetalTest, WhatBuildersAreGivenIsHeldByTheGraphUntilTheNextSetup) {
    drawFrame();
    auto *native = dynamic_cast<render::NativePipeline *>(root->getPipeline());
    ASSERT_NE(native, nullptr);
    eval("var pl = jsb.Root.getInstance().customPipeline; pl.beginSetup();"
         "var q = pl.addRenderPass(8, 8, 'default').addQueue(0, 'default');"
         "q.addSceneOfCamera(cam, {}, 1); q.addSceneOfCamera(cam, {}, 1);");
    EXPECT_EQ(text("Object.getOwnPropertyNames(q).filter(function (n) { return n.indexOf('__held') === 0; }).length"),
              "0");
    eval("q = null;");
    engine->garbageCollect();
    engine->garbageCollect();
    se::Value camera;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("cam", &camera) && camera.isObject());
    EXPECT_TRUE(native->convertedObjects().holds(camera.toObject()));
    EXPECT_EQ(native->convertedObjects().size(), 1U);
    eval("pl.beginSetup(); pl.endSetup();");
    EXPECT_EQ(native->convertedObjects().size(), 0U);
}

// Inside the graph's build, script makes a window, a camera or a scene of its own for a second
// pass, names it there, then ends it and collects it before the frame runs: the frame leaves that
// pass out with one warning and draws the rest, frame after frame, with no validation message.
struct GoneCase {
    const char *name;
    const char *make;   // makes `extra` and names it in a second pass (`pass`)
    const char *end;    // ends `extra`
    const char *warned; // the line the frame leaves the pass out with
};

const GoneCase GONE_CASES[] = {
    {"Window",
     "extra = root.createWindow({title: 'extra', width: 16, height: 16,"
     "  renderPassInfo: {colorAttachments: [{format: 35}], depthStencilAttachment: {format: 0}}});"
     "named.push(pipeline.addRenderWindow('extra', 35, 16, 16, extra) !== 0xFFFFFFFF);"
     "pass = pipeline.addRenderPass(16, 16, 'default'); pass.addRenderTarget('extra', 1, 0, cam.clearColor);"
     "pass.addQueue(0, 'default').addSceneOfCamera(cam, {}, 1);",
     "root.destroyWindow(extra);", "window 'extra' has no colour texture"},
    {"Camera",
     "extra = root.createCamera(); named.push(extra.initialize({name: 'extra', node: new jsb.Node('eye'), projection: 1,"
     "  priority: 1})); extra.attachToScene(cam.scene);"
     "pipeline.addRenderTarget('extra', 35, 16, 16);"
     "pass = pipeline.addRenderPass(16, 16, 'default'); pass.addRenderTarget('extra', 1, 0, cam.clearColor);"
     "pass.addQueue(0, 'default').addSceneOfCamera(extra, {}, 1);",
     "extra.destroy();", "name a camera or scene that is gone"},
    {"Scene",
     "extra = root.createScene({name: 'extra'}); named.push(!!extra);"
     "pipeline.addRenderTarget('extra', 35, 16, 16);"
     "pass = pipeline.addRenderPass(16, 16, 'default'); pass.addRenderTarget('extra', 1, 0, cam.clearColor);"
     "pass.addQueue(0, 'default').addScene(cam, 1, null, extra);",
     "root.destroyScene(extra);", "name a camera or scene that is gone"},
    // A scene named only through its camera, which left it before it ended: no builder was given
    // the scene, so only the graph holds it. Scenes made after the collection take the memory it
    // would free: a frame reading that memory as the scene would find a live one and draw it.
    {"ASceneOnlyTheGraphHolds",
     "for (const heir of globalThis.heirs || []) root.destroyScene(heir);"
     "extra = root.createScene({name: 'extra'}); var eye = root.createCamera();"
     "named.push(eye.initialize({name: 'eye', node: new jsb.Node('eye'), projection: 1, priority: 1}));"
     "extra.addCamera(eye);"
     "pipeline.addRenderTarget('extra', 35, 16, 16);"
     "pass = pipeline.addRenderPass(16, 16, 'default'); pass.addRenderTarget('extra', 1, 0, cam.clearColor);"
     "pass.addQueue(0, 'default').addSceneOfCamera(eye, {}, 1); extra.removeCamera(eye); eye = null;",
     "root.destroyScene(extra); extra = null; __jsb_gc__();"
     "globalThis.heirs = Array.from({length: 64}, () => root.createScene({name: 'heir'}));",
     "name a camera or scene that is gone"},
    {"TheFramesCamera", "named.push(true);", "if (named.length === 2) cam.destroy();", "name a camera or scene that is gone"},
    {"TheFramesScene", "named.push(true);", "if (named.length === 2) cam.scene.destroy();", "name a camera or scene that is gone"},
};

class DestroyedWhileTheGraphIsBuilt : public RenderGraphScriptMetalTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(DestroyedWhileTheGraphIsBuilt, ItsPassIsLeftOutOfTheFrame) {
    scene::installSceneServices();
    const GoneCase &c = GetParam();
    eval(std::string(R"(var named = [];
        (function () {
            var build = jsb.buildRenderPipeline;
            jsb.buildRenderPipeline = function () {
                var root = jsb.Root.getInstance(), pipeline = root.customPipeline;
                var end = pipeline.endSetup;
                pipeline.endSetup = function () {
                    var extra = null, pass = null;
                    )") + c.make + R"(
                    pass = null;
                    )" + c.end + R"(
                    extra = null;
                    __jsb_gc__();
                    end.call(pipeline);
                };
                build();
                delete pipeline.endSetup;
            };
        })();)");
    const std::string out = captureStdout([&] {
        for (int i = 0; i < 20; ++i) drawFrame();
    });
    EXPECT_EQ(text("named.length + ' ' + named.every(function (x) { return x; })"), "20 true");
    EXPECT_NE(out.find(c.warned), std::string::npos) << out;
    EXPECT_EQ(out.find("render graph frame failed"), std::string::npos) << out;
    pipeline::test::expectGolden(picture(), SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-lit");
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyedWhileTheGraphIsBuilt, ::testing::ValuesIn(GONE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Script replacing the pipeline or ending the root from inside the pipeline's build callback, in a
// frame the root drives (through a window and camera of its own): the frame keeps the pipeline
// running it, and the root, until it returns; later frames run what script left.
struct BuildMutatorCase {
    const char *name;
    const char *mutate; // run once, inside the first build, after the graph is built
    const char *check;  // read after the frames
    const char *expected;
};

const BuildMutatorCase BUILD_MUTATORS[] = {
    {"ReplacesThePipeline", "var fp = new nr.ForwardPipeline(); fp.initialize({}); root.setRenderPipeline(fp);",
     "[builds, !!root.customPipeline, root.pipeline !== null].join()", "1,false,true"},
    {"SetsTheClassicPipelineTwice",
     "for (let i = 0; i < 2; ++i) { var fp = new nr.ForwardPipeline(); fp.initialize({}); root.setRenderPipeline(fp); }"
     "fp = null; __jsb_gc__();",
     "[builds, !!root.customPipeline].join()", "1,false"},
    {"DestroysTheRoot", "root.destroy();", "[builds, root.pipeline, root.scenes.length].join()", "1,,0"},
    {"DestroysThePipeline", "root.pipeline.destroy();", "builds > 0", "true"},
};

class MutatedFromTheBuildCallback : public RenderGraphScriptMetalTest,
                                    public ::testing::WithParamInterface<BuildMutatorCase> {};

TEST_P(MutatedFromTheBuildCallback, TheFrameEndsOnWhatItBeganWith) {
    scene::installSceneServices();
    const BuildMutatorCase &c = GetParam();
    eval(std::string(R"(var root = jsb.Root.getInstance(), builds = 0;
        var own = root.createWindow({title: 'own', width: 16, height: 16,
            renderPassInfo: {colorAttachments: [{format: 35}], depthStencilAttachment: {format: 0}}});
        var eye = root.createCamera();
        eye.initialize({name: 'eye', node: new jsb.Node('eye'), projection: 1, window: own, priority: 0});
        eye.attachToScene(cam.scene);
        (function () {
            var build = jsb.buildRenderPipeline;
            jsb.buildRenderPipeline = function () {
                build.apply(this, arguments);
                if (builds++ === 0) { )") + c.mutate + R"( }
            };
        })();)");
    const std::string out = captureStdout([&] {
        for (int i = 0; i < 3; ++i) {
            world.update(1);
            device->frameSync();
            device->acquire(nullptr, 0);
            eval("root.frameMove(1 / 60, " + std::to_string(i + 1) + ")");
            device->present();
            device->waitForCompletedFrames(device->frameNumber());
        }
    });
    EXPECT_EQ(out.find("[SE_ERROR]"), std::string::npos) << out;
    EXPECT_EQ(text(c.check), c.expected) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, MutatedFromTheBuildCallback, ::testing::ValuesIn(BUILD_MUTATORS),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ox::test
