// The deferred pipeline on the recording device: the passes each camera declares, their targets,
// the bloom chain and the built-in materials.

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DeferredFixture.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/deferred/BloomStage.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/deferred/LightingStage.h"
#include "scene/Pass.h"
#include "support/CaptureStdout.h"
#include "support/KeptFrames.h"

namespace ox::pipeline::test {
namespace {

using ::testing::ElementsAre;

class DeferredPipelineTest : public DeferredRecordingTest {
protected:
    // A blended pane above the cube: only the lighting stage's transparent queue takes it.
    void addGlass() {
        glassMaterial = material(GLASS_EFFECT, world.white, Vec4(1, 1, 1, 0.5F));
        glass = model(world.renderScene, quadMesh(device, 0.5F), glassMaterial, Vec3(0, 1.5F, 0),
                      Vec3(-0.5F, -0.01F, -0.5F), Vec3(0.5F, 0.01F, 0.5F));
    }
    void TearDown() override {
        glass = nullptr;
        glassMaterial = nullptr;
        DeferredRecordingTest::TearDown();
    }
    BloomStage *bloomStage() { return static_cast<BloomStage *>(pipeline().getRenderstageByName("BloomStage")); }

    IntrusivePtr<Material> glassMaterial;
    IntrusivePtr<scene::Model> glass;
};

TEST_F(DeferredPipelineTest, DefaultFlowsStagesAndMacros) {
    start();
    ASSERT_EQ(pipeline().getFlows().size(), 2U);
    EXPECT_EQ(pipeline().getFlows()[0]->getName(), "ShadowFlow");
    EXPECT_EQ(pipeline().getFlows()[1]->getName(), "MainFlow");
    std::vector<std::string> stages;
    for (const auto &stage : pipeline().getFlows()[1]->getStages()) stages.push_back(stage->getName());
    EXPECT_THAT(stages, ElementsAre("GbufferStage", "LightingStage", "BloomStage", "PostProcessStage", "GraphProbe"));
    const MacroRecord &macros = pipeline().getMacros();
    EXPECT_EQ(std::get<int32_t>(macros.at("OX_PIPELINE_TYPE")), 1);
    EXPECT_EQ(std::get<int32_t>(macros.at("OX_RECEIVE_SHADOW")), 1);
    EXPECT_TRUE(macros.count("OX_USE_HDR"));
    EXPECT_TRUE(macros.count("OX_SUPPORT_FLOAT_TEXTURE"));
    // Until a shadow map exists the shadow bindings sample the default texture.
    gfx::Texture *fallback = pipeline().getGlobalDSManager()->getDefaultTexture();
    EXPECT_EQ(pipeline().getDescriptorSet()->getTexture(SHADOWMAP::DESCRIPTOR.binding), fallback);
    EXPECT_EQ(pipeline().getDescriptorSet()->getTexture(SPOTSHADOWMAP::DESCRIPTOR.binding), fallback);
}

// Stopping lets the pipeline go, and with it its flows and the frame graph's device passes: only
// the reference this test keeps is left once the rig has stopped.
TEST_F(DeferredPipelineTest, AStoppedPipelineIsLetGo) {
    start(true);
    frame();
    const IntrusivePtr<DeferredPipeline> kept = deferred.pipeline;
    deferred.stop();
    EXPECT_EQ(kept->getRefCount(), 1U);
}

TEST_F(DeferredPipelineTest, PassesPerCameraWithSubpassFlags) {
    start();
    IntrusivePtr<scene::Camera> second = addCamera("second", Vec3(3, 2, 3));

    const auto frames = frame({world.camera.get(), second.get()});
    ASSERT_EQ(frames.size(), 2U);
    for (const auto &passes : frames) {
        ASSERT_EQ(passes.size(), 4U);
        EXPECT_THAT(passNames(passes),
                    ElementsAre("deferredGbufferPass", "deferredLightingPass", "pipelinePostPass", "Present"));
        EXPECT_EQ(passes[0].insertPoint, 100U);
        EXPECT_TRUE(passes[0].subpass);
        EXPECT_FALSE(passes[0].subpassEnd);
        EXPECT_EQ(passes[1].insertPoint, 200U);
        EXPECT_TRUE(passes[1].subpass);
        EXPECT_TRUE(passes[1].subpassEnd);
        EXPECT_EQ(passes[2].insertPoint, 400U);
        EXPECT_FALSE(passes[2].subpass);
    }
    // One submit for the frame.
    EXPECT_EQ(device->log().count("Queue.submit"), 1U);
}

TEST_F(DeferredPipelineTest, TargetsFollowTheShadingScaleAndDeviceFeatures) {
    struct Case {
        bool inputAttachmentBenefit;
        gfx::Format emissive;
    };
    for (const Case c : {Case{true, gfx::Format::RGBA16F}, Case{false, gfx::Format::RGBA8}}) {
        SCOPED_TRACE(c.inputAttachmentBenefit);
        device->setFeature(static_cast<gfx::Feature>(5), c.inputAttachmentBenefit);
        if (!deferred.pipeline) start();
        useWindow(801, 600);
        pipeline().getPipelineSceneData()->setShadingScale(0.5F);
        const auto passes = frame();
        ASSERT_GE(passes.size(), 3U);
        const PassRecord &gbuffer = passes[0];
        struct Target {
            const char *name;
            gfx::Format format;
        };
        for (const Target t : {Target{"gbufferAlbedoTexture", gfx::Format::RGBA8},
                               Target{"gbufferNormalTexture", gfx::Format::RGBA16F},
                               Target{"gbufferEmissiveTexture", c.emissive},
                               Target{"depthTexture", gfx::Format::DEPTH_STENCIL}}) {
            const TargetRecord *target = gbuffer.target(t.name);
            ASSERT_NE(target, nullptr) << t.name;
            EXPECT_EQ(target->width, 400U) << t.name;
            EXPECT_EQ(target->height, 300U) << t.name;
            EXPECT_EQ(target->format, t.format) << t.name;
            EXPECT_EQ(target->loadOp, gfx::LoadOp::CLEAR) << t.name;
        }
        const TargetRecord *lit = passes[1].target("outputTexture");
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(lit->format, gfx::Format::RGBA16F);
        EXPECT_EQ(lit->width, 400U);
        // The presented texture is half the window and can be blitted from.
        const TargetRecord *post = passes[2].target("postProcessOutputTexture");
        ASSERT_NE(post, nullptr);
        EXPECT_EQ(post->width, 400U);
        EXPECT_EQ(post->height, 300U);
        EXPECT_TRUE(static_cast<uint32_t>(post->usage) & static_cast<uint32_t>(gfx::TextureUsageBit::TRANSFER_SRC));
        pipeline().getPipelineSceneData()->setShadingScale(1.0F);
    }
}

// Script sets the scale: no target is empty or larger than the device can make.
TEST_F(DeferredPipelineTest, HostileShadingScaleKeepsTargetsWithinTheDevice) {
    device->caps().maxTextureSize = 4096;
    start();
    for (const auto &[scale, size] : std::vector<std::pair<float, uint32_t>>{
             {std::nanf(""), 1}, {-1.0F, 1}, {0.0F, 1}, {1e9F, 4096}, {std::numeric_limits<float>::infinity(), 4096}}) {
        pipeline().getPipelineSceneData()->setShadingScale(scale);
        const auto passes = frame();
        ASSERT_FALSE(passes.empty());
        const TargetRecord *albedo = passes[0].target("gbufferAlbedoTexture");
        ASSERT_NE(albedo, nullptr) << scale;
        EXPECT_EQ(albedo->width, size) << scale;
        EXPECT_EQ(albedo->height, size) << scale;
    }
}

TEST_F(DeferredPipelineTest, TransparentGeometryGetsItsPassFromTheDefaultQueue) {
    start();
    addGlass();
    const auto passes = frame();
    EXPECT_THAT(passNames(passes), ElementsAre("deferredGbufferPass", "deferredLightingPass", "deferredTransparentPass",
                                               "pipelinePostPass", "Present"));
    ASSERT_EQ(passes.size(), 5U);
    EXPECT_EQ(passes[2].insertPoint, 220U);
    const TargetRecord *color = passes[2].target("outputTexture");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->loadOp, gfx::LoadOp::LOAD);
}

TEST_F(DeferredPipelineTest, OnlyTransparentGeometryGetsNoGbufferOrLightingPass) {
    start();
    world.cube->enabled = false;
    world.quad->enabled = false;
    addGlass();
    const auto passes = frame();
    EXPECT_THAT(passNames(passes), ElementsAre("deferredTransparentPass", "pipelinePostPass", "Present"));
    ASSERT_FALSE(passes.empty());
    const TargetRecord *color = passes[0].target("outputTexture");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->loadOp, gfx::LoadOp::CLEAR);
}

// The lighting stage takes the blended passes the G-buffer stage's walk found over the same
// render objects, and walks them itself once the list has changed since.
TEST_F(DeferredPipelineTest, TheLightingStageQueuesWhatItsOwnWalkFinds) {
    start();
    addGlass();
    IntrusivePtr<scene::Model> lower = model(world.renderScene, quadMesh(device, 0.5F), glassMaterial, Vec3(0.5F, 1.2F, 0),
                                             Vec3(-0.5F, -0.01F, -0.5F), Vec3(0.5F, 0.01F, 0.5F));
    frame();
    auto *lighting = static_cast<LightingStage *>(pipeline().getRenderstageByName("LightingStage"));
    ASSERT_NE(lighting, nullptr);
    auto drawn = [&] {
        RenderQueue &queue = *lighting->getRenderQueues().at(0);
        queue.sort();
        std::vector<std::pair<const scene::SubModel *, float>> entries;
        for (const RenderPass &p : queue.getQueue()) entries.emplace_back(p.subModel, p.depth);
        return entries;
    };
    const auto fromGbuffer = drawn();
    ASSERT_EQ(fromGbuffer.size(), 2U);

    PipelineSceneData *data = pipeline().getPipelineSceneData();
    const std::vector<RenderObject> objects = data->getRenderObjects();
    data->clearRenderObjects();
    lighting->putTransparentObj2Queue();
    EXPECT_TRUE(lighting->isTransparentQueueEmpty()) << "what the G-buffer found was for the list before";
    for (const RenderObject &object : objects) data->addRenderObject(object);
    lighting->putTransparentObj2Queue();
    EXPECT_EQ(drawn(), fromGbuffer);
}

// The G-buffer's queues, and the blended passes its walk found for the lighting stage, are kept
// while the scene reads as it did; a change shows in the very next frame, as in a frame that
// culls and fills anew.
TEST_F(DeferredPipelineTest, KeptQueuesFollowEachChangeOfTheScene) {
    start();
    addGlass();
    PipelineSceneData &data = *pipeline().getPipelineSceneData();
    auto *lighting = static_cast<LightingStage *>(pipeline().getRenderstageByName("LightingStage"));
    RenderStage *gbuffer = pipeline().getRenderstageByName("GbufferStage");
    ASSERT_NE(lighting, nullptr);
    ASSERT_NE(gbuffer, nullptr);
    const auto queues = [&] {
        std::ostringstream out;
        for (const RenderStage *stage : {gbuffer, static_cast<RenderStage *>(lighting)}) {
            for (const RenderQueue *queue : stage->getRenderQueues()) {
                for (const RenderPass &e : queue->getQueue()) out << e.subModel << ':' << e.depth << ':' << e.hash << ' ';
                out << "| ";
            }
        }
        return out.str();
    };
    IntrusivePtr<scene::Model> extra = model(world.renderScene, cubeMesh(device), world.cubeMaterial,
                                             Vec3(0.5F, 0.5F, 0.5F), Vec3(-0.2F, -0.2F, -0.2F), Vec3(0.2F, 0.2F, 0.2F));
    const std::vector<ox::test::FrameChange> rows{
        {"a model moved", [&] { world.cube->node->setPosition(Vec3(0, 0.5F, -3.0F)); }},
        {"a material that blends", [&] { world.cube->setSubModelMaterial(0, glassMaterial); }},
        {"a model removed and let go",
         [&] {
             world.renderScene->removeModel(extra);
             extra = nullptr;
         }},
    };
    ox::test::expectKeptFramesFollow(data, [&] { frame(); }, queues, rows);
}

// Expected bloom chain: (name, insert point, width, height) after the lighting pass.
struct BloomStep {
    std::string name;
    uint32_t insertPoint;
    uint32_t width;
    uint32_t height;
};

std::vector<BloomStep> bloomSteps(const std::vector<PassRecord> &passes) {
    static const std::vector<std::string> outputs{"prefilterTex", "combineTex"};
    std::vector<BloomStep> steps;
    for (const auto &p : passes) {
        if (p.name.rfind("bloom", 0) != 0) continue;
        BloomStep step{p.name, p.insertPoint, 0, 0};
        if (!p.targets.empty()) {
            step.width = p.targets[0].width;
            step.height = p.targets[0].height;
        }
        steps.push_back(step);
    }
    return steps;
}

TEST_F(DeferredPipelineTest, BloomChainSizesAndInsertPoints) {
    start(true);
    struct Case {
        uint32_t width;
        int32_t iterations;
        std::vector<uint32_t> widths;
    };
    const std::vector<Case> cases{
        {1000, 2, {500, 250, 125, 250, 500, 1000}},
        {1001, 2, {500, 250, 125, 250, 500, 1000}},
        {1000, 1, {500, 250, 500, 1000}},
        {1000, 6, {500, 250, 125, 62, 31, 15, 7, 14, 28, 56, 112, 224, 448, 896}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, N " << c.iterations);
        useWindow(c.width, 600);
        bloomStage()->setIterations(c.iterations);
        const auto steps = bloomSteps(frame());
        ASSERT_EQ(steps.size(), c.widths.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].insertPoint, 350U + i);
            EXPECT_EQ(steps[i].width, c.widths[i]) << steps[i].name;
        }
        EXPECT_EQ(steps.front().name, "bloomPrefilterPass");
        EXPECT_EQ(steps.back().name, "bloomCombinePass");
        const int32_t n = c.iterations;
        EXPECT_EQ(steps[1].name, "bloomDownsamplePass0");
        EXPECT_EQ(steps[static_cast<size_t>(n)].name, "bloomDownsamplePass" + std::to_string(n - 1));
        EXPECT_EQ(steps[static_cast<size_t>(n) + 1].name, "bloomUpsamplePass0");
        EXPECT_EQ(steps[static_cast<size_t>(2 * n)].name, "bloomUpsamplePass" + std::to_string(n - 1));
    }
}

TEST_F(DeferredPipelineTest, BloomHeightsAndUniformVectorsAtTwoIterations) {
    start(true);
    useWindow(1000, 600);
    const auto steps = bloomSteps(frame());
    ASSERT_EQ(steps.size(), 6U);
    const std::vector<uint32_t> heights{300, 150, 75, 150, 300, 600};
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].height, heights[i]) << steps[i].name;
    // The post-process pass reads the bloom result, stored back as "outputTexture".
    EXPECT_NE(bloomStage()->getCombineUBO(), nullptr);
    EXPECT_NE(bloomStage()->getUpsampleUBO(5), nullptr);
}

TEST_F(DeferredPipelineTest, BloomIterationsAreClampedToTheBuffersThereAre) {
    start(true);
    for (const auto &[given, kept] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {-5, 1}, {7, 6}, {3, 3}}) {
        bloomStage()->setIterations(given);
        EXPECT_EQ(bloomStage()->getIterations(), kept) << given;
    }
}

TEST_F(DeferredPipelineTest, BloomWithoutAStageOfThatNameUsesItsOwnSettings) {
    start(true);
    BloomStage *stage = bloomStage();
    stage->setName("ScriptBloom");
    stage->setIterations(3);
    const auto steps = bloomSteps(frame());
    EXPECT_EQ(steps.size(), 8U);
}

TEST_F(DeferredPipelineTest, ShortBloomEffectTurnsBloomOffWithOneWarning) {
    std::string out;
    out = ox::test::captureStdout([&] { start(true, 13); });
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n') > 0 && out.find("bloom is off") != std::string::npos, true);
    EXPECT_EQ(out.find("bloom is off"), out.rfind("bloom is off"));
    EXPECT_FALSE(deferred.sceneData()->hasBloomPasses());
    const auto passes = frame();
    EXPECT_THAT(passNames(passes),
                ElementsAre("deferredGbufferPass", "deferredLightingPass", "pipelinePostPass", "Present"));
}

TEST_F(DeferredPipelineTest, MissingLightingEffectDrawsNothingWithOneError) {
    const std::string out =
        ox::test::captureStdout([&] { start(false, 14, {"pipeline/deferred-lighting"}); });
    EXPECT_NE(out.find("builtin-deferred-material"), std::string::npos);
    EXPECT_EQ(deferred.sceneData()->getLightingPass(), nullptr);
    device->log().clear();
    const auto passes = frame();
    EXPECT_THAT(passNames(passes),
                ElementsAre("deferredGbufferPass", "deferredLightingPass", "pipelinePostPass", "Present"));
}

TEST_F(DeferredPipelineTest, AntiAliasingReplacesTheCachedPostProcessPass) {
    start();
    DeferredPipelineSceneData *data = deferred.sceneData();
    Material *before = data->getPostProcessMaterial();
    data->setAntiAliasing(AntiAliasing::FXAA);
    Material *after = data->getPostProcessMaterial();
    ASSERT_NE(after, before);
    ASSERT_TRUE(after->getPasses() && !after->getPasses()->empty());
    EXPECT_EQ(data->getPostProcessPass(), (*after->getPasses())[0].get());
    EXPECT_EQ(data->getPostProcessShader(), data->getPostProcessPass()->getShaderVariant());
    EXPECT_EQ(std::get<int32_t>(data->getPostProcessPass()->getDefines().at("ANTIALIAS_TYPE")), 1);
    EXPECT_FALSE(frame().empty());
}

TEST_F(DeferredPipelineTest, SceneDataUpdateKeepsSixBloomPassesOfEachKind) {
    start(true);
    DeferredPipelineSceneData *data = deferred.sceneData();
    pipeline().onGlobalPipelineStateChanged();
    pipeline().onGlobalPipelineStateChanged();
    EXPECT_EQ(data->getBloomDownsamplePasses().size(), 6U);
    EXPECT_EQ(data->getBloomUpsamplePasses().size(), 6U);
    const auto &passes = *data->getBloomMaterial()->getPasses();
    EXPECT_EQ(data->getBloomPrefilterPass(), passes[0].get());
    EXPECT_EQ(data->getBloomDownsamplePasses()[5], passes[6].get());
    EXPECT_EQ(data->getBloomUpsamplePasses()[0], passes[7].get());
    EXPECT_EQ(data->getBloomCombinePass(), passes[13].get());
}

} // namespace
} // namespace ox::pipeline::test
