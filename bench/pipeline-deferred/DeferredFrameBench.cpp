// Main-thread time of a deferred frame over 1,000 and 10,000 models, every one casting, with the
// main light's shadow in four cascades and a shadowed spot light, through the device agent on the
// no-op device. Baseline, timed in the same iteration: the same shadow-map draws (each cascade's
// casters into its quarter of the map), G-buffer draws and the two full-screen draws (lighting,
// post-process) issued straight through gfx with every object (pipeline states, descriptor sets,
// input assemblers, render passes, framebuffers) made once. The counters give microseconds per
// frame for each, their ratio and the shadow-map draws of a frame; a frame that draws no shadows
// is refused.

#include <benchmark/benchmark.h>

#include <string>

#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/gfx-base/GFXFramebuffer.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowMapBatchedQueue.h"
#include "renderer/pipeline/deferred/DeferredEffects.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "support/ClassicFrameRig.h"
#include "scene/Light.h"
#include "scene/Shadows.h"
#include "support/FrameAgainstDirect.h"

namespace {

using namespace ox;

constexpr float SHADOW_MAP_SIZE = 2048.0F;

// The root driving the deferred pipeline through its bridge, and a grid of lit cubes in view that
// all cast shadows.
struct Frame {
    explicit Frame(size_t modelCount) {
        // The built-in effects load when the root activates the pipeline.
        rig.registerEffects(pipeline::test::forwardEffects());
        rig.registerEffects(pipeline::test::deferredEffects());
        rig.registerEffects({pipeline::test::casterEffect()});
        deferred = new pipeline::DeferredPipeline();
        deferred->initialize({});
        rig.holdPipeline(deferred);
        rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(deferred, true));
        deferred->getPipelineSceneData()->setHDR(false);
        rig.buildGrid(modelCount);
        castShadows();
        // One frame makes the pipeline states and frame-graph resources both sides use.
        frame();
        device->present();
        prepareBaseline();
    }

    // Every cube casts; the sun draws four cascades over the grid and a shadowed spot light stands
    // above it. The no-op device reports no room for the cascades' uniforms, which a real device
    // has: the cascades are turned on over that.
    void castShadows() {
        casterMaterial = pipeline::test::material(pipeline::test::CASTER_EFFECT, rig.world.white, pipeline::test::CUBE_COLOR);
        for (const auto &model : rig.models) {
            model->setSubModelMaterial(0, casterMaterial);
            model->castShadow = true;
        }
        pipeline::PipelineSceneData *data = deferred->getPipelineSceneData();
        data->setCSMSupported(true);
        deferred->setValue("OX_SUPPORT_CASCADED_SHADOW_MAP", true);
        deferred->onGlobalPipelineStateChanged();
        scene::Shadows &shadows = *data->getShadows();
        shadows.setEnabled(true);
        shadows.setType(scene::ShadowType::SHADOW_MAP);
        shadows.size.set(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
        scene::DirectionalLight &sun = *rig.world.mainLight;
        sun.shadowEnabled = true;
        sun.csmLevel = pipeline::CSMLayers::LEVEL_COUNT;
        sun.shadowDistance = 10.0F;
        spotNode = new Node();
        spotNode->setPosition(Vec3(0, 3, 0));
        spotNode->setRotationFromEuler(-90, 0, 0);
        spot = new scene::SpotLight();
        spot->initialize();
        spot->setNode(spotNode);
        spot->setRange(6.0F);
        spot->setSpotAngle(1.2F);
        spot->shadowEnabled = true;
        rig.world.renderScene->addSpotLight(spot);
        rig.world.update(2);
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        deferred->render({rig.world.camera});
    }

    // What the deferred frame ends up drawing, looked up once: the casters into each cascade's
    // quarter and the spot light's map (the lists culling gives the pipeline), the G-buffer
    // draws, then lighting and post-process over the full-screen quad.
    void prepareBaseline() {
        // Culling as the frame does it: the cascades take their casters in level order from one list.
        pipeline::sceneCulling(deferred, rig.world.camera);
        const auto &maps = deferred->getPipelineSceneData()->getShadowFramebufferMap();
        const auto sunMap = maps.find(rig.world.mainLight.get());
        if (sunMap == maps.end()) {
            problem = "the sun drew no shadow map";
            return;
        }
        const auto half = static_cast<uint32_t>(SHADOW_MAP_SIZE / 2);
        const bool yUp = device->getCapabilities().screenSpaceSignY > 0;
        for (uint32_t level = 0; level < pipeline::CSMLayers::LEVEL_COUNT; ++level) {
            // Levels 0 and 1 share a row, even levels on the left; the screen's sign says which row is on top.
            const uint32_t row = yUp ? 1 - level / 2 : level / 2;
            const gfx::Rect quarter{static_cast<int32_t>((level & 1U) * half), static_cast<int32_t>(row * half), half, half};
            addShadowPass(sunMap->second.get(), quarter, deferred->getDescriptorSet(), rig.world.mainLight.get(), level);
        }
        // The deferred frame culls no punctual lights, so its shadow flow finds no shadowed spot
        // light to draw a map for: the spot light casts nothing there. Were a map drawn, the
        // baseline would draw it too.
        const auto spotMap = maps.find(spot.get());
        if (spotMap != maps.end()) {
            const auto whole = static_cast<uint32_t>(SHADOW_MAP_SIZE);
            addShadowPass(spotMap->second.get(), {0, 0, whole, whole},
                          deferred->getGlobalDSManager()->getOrCreateDescriptorSet(spot.get()), spot.get(), 0);
        }

        if (shadowDraws == 0) problem = "no caster reached a cascade";

        renderPass = rig.world.window->getFramebuffer()->getRenderPass();
        rig.addModelDraws(renderPass);
        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        gfx::InputAssembler *quad = deferred->getIAByRenderArea(area);
        pipeline::DeferredPipelineSceneData *data = deferred->getDeferredSceneData();
        for (auto [pass, shader] : {std::pair{data->getLightingPass(), data->getLightingShader()},
                                    std::pair{data->getPostProcessPass(), data->getPostProcessShader()}}) {
            rig.draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(pass, shader, quad, renderPass, 0),
                                 pass->getDescriptorSet(), nullptr, quad});
        }
    }
    void addShadowPass(gfx::Framebuffer *map, const gfx::Rect &area, gfx::DescriptorSet *globalSet, const scene::Light *light,
                       uint32_t level) {
        pipeline::ShadowMapBatchedQueue casters(deferred);
        casters.gatherLightPasses(rig.world.camera, light, device->getCommandBuffer(), level);
        bench::ClassicFrameRig::ShadowPass pass{map, area, globalSet, {}};
        for (const scene::SubModel *sub : casters.getSubModels()) {
            const uint32_t index = casters.getShadowPassIndex(sub);
            pass.draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(
                                      sub->getPass(index), sub->getShader(index), sub->getInputAssembler(), map->getRenderPass(), 0),
                                  sub->getPass(index)->getDescriptorSet(), sub->getDescriptorSet(), sub->getInputAssembler()});
        }
        shadowDraws += pass.draws.size();
        rig.shadowPasses.push_back(std::move(pass));
    }
    void baselineFrame() { rig.directFrame(renderPass, deferred->getDescriptorSet()); }

    bench::ClassicFrameRig rig;
    gfx::DeviceAgent *device{rig.device};
    pipeline::DeferredPipeline *deferred{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
    IntrusivePtr<Material> casterMaterial;
    IntrusivePtr<Node> spotNode;
    IntrusivePtr<scene::SpotLight> spot;
    size_t shadowDraws{0};
    std::string problem; // why the frame is not the one this measures
};

void BM_DeferredFrame(benchmark::State &state) {
    Frame f(static_cast<size_t>(state.range(0)));
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    ox::bench::timeFrameAgainstDirect(state, f, "deferred_us");
    state.counters["shadow_draws"] = static_cast<double>(f.shadowDraws);
}
BENCHMARK(BM_DeferredFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
