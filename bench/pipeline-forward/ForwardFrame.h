#pragma once

// A forward frame over a grid of lit cubes, without shadows or with every model casting, and its
// baseline: the same gfx work issued straight, with every object made once.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderAdditiveLightQueue.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "renderer/pipeline/forward/ForwardStage.h"
#include "support/ClassicFrameRig.h"

namespace ox::bench {

// The root driving the forward pipeline through its bridge, and a grid of lit cubes in view.
struct ForwardFrame {
    ForwardFrame(size_t modelCount, bool shadows, gfx::Device *backend = new gfx::EmptyDevice(), bool agent = true)
        : rig(backend, agent) {
        forward = new pipeline::ForwardPipeline();
        forward->initialize({});
        rig.driveForwardGrid(forward, modelCount);
        if (shadows) rig.castShadows(forward);
        // One frame makes the pipeline states, shadow maps and frame-graph resources both sides use.
        frame();
        device->present();
        if (shadows) {
            problem = rig.addShadowPasses(forward, true);
            if (problem.empty() && !rig.spotMapDrawn) problem = "the spot light drew no shadow map";
        }
        prepareBaseline();
    }

    // What the forward frame issues besides the shadow maps, looked up once: its uploads, the
    // binds it makes anew each frame (an agent forwards every bind, changed or not), and its
    // opaque queue in the frame's order.
    void prepareBaseline() {
        renderPass = rig.world.window->getFramebuffer()->getRenderPass();
        blocks.emplace(*forward);
        globalSet = blocks->globalSet;
        auto *stage = static_cast<pipeline::ForwardStage *>(forward->getRenderstageByName("ForwardStage"));
        additive = stage->getAdditiveLightQueue();
        lightFloats = additive->getLightData();
        lightShadowBlock = additive->getShadowBlock();
        if (!rig.shadowPasses.empty()) {
            sunMap = globalSet->getTexture(pipeline::SHADOWMAP::DESCRIPTOR.binding);
            spotSet = rig.shadowPasses.back().globalSet;
            spotMap = spotSet->getTexture(pipeline::SPOTSHADOWMAP::DESCRIPTOR.binding);
        }
        draws = ClassicFrameRig::queueDraws(*stage->getRenderQueues()[0], renderPass, 0);
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({rig.world.camera});
    }
    // The same gfx work as the frame, issued straight; binds only what differs from the draw
    // before, as the pipeline does.
    void baselineFrame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        blocks->uploadCameraAndGlobal();
        globalSet->bindBuffer(pipeline::UBOGlobal::DESCRIPTOR.binding, blocks->globalBuffer, 0);
        if (spotSet) spotSet->bindBuffer(pipeline::UBOGlobal::DESCRIPTOR.binding, blocks->globalBuffer, 0);
        if (sunMap) globalSet->bindTexture(pipeline::SHADOWMAP::DESCRIPTOR.binding, sunMap, 0);
        if (spotMap) spotSet->bindTexture(pipeline::SPOTSHADOWMAP::DESCRIPTOR.binding, spotMap, 0);
        // Each device pass the frame graph builds turns the device's barriers on.
        for (int i = 0; i < DEVICE_PASSES; ++i) device->enableAutoBarrier(true);
        gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
        cmdBuff->begin();
        rig.issueShadowPasses(cmdBuff, true);
        if (spotSet) {
            blocks->uploadShadows(cmdBuff);
            cmdBuff->updateBuffer(additive->getLightBuffer(), lightFloats.data(),
                                  static_cast<uint32_t>(lightFloats.size() * sizeof(float)));
            cmdBuff->updateBuffer(spotSet->getBuffer(pipeline::UBOShadow::DESCRIPTOR.binding), lightShadowBlock.data(),
                                  sizeof(lightShadowBlock));
        }
        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        const gfx::Color clear{0.1F, 0.1F, 0.15F, 1.0F};
        const uint32_t offset = 0;
        cmdBuff->beginRenderPass(renderPass, rig.world.window->getFramebuffer(), area, &clear, 1.0F, 0, nullptr, 0);
        ClassicFrameRig::setWholeView(cmdBuff);
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        ClassicFrameRig::issue(cmdBuff, draws, true);
        // The frame binds the global set again before its planar shadows.
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        cmdBuff->endRenderPass();
        rig.endFrame(cmdBuff);
    }

    ClassicFrameRig rig;
    gfx::Device *device{rig.device};
    pipeline::ForwardPipeline *forward{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
    std::string problem; // why the frame is not the one this measures

    // What the baseline issues.
    std::vector<ClassicFrameRig::Draw> draws;
    gfx::DescriptorSet *globalSet{nullptr};
    std::optional<PipelineBlocks> blocks;
    std::vector<float> lightFloats;
    std::array<float, pipeline::RenderAdditiveLightQueue::SHADOW_BLOCK_FLOATS> lightShadowBlock{};
    pipeline::RenderAdditiveLightQueue *additive{nullptr};
    gfx::DescriptorSet *spotSet{nullptr};
    gfx::Texture *sunMap{nullptr};
    gfx::Texture *spotMap{nullptr};
    // The forward pass and the present.
    static constexpr int DEVICE_PASSES = 2;
};

} // namespace ox::bench
