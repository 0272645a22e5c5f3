// Scene culling into native render queues and their recording: which scene requests share work,
// which passes land in which list and order, what the recorded draws bind (light offsets,
// instanced buffers across frames), the probe-capture macro, and the forward lights handed to
// the queues.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "../classic/ClassicFixture.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXRenderPass.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "gfx/support/RecordingDevice.h"
#include "scene/LODGroup.h"
#include "scene/MacroPatch.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"
#include "scene/Skybox.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Passes made outside a render-graph library carry no layout phase; a queue of that phase draws them.
constexpr uint32_t ANY_PHASE = 0xFFFFFFFF;
constexpr uint32_t OTHER_PHASE = 7;

bool hasRgbe(const scene::SubModel &subModel) {
    size_t n = 0;
    for (const auto &patch : subModel.getPatches()) n += patch.name == "OX_USE_RGBE_OUTPUT";
    return n != 0;
}

struct SceneQueues : pipeline::test::ClassicFixture {
    Allocator alloc;
    LayoutGraphData layout{alloc};
    RenderGraph graph{alloc};
    std::unique_ptr<NativePipeline> native;
    IntrusivePtr<gfx::RenderPass> renderPass;

    void SetUp() override {
        ClassicFixture::SetUp();
        native = std::make_unique<NativePipeline>(alloc, &layout);
        native->pipelineSceneData = data;
        renderPass = device->createRenderPass(gfx::RenderPassInfo{});
    }
    void TearDown() override {
        renderPass = nullptr;
        native.reset();
        ClassicFixture::TearDown();
    }
    SceneCulling &culling() { return native->nativeContext.sceneCulling; }

    uint32_t queue(uint32_t phase) {
        return addVertex(QueueTag{}, "queue", "", graph, NULL_VERTEX, RenderQueue(QueueHint::NONE, phase, NULL_VERTEX));
    }
    uint32_t sceneUnder(uint32_t q, const scene::Camera *camera, SceneFlags flags, LightInfo light = {},
                        CullingFlags cullingFlags = CullingFlags::CAMERA_FRUSTUM, scene::Light *shading = nullptr,
                        scene::RenderScene *target = nullptr) {
        return addVertex(SceneTag{}, "scene", "", graph, q,
                         SceneData(target ? target : renderScene.get(), camera, flags, std::move(light), cullingFlags,
                                   IntrusivePtr<scene::Light>(shading)));
    }
    // Gives the sub-model per-instance data, which instanced passes need to merge it.
    static scene::SubModel *withInstanceData(scene::SubModel *subModel) {
        gfx::Attribute instanced;
        instanced.name = "a_matWorld0";
        instanced.format = gfx::Format::RGBA32F;
        instanced.isInstanced = true;
        subModel->updateInstancedAttributes({instanced});
        return subModel;
    }
    // A model at z with an opaque pass, a blended pass and an instanced opaque pass.
    IntrusivePtr<scene::Model> drawnModel(float z) {
        IntrusivePtr<scene::Model> model = boxModel({0, 0, z});
        withInstanceData(addSubModel(
            *model, {standinPass(false), standinPass(true), standinPass(false, "default", 128, true)}));
        renderScene->addModel(model);
        return model;
    }
    void cull() {
        culling().clear();
        culling().buildRenderQueues(graph, layout, *native);
    }
    // Activates the render-graph pipeline and starts a frame's graph with one raster pass; the
    // queue of that phase under it.
    uint32_t queueInAPass(uint32_t phase, const std::function<void(BasicRenderPassBuilder &)> &alsoInThePass = {}) {
        native->activate(nullptr);
        native->addRenderTarget("rt", gfx::Format::RGBA8, 8, 8, ResourceResidency::MANAGED);
        native->addRenderTarget("input", gfx::Format::RGBA8, 8, 8, ResourceResidency::MANAGED);
        native->beginSetup();
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(8, 8, "Forward"));
        pass->addRenderTarget("rt", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{});
        if (alsoInThePass) alsoInThePass(*pass);
        RenderGraph &g = native->renderGraph;
        return addVertex(QueueTag{}, "queue", "", g, g.sortedVertices.front(),
                         RenderQueue(QueueHint::NONE, phase, NULL_VERTEX));
    }
    const NativeRenderQueue &queueOf(uint32_t sceneVertex) {
        return culling().renderQueues.at(culling().sceneQueryIndex.at(sceneVertex).renderQueueTarget);
    }
    // Texts of the recorded command-buffer calls.
    std::vector<gfx::test::CallRecord> record(const NativeRenderQueue &q, SceneFlags flags) {
        device->log().clear();
        q.recordCommands(*device->getCommandBuffer(), renderPass.get(), 0, flags);
        return device->log().take();
    }
};

// ---- sorting ----

DrawInstance draw(uint32_t tag, uint32_t priority, uint32_t sortKey, float depth, uint32_t shader) {
    return DrawInstance{nullptr, priority, sortKey, depth, shader, tag};
}

TEST(NativeQueueOrder, OpaqueNearFirstTransparentByPriorityThenFarFirst) {
    struct Case {
        const char *name;
        std::vector<DrawInstance> draws;
        std::vector<uint32_t> opaque, transparent; // tags in recorded order
    };
    const std::vector<Case> cases{
        {"equal keys: depth", {draw(0, 0, 5, 9, 0), draw(1, 0, 5, 1, 0)}, {1, 0}, {0, 1}},
        {"equal depth: shader", {draw(0, 0, 5, 1, 8), draw(1, 0, 5, 1, 3)}, {1, 0}, {1, 0}},
        {"priority only for transparent", {draw(0, 9, 1, 1, 0), draw(1, 0, 2, 1, 0)}, {0, 1}, {1, 0}},
        {"sort key before depth", {draw(0, 0, 2, 0, 0), draw(1, 0, 1, 50, 0)}, {1, 0}, {1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RenderDrawQueue q(Allocator{});
        q.instances.assign(c.draws.begin(), c.draws.end());
        q.sortOpaqueOrCutout();
        std::vector<uint32_t> tags;
        for (const auto &d : q.instances) tags.push_back(d.passIndex);
        EXPECT_EQ(tags, c.opaque);
        q.sortTransparent();
        tags.clear();
        for (const auto &d : q.instances) tags.push_back(d.passIndex);
        EXPECT_EQ(tags, c.transparent);
    }
}

// Script can put a camera or node at NaN: the sort still orders the numbers and puts NaNs last.
TEST(NativeQueueOrder, NaNDepthsGoLastAndLeaveTheRestInOrder) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> depth(-50.F, 50.F);
    RenderDrawQueue q(Allocator{});
    for (uint32_t i = 0; i < 300; ++i) q.instances.push_back(draw(i, 0, 1, i % 4 == 0 ? NaN : depth(rng), 0));
    for (bool opaque : {true, false}) {
        opaque ? q.sortOpaqueOrCutout() : q.sortTransparent();
        auto firstNaN = std::find_if(q.instances.begin(), q.instances.end(),
                                     [](const DrawInstance &d) { return std::isnan(d.depth); });
        EXPECT_EQ(q.instances.end() - firstNaN, 75);
        EXPECT_TRUE(std::all_of(firstNaN, q.instances.end(), [](const DrawInstance &d) { return std::isnan(d.depth); }));
        EXPECT_TRUE(std::is_sorted(q.instances.begin(), firstNaN, [opaque](const DrawInstance &a, const DrawInstance &b) {
            return opaque ? a.depth < b.depth : a.depth > b.depth;
        }));
    }
}

// A queue keeps last frame's order while every draw brings the same keys in the same place, and
// sorts again as soon as one differs: each row sorts the same queue as the frame before it did,
// and the order must be the one a fresh sort of the row's draws gives (ties in the order added).
TEST(NativeQueueOrder, AKeptOrderHoldsOnlyWhileEveryKeyIsTheSame) {
    const auto nearer = [](float a, float b) { return !std::isnan(a) && (std::isnan(b) || a < b); };
    const auto opaqueBefore = [&](const DrawInstance &a, const DrawInstance &b) {
        if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
        if (nearer(a.depth, b.depth) || nearer(b.depth, a.depth)) return nearer(a.depth, b.depth);
        return a.shaderKey < b.shaderKey;
    };
    const auto transparentBefore = [&](const DrawInstance &a, const DrawInstance &b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
        if (nearer(a.depth, b.depth) || nearer(b.depth, a.depth)) {
            if (std::isnan(a.depth) || std::isnan(b.depth)) return std::isnan(b.depth);
            return a.depth > b.depth;
        }
        return a.shaderKey < b.shaderKey;
    };
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> small(0, 3);
    std::uniform_real_distribution<float> depth(-5.F, 5.F);
    std::vector<DrawInstance> draws;
    for (uint32_t i = 0; i < 64; ++i) {
        const float d = i % 9 == 0 ? NaN : (i % 5 == 0 ? -0.F : std::round(depth(rng)));
        draws.push_back(draw(i, small(rng), small(rng), d, small(rng)));
    }
    struct Row {
        const char *name;
        bool opaque;
        std::function<void(std::vector<DrawInstance> &)> change;
    };
    const std::vector<Row> rows{
        {"first frame", true, [](auto &) {}},
        {"nothing changed", true, [](auto &) {}},
        {"a model moved", true, [](auto &d) { d[7].depth = -100.F; }},
        {"a model moved to 0 from -0", true, [](auto &d) { d[5].depth = 0.F; }},
        {"a model added", true, [](auto &d) { d.push_back(draw(64, 0, 0, -200.F, 0)); }},
        {"a model removed", true, [](auto &d) { d.erase(d.begin() + 3); }},
        {"two draws of equal keys traded places", true, [](auto &d) {
             d[0] = draw(100, 1, 1, 1.F, 1);
             d[1] = draw(101, 1, 1, 1.F, 1);
         }},
        {"the same keys again, the draws traded", true, [](auto &d) { std::swap(d[0], d[1]); }},
        {"a material's pass changed its priority", true, [](auto &d) { d[10].sortKey = 99; }},
        {"the same draws sorted as transparent", false, [](auto &) {}},
        {"transparent, kept", false, [](auto &) {}},
        {"transparent, a model's priority changed", false, [](auto &d) { d[20].priority = 9; }},
    };
    RenderDrawQueue q(Allocator{});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.change(draws);
        std::vector<DrawInstance> expected = draws;
        std::stable_sort(expected.begin(), expected.end(), [&](const DrawInstance &a, const DrawInstance &b) {
            return row.opaque ? opaqueBefore(a, b) : transparentBefore(a, b);
        });
        q.instances.assign(draws.begin(), draws.end());
        row.opaque ? q.sortOpaqueOrCutout() : q.sortTransparent();
        std::vector<uint32_t> tags, expectedTags;
        for (const auto &d : q.instances) tags.push_back(d.passIndex);
        for (const auto &d : expected) expectedTags.push_back(d.passIndex);
        EXPECT_EQ(tags, expectedTags);
    }
}

// ---- sharing of culling work ----

TEST_F(SceneQueues, RequestsShareFrustumQueriesAndQueuesByTheirKeys) {
    drawnModel(-5);
    IntrusivePtr<scene::Camera> camera = newCamera();
    IntrusivePtr<scene::Camera> other = newCamera({0, 0, 3});
    IntrusivePtr<scene::SphereLight> sphere(new scene::SphereLight());
    IntrusivePtr<scene::DirectionalLight> sun(new scene::DirectionalLight());
    struct Case {
        const char *name;
        std::function<void()> build;
        uint32_t frustumQueries, lightQueries, queues;
    };
    const std::vector<Case> cases{
        {"same camera, two phases", [&] {
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
             sceneUnder(queue(OTHER_PHASE), camera, SceneFlags::BLEND);
         }, 1, 0, 2},
        {"same camera, same phase", [&] {
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::BLEND);
         }, 1, 0, 1},
        {"shadow-caster and probe bits split the query", [&] {
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::REFLECTION_PROBE);
         }, 3, 0, 3},
        {"two cameras", [&] {
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
             sceneUnder(queue(ANY_PHASE), other, SceneFlags::OPAQUE);
         }, 2, 0, 2},
        {"a sphere shading light culls by its bounds, twice asked once made", [&] {
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, sphere.get());
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::BLEND, {}, CullingFlags::LIGHT_BOUNDS, sphere.get());
         }, 1, 1, 1},
        {"a directional shading light never does", [&] {
             sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, sun.get());
         }, 1, 0, 1},
        {"a null scene is ignored", [&] {
             addVertex(SceneTag{}, "scene", "", graph, queue(ANY_PHASE),
                       SceneData(nullptr, camera, SceneFlags::OPAQUE, {}, CullingFlags::NONE, nullptr));
         }, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        graph = RenderGraph(alloc);
        c.build();
        cull();
        EXPECT_EQ(culling().numFrustumCulling, c.frustumQueries);
        EXPECT_EQ(culling().numLightBoundsCulling, c.lightQueries);
        EXPECT_EQ(culling().numRenderQueues, c.queues);
    }
    // The shared queue collects the draw bits of both requests; the first one's camera stays.
    graph = RenderGraph(alloc);
    const uint32_t q = queue(ANY_PHASE);
    const uint32_t a = sceneUnder(q, camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
    sceneUnder(q, camera, SceneFlags::BLEND | SceneFlags::SHADOW_CASTER | SceneFlags::UI);
    cull();
    EXPECT_EQ(queueOf(a).sceneFlags, SceneFlags::OPAQUE | SceneFlags::BLEND | SceneFlags::SHADOW_CASTER);
    EXPECT_EQ(queueOf(a).camera, camera.get());

    native->setEnableCpuLightCulling(false);
    graph = RenderGraph(alloc);
    sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, sphere.get());
    cull();
    EXPECT_EQ(culling().numLightBoundsCulling, 0U);
}

TEST_F(SceneQueues, ASceneOutsideAQueueIsAMalformedGraph) {
    IntrusivePtr<scene::Camera> camera = newCamera();
    addVertex(SceneTag{}, "scene", "", graph, NULL_VERTEX,
              SceneData(renderScene.get(), camera, SceneFlags::OPAQUE, {}, CullingFlags::NONE, nullptr));
    EXPECT_THROW(cull(), boost::variant2::bad_variant_access);
}

// ---- culling ----

TEST_F(SceneQueues, FrustumLightBoundsCasterAndProbeSelection) {
    IntrusivePtr<scene::Model> seen = drawnModel(-10);
    IntrusivePtr<scene::Model> behind = drawnModel(30);
    IntrusivePtr<scene::Model> unbounded = drawnModel(40);
    unbounded->worldBounds = nullptr;
    IntrusivePtr<scene::Model> nodeless = drawnModel(-10);
    nodeless->node = nullptr;
    IntrusivePtr<scene::Model> probeLayer = drawnModel(30); // behind, on a layer planar probes leave out
    probeLayer->node = new Node("excluded");
    probeLayer->node->setLayer(1U << 21U);
    probeLayer->visFlags = 0;
    IntrusivePtr<scene::Camera> camera = newCamera();

    IntrusivePtr<scene::SphereLight> sphere(new scene::SphereLight());
    sphere->aabb = geometry::AABB(0, 0, -10, 2, 2, 2); // reaches `seen` only

    const uint32_t plain = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
    const uint32_t lit = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS,
                                    sphere.get());
    const uint32_t probe = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::REFLECTION_PROBE);
    cull();
    const auto &results = culling().frustumCullingResults;
    const auto &frustumOf = [&](uint32_t v) { return results.at(culling().sceneQueryIndex.at(v).frustumCulledResultID); };
    using Models = std::vector<const scene::Model *>;
    EXPECT_EQ(frustumOf(plain), (Models{seen.get(), unbounded.get()}));
    EXPECT_EQ(culling().lightBoundsCullingResults.at(0).instances, (Models{seen.get(), unbounded.get()}));
    EXPECT_EQ(frustumOf(probe), (Models{seen.get(), behind.get(), unbounded.get()})); // by layer, not by view
    EXPECT_EQ(queueOf(lit).opaqueQueue.instances.size(), 2U);

    // A caster view keeps only the models that cast shadows.
    graph = RenderGraph(alloc);
    const uint32_t caster = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
    seen->castShadow = true;
    cull();
    EXPECT_EQ(frustumOf(caster), (Models{seen.get()}));
}

// Frustum queries through a light: a directional light uses the shadow frustum computed for
// (camera, light) in this setup, none here; a sphere light has no view at all. Both leave an
// empty result and a queue that is still made.
TEST_F(SceneQueues, LightViewsWithoutAFrustumSeeNothing) {
    drawnModel(-10);
    IntrusivePtr<scene::Camera> camera = newCamera();
    IntrusivePtr<scene::DirectionalLight> sun(new scene::DirectionalLight());
    IntrusivePtr<scene::SphereLight> sphere(new scene::SphereLight());
    data->getShadows()->type = scene::ShadowType::SHADOW_MAP;
    const uint32_t directional = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER,
                                            LightInfo(sun, 0));
    const uint32_t local = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, LightInfo(sphere, 0));
    cull();
    for (const uint32_t v : {directional, local}) {
        EXPECT_TRUE(culling().frustumCullingResults.at(culling().sceneQueryIndex.at(v).frustumCulledResultID).empty());
        EXPECT_TRUE(queueOf(v).empty());
    }
}

TEST_F(SceneQueues, OctreeAndListFindTheSameModels) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-120.F, 120.F);
    std::uniform_int_distribution<int> coin(0, 9);
    for (int i = 0; i < 300; ++i) {
        IntrusivePtr<scene::Model> model = boxModel({pos(rng), pos(rng), pos(rng) - 40.F}, 0.5F + coin(rng));
        model->enabled = coin(rng) != 0;
        model->castShadow = coin(rng) < 4;
        if (coin(rng) == 0) model->worldBounds = nullptr;
        renderScene->addModel(model);
    }
    IntrusivePtr<scene::Camera> camera = newCamera({5, 0, 10});
    const uint32_t viewed = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
    const uint32_t casters = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
    auto found = [&](uint32_t v) {
        const auto &models = culling().frustumCullingResults.at(culling().sceneQueryIndex.at(v).frustumCulledResultID);
        return std::multiset<const scene::Model *>(models.begin(), models.end());
    };
    cull();
    const auto listViewed = found(viewed);
    const auto listCasters = found(casters);
    EXPECT_GT(listViewed.size(), 20U);
    EXPECT_LT(listCasters.size(), listViewed.size());

    enableOctree();
    ASSERT_EQ(renderScene->getOctree(), data->getOctree());
    cull();
    EXPECT_EQ(found(viewed), listViewed);
    EXPECT_EQ(found(casters), listCasters);
}

TEST_F(SceneQueues, SkyboxFirstForSkyboxClearsAndLevelOfDetailDropsInBothPaths) {
    const TwoLevelLod lod = addTwoLevelLod(false);
    const std::vector<IntrusivePtr<scene::Model>> &levels = lod.levels;
    const IntrusivePtr<scene::Camera> &camera = lod.camera;
    ASSERT_TRUE(renderScene->isCulledByLod(camera, levels[1]));

    scene::Skybox *skybox = data->getSkybox();
    skybox->setEnabled(true);
    ASSERT_NE(skybox->getModel(), nullptr);
    const struct {
        const char *name;
        uint32_t clearFlags;
        bool octree;
        std::vector<const scene::Model *> viewed;
    } cases[] = {
        {"colour clear, list", 1, false, {levels[0].get()}},
        {"skybox clear, list", 8, false, {skybox->getModel(), levels[0].get()}},
        {"skybox clear, octree", 9, true, {skybox->getModel(), levels[0].get()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.octree) enableOctree();
        camera->clearFlag = static_cast<gfx::ClearFlagBit>(c.clearFlags);
        graph = RenderGraph(alloc);
        const uint32_t viewed = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
        const uint32_t caster = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
        levels[0]->castShadow = true;
        cull();
        const auto &results = culling().frustumCullingResults;
        EXPECT_EQ(results.at(culling().sceneQueryIndex.at(viewed).frustumCulledResultID), c.viewed);
        EXPECT_EQ(results.at(culling().sceneQueryIndex.at(caster).frustumCulledResultID),
                  std::vector<const scene::Model *>{levels[0].get()});
    }
    renderScene->removeLODGroups();
    renderScene->removeCameras();
}

// ---- filling and recording ----

TEST_F(SceneQueues, FlagsChooseTheListsAndTheLightOffsetTheLocalSetsOffsets) {
    IntrusivePtr<scene::Model> model = drawnModel(-10);
    IntrusivePtr<scene::Camera> camera = newCamera();
    const uint32_t v = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::BLEND);
    cull();
    const NativeRenderQueue &q = queueOf(v);
    ASSERT_EQ(q.opaqueQueue.instances.size(), 1U);
    ASSERT_EQ(q.transparentQueue.instances.size(), 1U);
    EXPECT_FALSE(q.opaqueInstancingQueue.empty());
    EXPECT_EQ(q.transparentQueue.instances[0].passIndex, 1U);
    EXPECT_FLOAT_EQ(q.opaqueQueue.instances[0].depth, 10.F);

    const scene::SubModel &subModel = *model->getSubModels()[0];
    auto localBinds = [&](const std::vector<gfx::test::CallRecord> &calls) {
        std::vector<std::string> binds;
        for (const auto &call : calls) {
            if (call.name == "CommandBuffer.bindDescriptorSet" && call.args[0] == gfx::test::Arg(2U)) {
                binds.push_back(call.text());
            }
        }
        return binds;
    };
    auto draws = [](const std::vector<gfx::test::CallRecord> &calls) {
        return std::count_if(calls.begin(), calls.end(),
                             [](const gfx::test::CallRecord &c) { return c.name == "CommandBuffer.draw"; });
    };
    const struct {
        SceneFlags flags;
        long draws;
    } flagCases[] = {{SceneFlags::OPAQUE, 2}, {SceneFlags::MASK, 2}, {SceneFlags::BLEND, 1},
                     {SceneFlags::OPAQUE | SceneFlags::BLEND, 3}, {SceneFlags::SHADOW_CASTER, 0}};
    for (const auto &c : flagCases) EXPECT_EQ(draws(record(q, c.flags)), c.draws) << static_cast<uint32_t>(c.flags);

    // No light: the single draw binds no offsets and the instanced one its buffer's own; with a
    // light both bind exactly its offset.
    const auto unlit = localBinds(record(q, SceneFlags::OPAQUE));
    ASSERT_EQ(unlit.size(), 2U);
    EXPECT_TRUE(unlit[0].starts_with(gfx::test::callText("CommandBuffer.bindDescriptorSet",
                                                         {2U, subModel.getDescriptorSet(), 0U})))
        << unlit[0];
    const auto &ownOffsets = q.opaqueInstancingQueue.sortedBatches.at(0)->dynamicOffsets();
    EXPECT_TRUE(unlit[1].find(" " + std::to_string(ownOffsets.size()) + " ") != std::string::npos) << unlit[1];

    culling().renderQueues[culling().sceneQueryIndex.at(v).renderQueueTarget].lightByteOffset = 512;
    const auto lit = localBinds(record(q, SceneFlags::OPAQUE));
    ASSERT_EQ(lit.size(), 2U);
    for (const auto &bind : lit) EXPECT_TRUE(bind.ends_with(" 1 512;")) << bind;
}

// Sorted draws repeat their pipeline state and material: a draw binds only what differs from the
// draw before it, and its own set and geometry every time.
TEST_F(SceneQueues, ADrawBindsOnlyWhatDiffersFromTheDrawBefore) {
    IntrusivePtr<scene::Camera> camera = newCamera();
    IntrusivePtr<scene::Pass> shared = standinPass(false);
    IntrusivePtr<scene::Pass> other = standinPass(false, "default", 64);
    std::vector<IntrusivePtr<scene::Model>> models;
    auto modelWith = [&](float z, const IntrusivePtr<scene::Pass> &pass) {
        models.push_back(boxModel({0, 0, z}));
        addSubModel(*models.back(), {pass});
        renderScene->addModel(models.back());
    };
    const uint32_t v = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
    struct Counts {
        long states, materials, locals, geometry, draws;
        bool operator==(const Counts &) const = default;
    };
    auto counted = [&] {
        cull();
        Counts c{};
        for (const auto &call : record(queueOf(v), SceneFlags::OPAQUE)) {
            c.states += call.name == "CommandBuffer.bindPipelineState";
            c.materials += call.name == "CommandBuffer.bindDescriptorSet" && call.args[0] == gfx::test::Arg(1U);
            c.locals += call.name == "CommandBuffer.bindDescriptorSet" && call.args[0] == gfx::test::Arg(2U);
            c.geometry += call.name == "CommandBuffer.bindInputAssembler";
            c.draws += call.name == "CommandBuffer.draw";
        }
        return c;
    };
    modelWith(-10, shared);
    modelWith(-20, shared);
    EXPECT_EQ(counted(), (Counts{1, 1, 2, 2, 2})) << "one pass for both";
    modelWith(-30, other);
    // The other pass sorts first (its priority is lower), then the shared one's two draws; both
    // passes have one state, so one pipeline state serves all three.
    EXPECT_EQ(counted(), (Counts{1, 2, 3, 3, 3})) << "a model with another pass added";
    renderScene->removeModel(models.back().get());
    EXPECT_EQ(counted(), (Counts{1, 1, 2, 2, 2})) << "that model removed";
}

// What a queue holds, by the objects' addresses (what a wrongly kept queue names may be freed):
// each list's draws in order, and each instanced batch with its items' instance counts.
std::vector<std::string> contentsOf(const NativeRenderQueue &q) {
    std::vector<std::string> lines;
    char line[200];
    for (const auto *list : {&q.opaqueQueue, &q.transparentQueue}) {
        for (const DrawInstance &d : list->instances) {
            uint32_t depthBits = 0;
            std::memcpy(&depthBits, &d.depth, sizeof(depthBits));
            std::snprintf(line, sizeof(line), "%s %p pass %u priority %u key %x depth %08x shader %x",
                          list == &q.opaqueQueue ? "opaque" : "blended", static_cast<const void *>(d.subModel),
                          d.passIndex, d.priority, d.sortKey, depthBits, d.shaderKey);
            lines.emplace_back(line);
        }
    }
    for (const auto *instancing : {&q.opaqueInstancingQueue, &q.transparentInstancingQueue}) {
        for (const pipeline::InstancedBuffer *buffer : instancing->sortedBatches) {
            if (!buffer->hasPendingModels()) continue;
            std::string batch = "batch of " + std::to_string(reinterpret_cast<uintptr_t>(buffer->getPass()));
            for (const auto &item : buffer->getInstances()) batch += " " + std::to_string(item.drawInfo.instanceCount);
            lines.push_back(batch);
        }
    }
    return lines;
}

// A queue whose models, sub-models and passes are the same as last frame's takes last frame's
// filled lists. Each row changes one thing between frames; the queue kept across the frames must
// hold what a queue filled afresh from the same scene holds.
TEST_F(SceneQueues, AKeptFillingHoldsOnlyWhileWhatFilledItIsTheSame) {
    IntrusivePtr<scene::Camera> camera = newCamera();
    std::vector<IntrusivePtr<scene::Model>> models;
    for (float z : {-10.F, -20.F, -30.F}) models.push_back(drawnModel(z));
    scene::SubModel &first = *models[0]->getSubModels()[0];
    IntrusivePtr<scene::Pass> spare = standinPass(false, "default", 40);
    SceneFlags flags = SceneFlags::OPAQUE | SceneFlags::BLEND;
    uint32_t phase = ANY_PHASE;
    auto buildGraph = [&] {
        graph = RenderGraph(alloc);
        sceneUnder(queue(phase), camera, flags);
        sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
    };
    auto blending = [](scene::Pass &pass, bool blend) {
        gfx::BlendState state = *pass.getBlendState();
        state.targets[0].blend = blend;
        pass.setState(state, *pass.getDepthStencilState(), *pass.getRasterizerState(), pass.getDescriptorSet());
    };
    struct Row {
        const char *name;
        std::function<void()> change;
    };
    const std::vector<Row> rows{
        {"first frame", [] {}},
        {"nothing changed", [] {}},
        {"a model moved behind the others", [&] { models[0]->worldBounds->center.z = -40; }},
        {"the camera moved between the models", [&] { camera->position = {0, 0, -25}; }},
        {"the camera turned", [&] { camera->forward = Vec3(0, 0.6F, -0.8F); }},
        {"nothing changed after the turn", [] {}},
        {"a model added", [&] { models.push_back(drawnModel(-15)); }},
        {"a model removed", [&] { renderScene->removeModel(models[1].get()); }},
        {"the last model removed and freed", [&] {
             renderScene->removeModel(models.back().get());
             models.pop_back();
         }},
        {"a model freed and another made in its place", [&] {
             renderScene->removeModel(models.back().get());
             models.back() = nullptr;
             models.back() = drawnModel(-12);
         }},
        {"a model's priority changed", [&] { models[2]->priority = 5; }},
        {"a pass's priority changed", [&] { first.getPass(0)->setPriority(200); }},
        {"a pass turned to blending", [&] { blending(*first.getPass(0), true); }},
        // As script does through the pass's blend state, which it reads as a live view.
        {"a pass's blending written back in place",
         [&] { const_cast<gfx::BlendState *>(first.getPass(0)->getBlendState())->targets[0].blend = 0; }},
        {"a sub-model's material replaced", [&] {
             first.setPasses(std::make_shared<std::vector<IntrusivePtr<scene::Pass>>>(
                 std::vector<IntrusivePtr<scene::Pass>>{standinPass(true), standinPass(false, "default", 7)}));
         }},
        {"a pass added to the material's list", [&] { first.getPasses()->push_back(spare); }},
        {"a pass dropped from the material's list", [&] { first.getPasses()->erase(first.getPasses()->begin()); }},
        {"a sub-model's shaders replaced", [&] {
             std::vector<IntrusivePtr<gfx::Shader>> shaders = first.getShaders();
             shaders.front() = device->createShader(gfx::ShaderInfo{});
             first.setShaders(shaders);
         }},
        {"a sub-model's macro patches changed", [&] { first.onMacroPatchesStateChanged({{"SURFACE_KIND", std::string("rough")}}); }},
        {"a sub-model's priority changed", [&] { models[2]->getSubModels()[0]->setPriority(3); }},
        {"a sub-model destroyed", [&] { models[2]->getSubModels()[0]->destroy(); }},
        {"the scene no longer asks for blended draws", [&] { flags = SceneFlags::OPAQUE; }},
        {"the scene's queue is of another phase", [&] { phase = OTHER_PHASE; }},
        {"and of its phase again", [&] { phase = ANY_PHASE; }},
        {"nothing changed at the end", [] {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        buildGraph();
        cull();
        SceneCulling fresh(alloc);
        fresh.buildRenderQueues(graph, layout, *native);
        ASSERT_EQ(culling().numRenderQueues, fresh.numRenderQueues);
        for (uint32_t i = 0; i != fresh.numRenderQueues; ++i) {
            EXPECT_EQ(contentsOf(culling().renderQueues[i]), contentsOf(fresh.renderQueues[i])) << "queue " << i;
        }
    }
}

// The n-th instanced pass met in a frame takes the n-th buffer: a later frame with fewer passes
// rebinds the first buffer and skips the rest when recording.
TEST_F(SceneQueues, InstancedBuffersAreReusedByPositionAcrossFrames) {
    IntrusivePtr<scene::Model> a = boxModel({0, 0, -5});
    withInstanceData(addSubModel(*a, {standinPass(false, "default", 128, true)}));
    IntrusivePtr<scene::Model> b = boxModel({0, 0, -6});
    withInstanceData(addSubModel(*b, {standinPass(false, "default", 100, true)}));
    renderScene->addModel(a);
    renderScene->addModel(b);
    IntrusivePtr<scene::Camera> camera = newCamera();
    const uint32_t v = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
    cull();
    const RenderInstancingQueue &inst = queueOf(v).opaqueInstancingQueue;
    ASSERT_EQ(inst.instanceBuffers.size(), 2U);
    // By sort key: b's lower pass priority first.
    EXPECT_EQ(inst.sortedBatches.at(0)->getPass(), b->getSubModels()[0]->getPass(0));

    a->enabled = false;
    cull();
    ASSERT_EQ(inst.instanceBuffers.size(), 2U);
    EXPECT_EQ(inst.instanceBuffers[0]->getPass(), b->getSubModels()[0]->getPass(0));
    EXPECT_FALSE(inst.instanceBuffers[1]->hasPendingModels());
    const auto calls = record(queueOf(v), SceneFlags::OPAQUE);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const gfx::test::CallRecord &c) { return c.name == "CommandBuffer.draw"; }),
              1);
}

// ---- probe capture ----

TEST_F(SceneQueues, ProbeCapturePatchesOpaqueSubModelsWithoutAProbePassUntilRecorded) {
    // The layout has no "default" stage, so the default phase is the one these passes carry.
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    scene::SubModel *first = addSubModel(*model, {standinPass(false)});
    scene::SubModel *second = addSubModel(*model, {standinPass(false)});
    scene::SubModel *blended = addSubModel(*model, {standinPass(true)});
    renderScene->addModel(model);
    IntrusivePtr<scene::Camera> camera = newCamera();
    const uint32_t v = sceneUnder(queue(OTHER_PHASE), camera, SceneFlags::OPAQUE | SceneFlags::REFLECTION_PROBE);
    cull();
    const NativeRenderQueue &q = queueOf(v);
    EXPECT_EQ(std::vector<scene::SubModel *>(q.probeQueue.patchedSubModels.begin(), q.probeQueue.patchedSubModels.end()),
              (std::vector<scene::SubModel *>{first, second}));
    EXPECT_TRUE(hasRgbe(*first) && hasRgbe(*second));
    EXPECT_FALSE(hasRgbe(*blended));
    EXPECT_EQ(q.opaqueQueue.instances.size(), 2U); // drawn with their default passes

    q.probeQueue.removeMacro();
    EXPECT_FALSE(hasRgbe(*first) || hasRgbe(*second));
}

// A frame that fails after culling (here on a texture name the layout does not know, met once
// the pass records) still takes the probe patch away: without that the sub-model kept the probe's
// output format and gathered one more patch every failing frame. A pass left out for a queue that
// names no scene culls nothing, so it patches nothing either.
TEST_F(SceneQueues, FailedFramesAndSkippedPassesLeaveNoProbePatchBehind) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    scene::SubModel *subModel = addSubModel(*model, {standinPass(false)});
    renderScene->addModel(model);
    IntrusivePtr<scene::Camera> camera = newCamera();
    for (const bool failing : {true, false}) {
        const uint32_t q = queueInAPass(OTHER_PHASE, [&](BasicRenderPassBuilder &pass) {
            if (failing) pass.addTexture("input", "ox_unknown");
        });
        RenderGraph &g = native->renderGraph;
        if (!failing) {
            addVertex(SceneTag{}, "sceneless", "", g, q,
                      SceneData(nullptr, camera, SceneFlags::OPAQUE, {}, CullingFlags::NONE, nullptr));
        }
        addVertex(SceneTag{}, "probe", "", g, q,
                  SceneData(renderScene.get(), camera, SceneFlags::OPAQUE | SceneFlags::REFLECTION_PROBE, {},
                            CullingFlags::NONE, nullptr));
        for (int frame = 0; frame < 2; ++frame) {
            const std::string out = ox::test::captureStdout([&] { native->executeRenderGraph(g); });
            // The skip is logged once, when it starts.
            if (failing || frame == 0) {
                EXPECT_NE(out.find(failing ? "render graph frame failed" : "the passes holding them are skipped"),
                          std::string::npos)
                    << out;
            }
            EXPECT_FALSE(hasRgbe(*subModel)) << "frame " << frame;
            EXPECT_TRUE(subModel->getPatches().empty());
        }
    }
    native->destroy();
}

// ---- forward lights ----

struct SceneLights : SceneQueues {
    std::unique_ptr<NativeProgramLibrary> library;

    void SetUp() override {
        SceneQueues::SetUp();
        library = std::make_unique<NativeProgramLibrary>(alloc);
        NameIndex &names = library->layoutGraph.descriptorIndex;
        library->layoutGraph.localIDNames.emplace_back("OXForwardLight");
        names.emplace(PmrString("OXForwardLight", alloc), NameLocalID{0});
        library->localLayoutData.uniformBlocks.emplace(
            NameLocalID{0}, gfx::UniformBlock{2, 0, "OXForwardLight", {{"ox_a", gfx::Type::FLOAT4, 5}}, 1, 0});
        library->localLayoutData.bindingMap.emplace(NameLocalID{0}, 0U); // the local block's binding
        ASSERT_TRUE(lights().init(library->layoutGraph, library->localLayoutData, device, 16));
    }
    void TearDown() override {
        lights() = LightResource(alloc);
        SceneQueues::TearDown();
    }
    LightResource &lights() { return native->nativeContext.lightResource; }
    size_t setUpdates() {
        size_t n = 0;
        for (const auto &call : device->log().take()) n += call.name == "DescriptorSet.update";
        return n;
    }
};

TEST_F(SceneLights, EachShadingLightTakesOneSlotAndItsQueuesItsOffset) {
    drawnModel(-10);
    IntrusivePtr<scene::Camera> camera = newCamera();
    IntrusivePtr<scene::Camera> other = newCamera({0, 0, 1});
    IntrusivePtr<scene::SphereLight> shared(new scene::SphereLight());
    shared->aabb = geometry::AABB(0, 0, -10, 5, 5, 5);
    IntrusivePtr<scene::SphereLight> second(new scene::SphereLight());
    const uint32_t plain = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE);
    const uint32_t a = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, shared.get());
    const uint32_t b = sceneUnder(queue(ANY_PHASE), other, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, shared.get());
    const uint32_t c = sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, second.get());
    cull();
    lights().clear();
    lights().buildLights(culling(), false, nullptr);
    const uint32_t stride = lights().elementSize;
    EXPECT_EQ(lights().lights.size(), 2U);
    EXPECT_EQ(queueOf(plain).lightByteOffset, NO_LIGHT_OFFSET);
    EXPECT_EQ(queueOf(a).lightByteOffset, queueOf(b).lightByteOffset);
    EXPECT_NE(queueOf(a).lightByteOffset, queueOf(c).lightByteOffset);
    EXPECT_TRUE(queueOf(c).lightByteOffset == 0 || queueOf(c).lightByteOffset == stride);
    EXPECT_TRUE(queueOf(a).lightByteOffset == 0 || queueOf(a).lightByteOffset == stride);
}

// Local sets are rebound only when they do not hold the light view: on the first frame, and for
// every model of every culled scene once the buffer grew.
TEST_F(SceneLights, LocalSetsGetTheLightViewOnceAndAgainAfterGrowth) {
    IntrusivePtr<scene::Model> model = drawnModel(-10);
    IntrusivePtr<scene::Model> culledAway = drawnModel(50);
    IntrusivePtr<scene::Camera> camera = newCamera();
    std::vector<IntrusivePtr<scene::SphereLight>> spheres;
    auto frame = [&](size_t lightCount) {
        graph = RenderGraph(alloc);
        while (spheres.size() < lightCount) spheres.emplace_back(new scene::SphereLight());
        for (size_t i = 0; i < lightCount; ++i) {
            sceneUnder(queue(ANY_PHASE), camera, SceneFlags::OPAQUE, {}, CullingFlags::LIGHT_BOUNDS, spheres[i].get());
        }
        cull();
        lights().clear();
        lights().buildLights(culling(), false, nullptr);
        device->log().clear();
        lights().tryUpdateRenderSceneLocalDescriptorSet(culling());
        return setUpdates();
    };
    const size_t subModels = 2;
    EXPECT_EQ(frame(1), subModels); // the view is new
    EXPECT_EQ(model->getSubModels()[0]->getDescriptorSet()->getBuffer(0, 0), lights().lightBufferView.get());
    EXPECT_EQ(frame(1), 0U);
    EXPECT_EQ(frame(17), subModels); // the 17th light doubles the buffer and replaces the view
    EXPECT_EQ(lights().maxNumLights, 32U);
    EXPECT_EQ(culledAway->getSubModels()[0]->getDescriptorSet()->getBuffer(0, 0), lights().lightBufferView.get());
    EXPECT_EQ(frame(17), 0U);
}

// ---- a whole frame ----

TEST_F(SceneQueues, AFrameRecordsItsScenesQueueAndKeepsItsInstancedBuffersOneFrame) {
    drawnModel(-10);
    IntrusivePtr<scene::Camera> camera = newCamera();
    const uint32_t q = queueInAPass(ANY_PHASE);
    RenderGraph &g = native->renderGraph;
    addVertex(SceneTag{}, "scene", "", g, q,
              SceneData(renderScene.get(), camera, SceneFlags::OPAQUE | SceneFlags::BLEND, {}, CullingFlags::NONE,
                        nullptr));
    auto run = [&] {
        device->log().clear();
        native->executeRenderGraph(g);
        std::vector<std::string> names;
        for (const auto &call : device->log().take()) {
            if (call.name.starts_with("CommandBuffer.")) names.push_back(call.name);
        }
        return names;
    };
    const auto names = run();
    const auto at = [&](const char *name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_EQ(std::count(names.begin(), names.end(), "CommandBuffer.draw"), 3);
    // Instance data is uploaded before the pass begins; draws happen inside it.
    EXPECT_LT(at("CommandBuffer.updateBuffer"), at("CommandBuffer.beginRenderPass"));
    EXPECT_LT(at("CommandBuffer.beginRenderPass"), at("CommandBuffer.draw"));
    EXPECT_LT(at("CommandBuffer.draw"), at("CommandBuffer.endRenderPass"));

    auto &groups = native->nativeContext.resourceGroups;
    ASSERT_EQ(groups.size(), 1U);
    pipeline::InstancedBuffer *held = groups.begin()->second.instancingBuffers.begin()->get();
    const uint64_t first = groups.begin()->first;
    run();
    ASSERT_EQ(groups.size(), 1U); // the first frame's group is gone, the second's holds the same buffer
    EXPECT_GT(groups.begin()->first, first);
    EXPECT_EQ(groups.begin()->second.instancingBuffers.begin()->get(), held);
    native->destroy();
}

} // namespace
} // namespace ox::render
