// Main-thread time of a forward frame over 1,000 and 10,000 models, through the device agent on
// the no-op device. Baseline, timed in the same iteration: the same draws issued straight through
// gfx with every object (pipeline states, descriptor sets, input assemblers, render pass,
// framebuffer) made once. The counters give microseconds per frame for each and their ratio.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/Log.h"
#include "base/Object.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "core/Root.h"
#include "renderer/core/ProgramLib.h"
#include "renderer/gfx-agent/DeviceAgent.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/gfx-empty/EmptyDevice.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "renderer/pipeline/forward/ForwardWorld.h"
#include "renderer/support/TestPipelineRuntime.h"
#include "scene/SubModel.h"
#include "support/FrameAgainstDirect.h"

namespace {

using namespace ox;
using namespace ox::pipeline::test;

struct NullBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

// The root driving the forward pipeline through its bridge, and a grid of lit cubes in view.
struct Frame {
    explicit Frame(size_t modelCount) {
        Log::slogLevel = static_cast<int32_t>(LogLevel::ERROR);
        engine.start();
        gfx::Device::isSupportDetachDeviceThread = true;
        device = new gfx::DeviceAgent(new gfx::EmptyDevice());
        gfx::DeviceInfo info;
        info.bindingMappingInfo = pipeline::bindingMappingInfo;
        device->initialize(info);
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        auto &services = services::renderServices();
        saved = services;
        services.createRenderGraphPipeline = [] { return new ox::test::TestPipelineRuntime(); };
        services.newBatcher2d = [](Root *) { return new NullBatcher(); };
        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        lib = std::make_unique<ProgramLib>();
        pipeline::InstancedBuffer::installFactory();

        forward = new pipeline::ForwardPipeline();
        forward->initialize({});
        root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(forward));
        forward->getPipelineSceneData()->setHDR(false);
        effects = forwardEffects();
        for (auto &effect : effects) {
            EffectAsset::registerAsset(effect);
            lib->registerEffect(effect);
        }

        world.build(device);
        world.quad->enabled = false;
        world.renderScene->removePointLights();
        world.cube->enabled = false;
        mesh = cubeMesh(device);
        const auto side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(modelCount))));
        const float spacing = 3.0F / static_cast<float>(side);
        for (size_t i = 0; i < modelCount; ++i) {
            const Vec3 at(-1.5F + spacing * static_cast<float>(i % side), 0.2F,
                          -1.5F + spacing * static_cast<float>(i / side));
            models.push_back(model(world.renderScene, mesh, world.cubeMaterial, at, Vec3(-0.05F, -0.05F, -0.05F),
                                   Vec3(0.05F, 0.05F, 0.05F)));
        }
        world.update(1);
        // One frame makes the pipeline states and frame-graph resources both sides use.
        frame();
        device->present();
        prepareBaseline();
    }
    ~Frame() {
        models.clear();
        mesh = nullptr;
        world.destroy();
        forward->destroy();
        forward = nullptr;
        for (auto &effect : effects) EffectAsset::remove(effect);
        lib.reset();
        root.reset();
        services::renderServices() = saved;
        OXObject::deferredDestroy();
        device->destroy();
        device->release();
        engine.cleanup();
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({world.camera});
    }

    // What the forward frame ends up drawing, looked up once.
    void prepareBaseline() {
        renderPass = world.window->getFramebuffer()->getRenderPass();
        for (const auto &m : models) {
            scene::SubModel *sub = m->getSubModels()[0];
            draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(
                                 sub->getPass(0), sub->getShader(0), sub->getInputAssembler(), renderPass, 0),
                             sub->getPass(0)->getDescriptorSet(), sub->getDescriptorSet(), sub->getInputAssembler()});
        }
    }
    void baselineFrame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
        cmdBuff->begin();
        const gfx::Rect area{0, 0, ForwardWorld::SIZE, ForwardWorld::SIZE};
        const gfx::Color clear{0.1F, 0.1F, 0.15F, 1.0F};
        cmdBuff->beginRenderPass(renderPass, world.window->getFramebuffer(), area, &clear, 1.0F, 0, nullptr, 0);
        cmdBuff->setViewport({0, 0, ForwardWorld::SIZE, ForwardWorld::SIZE, 0.0F, 1.0F});
        cmdBuff->setScissor(area);
        const uint32_t offset = 0;
        cmdBuff->bindDescriptorSet(pipeline::globalSet, forward->getDescriptorSet(), 1, &offset);
        for (const Draw &d : draws) {
            cmdBuff->bindPipelineState(d.pso);
            cmdBuff->bindDescriptorSet(pipeline::materialSet, d.passSet);
            cmdBuff->bindDescriptorSet(pipeline::localSet, d.localSet);
            cmdBuff->bindInputAssembler(d.ia);
            cmdBuff->draw(d.ia);
        }
        cmdBuff->endRenderPass();
        cmdBuff->end();
        device->flushCommands(&cmdBuff, 1);
        device->getQueue()->submit(&cmdBuff, 1);
    }

    struct Draw {
        gfx::PipelineState *pso;
        gfx::DescriptorSet *passSet;
        gfx::DescriptorSet *localSet;
        gfx::InputAssembler *ia;
    };

    se::ScriptEngine engine;
    gfx::DeviceAgent *device{nullptr};
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    std::unique_ptr<ProgramLib> lib;
    IntrusivePtr<pipeline::ForwardPipeline> forward;
    std::vector<IntrusivePtr<EffectAsset>> effects;
    ForwardWorld world;
    IntrusivePtr<RenderingSubMesh> mesh;
    std::vector<IntrusivePtr<scene::Model>> models;
    gfx::RenderPass *renderPass{nullptr};
    std::vector<Draw> draws;
};

void BM_ForwardFrame(benchmark::State &state) {
    Frame f(static_cast<size_t>(state.range(0)));
    ox::bench::timeFrameAgainstDirect(state, f, "forward_us");
}
BENCHMARK(BM_ForwardFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
