#pragma once

// What the classic-pipeline frame benchmarks share: the script engine, the device (the no-op one
// unless given another, behind the device agent unless told otherwise), a root with a program
// library, the forward test world with a grid of small lit cubes (casting shadows when asked), and
// the direct draws the baseline issues straight through gfx.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "shading/programs/ProgramLib.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/empty/EmptyDevice.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowMapBatchedQueue.h"
#include "renderer/pipeline/forward/ForwardEffects.h"
#include "renderer/pipeline/forward/ForwardWorld.h"
#include "gfx/support/TestPipelineRuntime.h"
#include "scene/Light.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::bench {

struct NullBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

// A classic pipeline's own blocks as its last frame left them, and where they go: the camera and
// global blocks, uploaded before the frame's command buffer begins, and the main light's shadow
// and cascade blocks, uploaded in it before the main pass.
struct PipelineBlocks {
    explicit PipelineBlocks(pipeline::RenderPipeline &pipeline)
    : globalSet(pipeline.getDescriptorSet()),
      cameraBuffer(pipeline.getPipelineUBO()->getCameraBuffer()),
      globalBuffer(globalSet->getBuffer(pipeline::UBOGlobal::DESCRIPTOR.binding)),
      shadowBuffer(globalSet->getBuffer(pipeline::UBOShadow::DESCRIPTOR.binding)),
      csmBuffer(globalSet->getBuffer(pipeline::UBOCSM::DESCRIPTOR.binding)),
      camera(pipeline.getPipelineUBO()->getCameraFloats()),
      global(pipeline.getPipelineUBO()->getGlobalFloats()),
      shadow(pipeline.getPipelineUBO()->getShadowFloats()),
      csm(pipeline.getPipelineUBO()->getCSMFloats()) {}

    void uploadCameraAndGlobal() const {
        cameraBuffer->update(camera.data(), cameraBuffer->getSize());
        globalBuffer->update(global.data(), sizeof(global));
    }
    void uploadShadows(gfx::CommandBuffer *cmdBuff) const {
        cmdBuff->updateBuffer(shadowBuffer, shadow.data(), sizeof(shadow));
        cmdBuff->updateBuffer(csmBuffer, csm.data(), sizeof(csm));
    }

    gfx::DescriptorSet *globalSet;
    gfx::Buffer *cameraBuffer;
    gfx::Buffer *globalBuffer;
    gfx::Buffer *shadowBuffer;
    gfx::Buffer *csmBuffer;
    std::vector<float> camera;
    pipeline::PipelineUBO::GlobalFloats global;
    pipeline::PipelineUBO::ShadowFloats shadow;
    pipeline::PipelineUBO::CSMFloats csm;
};

class ClassicFrameRig {
public:
    struct Draw {
        gfx::PipelineState *pso;
        gfx::DescriptorSet *passSet;
        gfx::DescriptorSet *localSet; // null for full-screen draws
        gfx::InputAssembler *ia;
    };
    // A shadow map's area drawn before the main pass, with the light's global set; without a set,
    // a target only cleared.
    struct ShadowPass {
        gfx::Framebuffer *framebuffer;
        gfx::Rect area;
        gfx::DescriptorSet *globalSet;
        std::vector<Draw> draws;
        // The light's shadow block for this pass, uploaded before it as the pipeline does; no
        // upload without a buffer.
        gfx::Buffer *shadowBuffer{nullptr};
        pipeline::PipelineUBO::ShadowFloats shadowBlock{};
    };

    // `backend` is the device frames are issued to: the no-op device for timing, a recording one to
    // compare what both sides issue; behind the device agent when `throughAgent` is set (as the
    // program runs), else called straight, which shows the agent's share of a frame.
    explicit ClassicFrameRig(gfx::Device *backend = new gfx::EmptyDevice(), bool throughAgent = true) {
        Log::slogLevel = static_cast<int32_t>(LogLevel::ERROR);
        engine.start();
        gfx::Device::isSupportDetachDeviceThread = throughAgent;
        if (throughAgent) agent = new gfx::DeviceAgent(backend);
        device = throughAgent ? agent : backend;
        gfx::DeviceInfo info;
        info.bindingMappingInfo = pipeline::bindingMappingInfo;
        device->initialize(info);
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        auto &services = services::renderServices();
        _saved = services;
        services.createRenderGraphPipeline = [] { return new ox::test::TestPipelineRuntime(); };
        services.newBatcher2d = [](Root *) { return new NullBatcher(); };
        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        lib = std::make_unique<ProgramLib>();
        pipeline::InstancedBuffer::installFactory();
    }
    ClassicFrameRig(const ClassicFrameRig &) = delete;
    ClassicFrameRig &operator=(const ClassicFrameRig &) = delete;

    // The pipeline goes before everything it drew with; deferred destruction runs as a frame would.
    ~ClassicFrameRig() {
        models.clear();
        _casterMaterial = nullptr;
        _spot = nullptr;
        _spotNode = nullptr;
        _mesh = nullptr;
        world.destroy();
        if (_pipeline) _pipeline->destroy();
        _pipeline = nullptr;
        for (auto &effect : _effects) EffectAsset::remove(effect);
        lib.reset();
        root.reset();
        services::renderServices() = _saved;
        OXObject::deferredDestroy();
        device->destroy();
        device->release();
        engine.cleanup();
    }

    void registerEffects(std::vector<IntrusivePtr<EffectAsset>> effects) {
        for (auto &effect : effects) {
            EffectAsset::registerAsset(effect);
            lib->registerEffect(effect);
            _effects.push_back(effect);
        }
    }

    // Kept for the teardown, which destroys it first.
    void holdPipeline(pipeline::RenderPipeline *pipeline) { _pipeline = pipeline; }

    // The root drives the pipeline (held here) over the forward effects and a grid of cubes.
    void driveForwardGrid(pipeline::RenderPipeline *classic, size_t modelCount) {
        holdPipeline(classic);
        root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(classic));
        classic->getPipelineSceneData()->setHDR(false);
        registerEffects(pipeline::test::forwardEffects());
        buildGrid(modelCount);
    }

    // The test world with only `modelCount` small cubes on a grid in view, one frame's update done.
    void buildGrid(size_t modelCount) {
        world.build(device);
        world.quad->enabled = false;
        world.renderScene->removePointLights();
        world.cube->enabled = false;
        _mesh = pipeline::test::cubeMesh(device);
        const auto side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(modelCount))));
        const float spacing = 3.0F / static_cast<float>(side);
        for (size_t i = 0; i < modelCount; ++i) {
            const Vec3 at(-1.5F + spacing * static_cast<float>(i % side), 0.2F,
                          -1.5F + spacing * static_cast<float>(i / side));
            models.push_back(pipeline::test::model(world.renderScene, _mesh, world.cubeMaterial, at,
                                                   Vec3(-0.05F, -0.05F, -0.05F), Vec3(0.05F, 0.05F, 0.05F)));
        }
        world.update(1);
    }

    static constexpr float SHADOW_MAP_SIZE = 2048.0F;

    // Every cube casts; the sun draws four cascades over the grid and a shadowed spot light stands
    // above it. The no-op device reports no room for the cascades' uniforms, which a real device
    // has: the cascades are turned on over that.
    void castShadows(pipeline::RenderPipeline *pipeline) {
        registerEffects({pipeline::test::casterEffect()});
        _casterMaterial = pipeline::test::material(pipeline::test::CASTER_EFFECT, world.white, pipeline::test::CUBE_COLOR);
        for (const auto &model : models) {
            model->setSubModelMaterial(0, _casterMaterial);
            model->castShadow = true;
        }
        pipeline::PipelineSceneData *data = pipeline->getPipelineSceneData();
        data->setCSMSupported(true);
        pipeline->setValue("OX_SUPPORT_CASCADED_SHADOW_MAP", true);
        pipeline->onGlobalPipelineStateChanged();
        scene::Shadows &shadows = *data->getShadows();
        shadows.setEnabled(true);
        shadows.setType(scene::ShadowType::SHADOW_MAP);
        shadows.size.set(SHADOW_MAP_SIZE, SHADOW_MAP_SIZE);
        scene::DirectionalLight &sun = *world.mainLight;
        sun.shadowEnabled = true;
        sun.csmLevel = pipeline::CSMLayers::LEVEL_COUNT;
        sun.shadowDistance = 10.0F;
        _spotNode = new Node();
        _spotNode->setPosition(Vec3(0, 3, 0));
        _spotNode->setRotationFromEuler(-90, 0, 0);
        _spot = new scene::SpotLight();
        _spot->initialize();
        _spot->setNode(_spotNode);
        _spot->setRange(6.0F);
        _spot->setSpotAngle(1.2F);
        _spot->shadowEnabled = true;
        world.renderScene->addSpotLight(_spot);
        world.update(2);
    }

    // The shadow passes the pipeline's frames draw, looked up once after a frame: culling as the
    // frame does it (the forward frame culls punctual lights first, the deferred one does not),
    // each cascade's casters into its quarter of the sun's map, and the spot light's casters into
    // its own map when the frame drew one. Returns why the frame is not the one measured, or empty.
    std::string addShadowPasses(pipeline::RenderPipeline *pipeline, bool cullsPunctualLights) {
        if (cullsPunctualLights) pipeline::validPunctualLightsCulling(pipeline, world.camera);
        // The cascades take their casters in level order from the list scene culling fills.
        pipeline::sceneCulling(pipeline, world.camera);
        const auto &maps = pipeline->getPipelineSceneData()->getShadowFramebufferMap();
        const auto sunMap = maps.find(world.mainLight.get());
        if (sunMap == maps.end()) return "the sun drew no shadow map";
        const auto half = static_cast<uint32_t>(SHADOW_MAP_SIZE / 2);
        const bool yUp = device->getCapabilities().screenSpaceSignY > 0;
        for (uint32_t level = 0; level < pipeline::CSMLayers::LEVEL_COUNT; ++level) {
            // Levels 0 and 1 share a row, even levels on the left; the screen's sign says which row is on top.
            const uint32_t row = yUp ? 1 - level / 2 : level / 2;
            const gfx::Rect quarter{static_cast<int32_t>((level & 1U) * half), static_cast<int32_t>(row * half), half, half};
            addShadowPass(pipeline, sunMap->second.get(), quarter, pipeline->getDescriptorSet(), world.mainLight.get(), level);
        }
        spotMapDrawn = false;
        if (const auto spotMap = maps.find(_spot.get()); spotMap != maps.end()) {
            const auto whole = static_cast<uint32_t>(SHADOW_MAP_SIZE);
            addShadowPass(pipeline, spotMap->second.get(), {0, 0, whole, whole},
                          pipeline->getGlobalDSManager()->getOrCreateDescriptorSet(_spot.get()), _spot.get(), 0);
            spotMapDrawn = true;
        }
        return shadowDraws == 0 ? "no caster reached a shadow map" : "";
    }

    // A queue's draws in the order the frame left them, with pipeline states for `renderPass`.
    static std::vector<Draw> queueDraws(const pipeline::RenderQueue &queue, gfx::RenderPass *renderPass, uint32_t subpass) {
        std::vector<Draw> out;
        for (const pipeline::RenderPass &entry : queue.getQueue()) {
            const scene::SubModel *sub = entry.subModel;
            scene::Pass *pass = sub->getPass(entry.passIndex);
            out.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(
                               pass, sub->getShader(entry.passIndex), sub->getInputAssembler(), renderPass, subpass),
                           pass->getDescriptorSet(), sub->getDescriptorSet(), sub->getInputAssembler()});
        }
        return out;
    }

    // One direct frame: the shadow passes, then into the world's window the global set and every
    // draw in order. `lean` binds within a pass only what differs from the last draw, as a
    // hand-written renderer would.
    void directFrame(gfx::RenderPass *renderPass, gfx::DescriptorSet *globalSet, bool lean = false) {
        gfx::CommandBuffer *cmdBuff = beginFrame();
        issueShadowPasses(cmdBuff, lean);
        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        const gfx::Color clear{0.1F, 0.1F, 0.15F, 1.0F};
        cmdBuff->beginRenderPass(renderPass, world.window->getFramebuffer(), area, &clear, 1.0F, 0, nullptr, 0);
        setWholeView(cmdBuff);
        const uint32_t offset = 0;
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        issue(cmdBuff, draws, lean);
        cmdBuff->endRenderPass();
        endFrame(cmdBuff);
    }

    gfx::CommandBuffer *beginFrame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
        cmdBuff->begin();
        return cmdBuff;
    }
    void endFrame(gfx::CommandBuffer *cmdBuff) {
        cmdBuff->end();
        device->flushCommands(&cmdBuff, 1);
        device->getQueue()->submit(&cmdBuff, 1);
    }
    static void setWholeView(gfx::CommandBuffer *cmdBuff) {
        cmdBuff->setViewport({0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE, 0.0F, 1.0F});
        cmdBuff->setScissor({0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE});
    }

    // Each shadow map's area with its light's block uploaded first, its global set and casters.
    void issueShadowPasses(gfx::CommandBuffer *cmdBuff, bool lean) {
        const uint32_t offset = 0;
        const gfx::Color far{1.0F, 1.0F, 1.0F, 1.0F};
        for (const ShadowPass &shadow : shadowPasses) {
            if (shadow.shadowBuffer) {
                cmdBuff->updateBuffer(shadow.shadowBuffer, shadow.shadowBlock.data(), sizeof(shadow.shadowBlock));
            }
            cmdBuff->beginRenderPass(shadow.framebuffer->getRenderPass(), shadow.framebuffer, shadow.area, &far, 1.0F, 0,
                                     nullptr, 0);
            if (shadow.globalSet) cmdBuff->bindDescriptorSet(pipeline::globalSet, shadow.globalSet, 1, &offset);
            issue(cmdBuff, shadow.draws, lean);
            cmdBuff->endRenderPass();
        }
    }

    static void issue(gfx::CommandBuffer *cmdBuff, const std::vector<Draw> &list, bool lean = false) {
        if (!lean) {
            for (const Draw &d : list) {
                cmdBuff->bindPipelineState(d.pso);
                cmdBuff->bindDescriptorSet(pipeline::materialSet, d.passSet);
                if (d.localSet) cmdBuff->bindDescriptorSet(pipeline::localSet, d.localSet);
                cmdBuff->bindInputAssembler(d.ia);
                cmdBuff->draw(d.ia);
            }
            return;
        }
        Draw bound{nullptr, nullptr, nullptr, nullptr};
        for (const Draw &d : list) {
            if (d.pso != bound.pso) {
                cmdBuff->bindPipelineState(d.pso);
                bound = {d.pso, nullptr, nullptr, nullptr};
            }
            if (d.passSet != bound.passSet) cmdBuff->bindDescriptorSet(pipeline::materialSet, d.passSet);
            if (d.localSet && d.localSet != bound.localSet) cmdBuff->bindDescriptorSet(pipeline::localSet, d.localSet);
            if (d.ia != bound.ia) cmdBuff->bindInputAssembler(d.ia);
            bound = d;
            cmdBuff->draw(d.ia);
        }
    }

    se::ScriptEngine engine;
    gfx::Device *device{nullptr};
    gfx::DeviceAgent *agent{nullptr}; // the device, when it is the agent
    std::unique_ptr<Root> root;
    std::unique_ptr<ProgramLib> lib;
    pipeline::test::ForwardWorld world;
    std::vector<IntrusivePtr<scene::Model>> models;
    std::vector<Draw> draws;
    std::vector<ShadowPass> shadowPasses;
    size_t shadowDraws{0};
    bool spotMapDrawn{false};

private:
    void addShadowPass(pipeline::RenderPipeline *pipeline, gfx::Framebuffer *map, const gfx::Rect &area,
                       gfx::DescriptorSet *globalSet, const scene::Light *light, uint32_t level) {
        pipeline::ShadowMapBatchedQueue casters(pipeline);
        casters.gatherLightPasses(world.camera, light, device->getCommandBuffer(), level);
        ShadowPass pass{map, area, globalSet, {}};
        // The pipeline's shadow block as this pass's light and level leave it.
        pass.shadowBlock = pipeline->getPipelineUBO()->getShadowFloats();
        if (pipeline::PipelineUBO::updateShadowUBOLightView(pipeline, pass.shadowBlock, light, level)) {
            pass.shadowBuffer = globalSet->getBuffer(pipeline::UBOShadow::DESCRIPTOR.binding);
        }
        for (const scene::SubModel *sub : casters.getSubModels()) {
            const uint32_t index = casters.getShadowPassIndex(sub);
            pass.draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(
                                      sub->getPass(index), sub->getShader(index), sub->getInputAssembler(), map->getRenderPass(), 0),
                                  sub->getPass(index)->getDescriptorSet(), sub->getDescriptorSet(), sub->getInputAssembler()});
        }
        shadowDraws += pass.draws.size();
        shadowPasses.push_back(std::move(pass));
    }

    services::RenderServices _saved;
    IntrusivePtr<pipeline::RenderPipeline> _pipeline;
    IntrusivePtr<RenderingSubMesh> _mesh;
    std::vector<IntrusivePtr<EffectAsset>> _effects;
    IntrusivePtr<Material> _casterMaterial;
    IntrusivePtr<Node> _spotNode;
    IntrusivePtr<scene::SpotLight> _spot;
};

} // namespace ox::bench
