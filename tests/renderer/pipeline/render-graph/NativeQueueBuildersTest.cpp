// Queue, scene and compute-queue builders: the vertices and records a scripted queue leaves, and
// what hostile calls (stale builders, null objects, bad dispatches) leave untouched.

#include "BuilderFixture.h"
#include "PipelineFixture.h"
#include "core/scene-graph/Node.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "scene/Light.h"
#include "scene/Shadows.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PunctualLights.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

struct QueueBuilders : test::BuilderFixture {
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};
    std::unique_ptr<RenderPassBuilder> pass{own(addRenderPass(site(), 8, 8, "Forward"))};
    std::unique_ptr<RenderQueueBuilder> queue{pass->addQueue()};
    uint32_t queueID() const { return node(queue); }
    std::vector<std::string> sortedNames() const {
        std::vector<std::string> names;
        for (uint32_t v : sorted()) names.push_back(nameOf(v));
        return names;
    }
};

TEST_F(QueueBuilders, SceneWithUiAndProfilerAddsBuiltinQueuesInOrder) {
    camera->matProj = Mat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    const auto flags = SceneFlags::OPAQUE | SceneFlags::NON_BUILTIN | SceneFlags::UI | SceneFlags::PROFILER;
    std::unique_ptr<SceneBuilder> scene(queue->addScene(camera.get(), flags));
    ASSERT_TRUE(scene);

    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"Forward", "default", "Scene", "UI Queue", "UI",
                                                       "Profiler Queue", "Profiler"}));
    const uint32_t sceneID = sorted()[2];
    EXPECT_EQ(node(scene), sceneID);
    const SceneData &data = payload(SceneTag{}, sceneID);
    EXPECT_EQ(data.cullingFlags, CullingFlags::CAMERA_FRUSTUM);
    EXPECT_FALSE(data.shadingLight);
    EXPECT_EQ(data.flags, flags);
    for (uint32_t builtinQueue : {sorted()[3], sorted()[5]}) {
        EXPECT_EQ(parent(builtinQueue, graph), node(pass)); // beside the queue, under its pass
        EXPECT_EQ(view(graph.layoutNodes[builtinQueue]), "default");
        const RenderQueue &q = payload(QueueTag{}, builtinQueue);
        EXPECT_EQ(static_cast<int>(q.hint), 3);
        EXPECT_EQ(q.phaseID, defaultPhase);
        EXPECT_EQ(q.passLayoutID, defaultStage);
    }
    const uint32_t profiler = sorted()[6];
    EXPECT_EQ(payload(BlitTag{}, profiler).blitType, BlitType::DRAW_PROFILE);
    EXPECT_EQ(payload(BlitTag{}, profiler).camera, nullptr);
    const auto &constants = graph.data[profiler].constants;
    ASSERT_EQ(constants.count(uniformID("ox_matProj")), 1U);
    float first = 0;
    std::memcpy(&first, constants.find(uniformID("ox_matProj"))->second.data(), sizeof(float));
    EXPECT_EQ(first, 2.F);
}

TEST_F(QueueBuilders, CullingFlagsFollowTheLightSelection) {
    IntrusivePtr<scene::Light> spot(new scene::SpotLight());
    IntrusivePtr<scene::Light> point(new scene::PointLight());
    queue->addSceneOfCamera(camera.get(), LightInfo(nullptr, 0, true));
    queue->addSceneOfCamera(camera.get(), LightInfo(spot, 1));
    std::unique_ptr<SceneBuilder> lit(queue->addScene(camera.get(), SceneFlags::NON_BUILTIN, spot.get()));
    lit->useLightFrustum(point, 2);

    const std::vector<uint32_t> all = sorted();
    const std::vector<uint32_t> scenes(all.begin() + 2, all.end());
    ASSERT_EQ(scenes.size(), 3U);
    const SceneData &byLight = payload(SceneTag{}, scenes[0]);
    EXPECT_EQ(nameOf(scenes[0]), "Camera");
    EXPECT_EQ(byLight.cullingFlags, CullingFlags::LIGHT_FRUSTUM);
    EXPECT_FALSE(byLight.shadingLight);
    const SceneData &withSpot = payload(SceneTag{}, scenes[1]);
    EXPECT_EQ(withSpot.cullingFlags, CullingFlags::CAMERA_FRUSTUM | CullingFlags::LIGHT_BOUNDS);
    EXPECT_EQ(withSpot.shadingLight, spot);
    EXPECT_EQ(withSpot.light.level, 1U);
    const SceneData &frustum = payload(SceneTag{}, scenes[2]);
    EXPECT_EQ(frustum.cullingFlags, CullingFlags::LIGHT_FRUSTUM | CullingFlags::LIGHT_BOUNDS);
    EXPECT_TRUE(frustum.light.culledByLight);
    EXPECT_EQ(frustum.light.light, point);
    EXPECT_EQ(frustum.light.level, 2U);
    EXPECT_EQ(frustum.shadingLight, spot);
    EXPECT_EQ(frustum.camera, camera.get());
}

TEST_F(QueueBuilders, DrawsClearsAndCustomCommandsCarryTheirRecords) {
    queue->addDraw3D(camera.get(), {nullptr});
    queue->clearRenderTarget("RT");
    queue->addCustomCommand("my-effect");
    queue->setViewport({1, 2, 3, 4, 0.F, 1.F});

    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"Forward", "default", "Draw3D", "ClearRenderTarget",
                                                       "FullscreenQuad"}));
    const Blit &draw = payload(BlitTag{}, sorted()[2]);
    EXPECT_EQ(draw.blitType, BlitType::DRAW_3D);
    EXPECT_TRUE(draw.models.empty()); // the null model is dropped
    const ClearViewList &clears = payload(ClearTag{}, sorted()[3]);
    ASSERT_EQ(clears.size(), 1U);
    EXPECT_EQ(view(clears[0].slotName), "RT");
    EXPECT_EQ(clears[0].clearFlags, CLEAR_COLOR);
    EXPECT_EQ(view(graph.data[sorted()[4]].custom), "my-effect");
    EXPECT_EQ(payload(QueueTag{}, queueID()).viewport.height, 4U);
}

// One line per refusal: each call must leave the graph as it was and say why.
TEST_F(QueueBuilders, HostileCallsChangeNothingAndLog) {
    IntrusivePtr<Material> noPasses(new Material());
    auto computePass = own(addComputePass(site(), "Forward"));
    std::unique_ptr<ComputeQueueBuilder> computeQueue(computePass->addQueue());
    std::unique_ptr<RenderQueueBuilder> staleQueue(pass->addQueue());
    auto stalePass = own(addRenderPass(site(), 8, 8, "Forward"));

    struct Case {
        const char *what;
        std::function<void()> call;
        bool replacesGraph;
    };
    const Case cases[] = {
        {"scene without camera", [&] { EXPECT_EQ(queue->addScene(nullptr, SceneFlags::NONE), nullptr); }, false},
        {"camera scene without camera", [&] { queue->addSceneOfCamera(nullptr, LightInfo{}); }, false},
        {"camera quad without camera", [&] { queue->addCameraQuad(nullptr, noPasses.get(), 0); }, false},
        {"profiler without camera", [&] { queue->addProfiler(nullptr); }, false},
        {"dispatch without material", [&] { computeQueue->addDispatch(1, 1, 1, nullptr, 0); }, false},
        {"dispatch past the passes", [&] { computeQueue->addDispatch(1, 1, 1, noPasses.get(), 0); }, false},
        {"stale queue", [&] { staleQueue->addDraw2D(camera.get()); }, true},
        {"stale pass", [&] { EXPECT_EQ(stalePass->addQueue(), nullptr); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.replacesGraph) graph = RenderGraph(alloc); // the next frame's setup
        const uint32_t before = graph.numVertices();
        const std::string out = ox::test::captureStdout(c.call);
        EXPECT_EQ(graph.numVertices(), before);
        EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
    }
}

// Through the pipeline the new vertices carry the built-in values of their camera and light: lights'
// own values from the builder, the camera and shadow values of scenes, camera quads and 3D draws
// from the frame.
struct BuiltinValuesOfNewVertices : test::PipelineFixture {
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};
    IntrusivePtr<scene::DirectionalLight> sun{new scene::DirectionalLight()};
    std::unique_ptr<BasicRenderPassBuilder> pass;
    std::unique_ptr<RenderQueueBuilder> queue;

    BuiltinValuesOfNewVertices() {
        test::addNames(layout, {"ox_shadowMap"},
                       {"ox_matView", "ox_matViewInv", "ox_shadowLPNNInfo", "ox_shadowNFLSInfo"});
        start();
        pipeline->beginSetup();
        scene::Shadows *shadows = pipeline->pipelineSceneData->getShadows();
        shadows->enabled = true;
        shadows->type = scene::ShadowType::SHADOW_MAP;
        sun->node = new Node("sun");
        sun->shadowEnabled = true;
        sun->csmLevel = 1;
        pass.reset(pipeline->addRenderPass(8, 8, "Forward"));
        queue.reset(pass->addQueue());
    }
    uint32_t last() const { return pipeline->renderGraph.sortedVertices.back(); }
    // The vertex's own values over what the frame computed for it, the top first.
    std::vector<const RenderData *> layers(uint32_t v) const {
        const RenderData *frame[SceneBuiltinValues::MAX_LAYERS];
        const uint32_t n = pipeline->nativeContext.sceneBuiltins.layersOf(v, frame);
        std::vector<const RenderData *> out{&pipeline->renderGraph.data[v]};
        for (uint32_t i = n; i-- > 0;) out.push_back(frame[i]);
        return out;
    }
    std::vector<float> floats(uint32_t v, const char *name) const {
        for (const RenderData *data : layers(v)) {
            const auto it = data->constants.find(uniformID(name));
            if (it == data->constants.end()) continue;
            std::vector<float> out(it->second.size() / sizeof(float));
            std::memcpy(out.data(), it->second.data(), it->second.size());
            return out;
        }
        return {};
    }
    size_t samplers(uint32_t v, const char *name) const {
        size_t count = 0;
        for (const RenderData *data : layers(v)) count += data->samplers.count(descriptorID(name));
        return count;
    }
};

TEST_F(BuiltinValuesOfNewVertices, ScenesAndQuadsByTheirLightsAndFlags) {
    IntrusivePtr<scene::PointLight> point(new scene::PointLight());
    IntrusivePtr<scene::SpotLight> spot(new scene::SpotLight());
    spot->node = new Node("spot");
    spot->range = 7;
    spot->shadowEnabled = true;
    IntrusivePtr<Material> material(new Material());
    using V = std::vector<float>;
    struct Case {
        const char *what;
        std::function<uint32_t()> add;
        V lpnn;
        V nfls;
        bool builtins;
    };
    const Case cases[] = {
        {"shadow casters of the sun's single map",
         [&] {
             queue->addSceneOfCamera(camera.get(), LightInfo(sun, 0), SceneFlags::SHADOW_CASTER);
             return last();
         },
         {0, 1, 0, 1}, {0.1F, 0, 0, 0.25F}, true},
        {"scene lit by a point light",
         [&] { return node(own(queue->addScene(camera.get(), SceneFlags::OPAQUE, point.get()))); }, {3, 1, 0, 0}, {},
         true},
        {"scene without built-ins",
         [&] { return node(own(queue->addScene(camera.get(), SceneFlags::OPAQUE | SceneFlags::NON_BUILTIN, point.get()))); },
         {}, {}, false},
        {"scene seen from a spot light",
         [&] {
             auto scene = own(queue->addScene(camera.get(), SceneFlags::SHADOW_CASTER));
             scene->useLightFrustum(spot, 0);
             return node(scene);
         },
         {2, 1, 0, 0}, {0.01F, 7, 0, 0}, true},
        {"camera quad", [&] { queue->addCameraQuad(camera.get(), material.get(), 0); return last(); }, {}, {}, true},
        // A 3D draw reads its camera's block and the environment maps unless told not to, as
        // script's default flags do; never a shadow block.
        {"3D draw with flags 0",
         [&] {
             queue->addDraw3D(camera.get(), {}, SceneFlags::NONE);
             return last();
         },
         {}, {}, true},
        {"3D draw with the default flags", [&] { queue->addDraw3D(camera.get(), {}); return last(); }, {}, {}, false},
    };
    std::vector<uint32_t> added;
    for (const Case &c : cases) added.push_back(c.add());
    // The sun's caster scene asked again: the frame computes its values once.
    queue->addSceneOfCamera(camera.get(), LightInfo(sun, 0), SceneFlags::SHADOW_CASTER);
    pipeline->nativeContext.sceneBuiltins.compute(*pipeline, pipeline->renderGraph);
    for (size_t i = 0; i != added.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const uint32_t v = added[i];
        EXPECT_EQ(floats(v, "ox_shadowLPNNInfo"), c.lpnn);
        EXPECT_EQ(floats(v, "ox_shadowNFLSInfo"), c.nfls);
        EXPECT_EQ(floats(v, "ox_matView").size(), c.builtins ? 16U : 0U);
        EXPECT_EQ(samplers(v, "ox_shadowMap"), c.builtins ? 1U : 0U);
    }
    // Asked again, the sun's casters read the same records.
    const auto computedFor = [&](uint32_t v) {
        std::vector<const RenderData *> frame = layers(v);
        frame.erase(frame.begin());
        return frame;
    };
    EXPECT_EQ(computedFor(last()), computedFor(added[0]));
    // The camera block, the sun's caster block and the environment maps, each once.
    EXPECT_EQ(pipeline->nativeContext.sceneBuiltins.computed(), 3U);
    EXPECT_EQ(pipeline->builtinCSMs.size(), 1U); // the sun's cascades, taken once
}

// Graphs set up afresh every frame, as script does: each frame's camera block holds that frame's
// camera in the storage the frame before used, and a value the camera no longer gives is gone
// (a camera without a node has no inverse view).
TEST_F(BuiltinValuesOfNewVertices, EachFramesCameraBlockIsItsOwnInTheStorageOfTheFrameBefore) {
    IntrusivePtr<Node> eye(new Node("eye"));
    const auto cameraBlock = [&](uint32_t v) {
        const RenderData *frame[SceneBuiltinValues::MAX_LAYERS];
        EXPECT_GE(pipeline->nativeContext.sceneBuiltins.layersOf(v, frame), 1U);
        return frame[0];
    };
    const uint8_t *storage = nullptr;
    struct Frame {
        float x;
        bool node;
    };
    for (const Frame f : {Frame{1.F, true}, Frame{-2.F, true}, Frame{3.F, false}, Frame{0.5F, true}}) {
        SCOPED_TRACE(f.x);
        camera->node = f.node ? eye : nullptr;
        eye->setPosition(Vec3(f.x, 0.5F, 3.F));
        camera->update(true);
        pipeline->beginSetup();
        pass.reset(pipeline->addRenderPass(8, 8, "Forward"));
        queue.reset(pass->addQueue());
        queue->addSceneOfCamera(camera.get(), LightInfo{}, SceneFlags::OPAQUE);
        const uint32_t scene = last();
        pipeline->nativeContext.sceneBuiltins.compute(*pipeline, pipeline->renderGraph);
        const Mat4 &view = camera->getMatView();
        EXPECT_EQ(floats(scene, "ox_matView"), std::vector<float>(view.m, view.m + 16));
        EXPECT_EQ(floats(scene, "ox_matViewInv").size(), f.node ? 16U : 0U);
        const auto &constants = cameraBlock(scene)->constants;
        const auto it = constants.find(uniformID("ox_matView"));
        ASSERT_NE(it, constants.end());
        if (storage) {
            EXPECT_EQ(it->second.data(), storage);
        }
        storage = it->second.data();
    }
}

// A graph drawn again without a new setup: its camera quad sees the camera where it is now.
TEST_F(BuiltinValuesOfNewVertices, ACameraQuadTakesTheCameraOfEachFrame) {
    IntrusivePtr<Node> eye(new Node("eye"));
    camera->node = eye;
    IntrusivePtr<Material> material(new Material());
    queue->addCameraQuad(camera.get(), material.get(), 0);
    const uint32_t quad = last();
    const auto viewOf = [&] {
        const Mat4 &m = camera->getMatView();
        return std::vector<float>(m.m, m.m + 16);
    };
    for (const float x : {1.F, -2.F}) {
        SCOPED_TRACE(x);
        eye->setPosition(Vec3(x, 0.5F, 3.F));
        camera->update(true);
        pipeline->nativeContext.sceneBuiltins.compute(*pipeline, pipeline->renderGraph);
        EXPECT_EQ(floats(quad, "ox_matView"), viewOf());
    }
}

} // namespace
} // namespace ox::render
