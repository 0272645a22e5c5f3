#pragma once

// What the classic-pipeline frame benchmarks share: the script engine, the device agent over the
// no-op device, a root with a program library, the forward test world with a grid of small lit
// cubes, and the direct draws the baseline issues straight through gfx.
#include <cmath>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/gfx-agent/DeviceAgent.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/gfx-empty/EmptyDevice.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/forward/ForwardEffects.h"
#include "renderer/pipeline/forward/ForwardWorld.h"
#include "renderer/support/TestPipelineRuntime.h"
#include "scene/SubModel.h"

namespace ox::bench {

struct NullBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

class ClassicFrameRig {
public:
    struct Draw {
        gfx::PipelineState *pso;
        gfx::DescriptorSet *passSet;
        gfx::DescriptorSet *localSet; // null for full-screen draws
        gfx::InputAssembler *ia;
    };
    // A shadow map's area drawn before the main pass, with the light's global set.
    struct ShadowPass {
        gfx::Framebuffer *framebuffer;
        gfx::Rect area;
        gfx::DescriptorSet *globalSet;
        std::vector<Draw> draws;
    };

    ClassicFrameRig() {
        Log::slogLevel = static_cast<int32_t>(LogLevel::ERROR);
        engine.start();
        gfx::Device::isSupportDetachDeviceThread = true;
        device = new gfx::DeviceAgent(new gfx::EmptyDevice());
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

    // The models' draws as the pipeline ends up issuing them, looked up once.
    void addModelDraws(gfx::RenderPass *renderPass) {
        for (const auto &m : models) {
            scene::SubModel *sub = m->getSubModels()[0];
            draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(
                                 sub->getPass(0), sub->getShader(0), sub->getInputAssembler(), renderPass, 0),
                             sub->getPass(0)->getDescriptorSet(), sub->getDescriptorSet(), sub->getInputAssembler()});
        }
    }

    // One direct frame: the shadow passes, then into the world's window the global set and every
    // draw in order.
    void directFrame(gfx::RenderPass *renderPass, gfx::DescriptorSet *globalSet) {
        device->frameSync();
        device->acquire(nullptr, 0);
        gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
        cmdBuff->begin();
        const uint32_t offset = 0;
        const gfx::Color far{1.0F, 1.0F, 1.0F, 1.0F};
        for (const ShadowPass &shadow : shadowPasses) {
            cmdBuff->beginRenderPass(shadow.framebuffer->getRenderPass(), shadow.framebuffer, shadow.area, &far, 1.0F, 0,
                                     nullptr, 0);
            cmdBuff->bindDescriptorSet(pipeline::globalSet, shadow.globalSet, 1, &offset);
            issue(cmdBuff, shadow.draws);
            cmdBuff->endRenderPass();
        }
        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        const gfx::Color clear{0.1F, 0.1F, 0.15F, 1.0F};
        cmdBuff->beginRenderPass(renderPass, world.window->getFramebuffer(), area, &clear, 1.0F, 0, nullptr, 0);
        cmdBuff->setViewport({0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE, 0.0F, 1.0F});
        cmdBuff->setScissor(area);
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        issue(cmdBuff, draws);
        cmdBuff->endRenderPass();
        cmdBuff->end();
        device->flushCommands(&cmdBuff, 1);
        device->getQueue()->submit(&cmdBuff, 1);
    }

    static void issue(gfx::CommandBuffer *cmdBuff, const std::vector<Draw> &list) {
        for (const Draw &d : list) {
            cmdBuff->bindPipelineState(d.pso);
            cmdBuff->bindDescriptorSet(pipeline::materialSet, d.passSet);
            if (d.localSet) cmdBuff->bindDescriptorSet(pipeline::localSet, d.localSet);
            cmdBuff->bindInputAssembler(d.ia);
            cmdBuff->draw(d.ia);
        }
    }

    se::ScriptEngine engine;
    gfx::DeviceAgent *device{nullptr};
    std::unique_ptr<Root> root;
    std::unique_ptr<ProgramLib> lib;
    pipeline::test::ForwardWorld world;
    std::vector<IntrusivePtr<scene::Model>> models;
    std::vector<Draw> draws;
    std::vector<ShadowPass> shadowPasses;

private:
    services::RenderServices _saved;
    IntrusivePtr<pipeline::RenderPipeline> _pipeline;
    IntrusivePtr<RenderingSubMesh> _mesh;
    std::vector<IntrusivePtr<EffectAsset>> _effects;
};

} // namespace ox::bench
