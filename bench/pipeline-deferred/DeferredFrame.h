#pragma once

// A deferred frame over a grid of lit cubes, without shadows or with every model casting, and its
// baseline: the same gfx work issued straight, with every object made once.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/deferred/DeferredEffects.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "renderer/pipeline/deferred/DeferredTargets.h"
#include "renderer/pipeline/deferred/LightingStage.h"
#include "support/ClassicFrameRig.h"

namespace ox::bench {

// The root driving the deferred pipeline through its bridge, and a grid of lit cubes in view.
struct DeferredFrame {
    DeferredFrame(size_t modelCount, bool shadows, gfx::Device *backend = new gfx::EmptyDevice(), bool agent = true)
        : rig(backend, agent) {
        // The built-in effects load when the root activates the pipeline.
        rig.registerEffects(pipeline::test::forwardEffects());
        rig.registerEffects(pipeline::test::deferredEffects());
        deferred = new pipeline::DeferredPipeline();
        deferred->initialize({});
        rig.holdPipeline(deferred);
        rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(deferred, true));
        deferred->getPipelineSceneData()->setHDR(false);
        rig.buildGrid(modelCount);
        if (shadows) rig.castShadows(deferred);
        // One frame makes the pipeline states and frame-graph resources both sides use.
        frame();
        device->present();
        // The deferred frame culls no punctual lights, so its shadow flow finds no shadowed spot
        // light to draw a map for: the spot light casts nothing there, and the baseline draws no
        // spot map either.
        if (shadows) problem = rig.addShadowPasses(deferred, false);
        prepareBaseline();
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        deferred->render({rig.world.camera});
    }

    // What the deferred frame issues after the shadow maps, looked up or made once: the frame's
    // uploads, one render pass whose first subpass draws the G-buffer in the frame's queue order
    // and whose second lights it into the frame's colour target, then post-process into the
    // window. The targets are the frame's own, as its lighting and post-process sets hold them.
    void prepareBaseline() {
        blocks.emplace(*deferred);
        gfx::DescriptorSet *globalSet = blocks->globalSet;
        lightingStage = static_cast<pipeline::LightingStage *>(deferred->getRenderstageByName("LightingStage"));
        lightFloats = lightingStage->getLightData();

        pipeline::DeferredPipelineSceneData *data = deferred->getDeferredSceneData();
        gfx::DescriptorSet *lightingSet = data->getLightingPass()->getDescriptorSet();
        gfx::DescriptorSet *postSet = data->getPostProcessPass()->getDescriptorSet();
        lit = postSet->getTexture(0);
        postSampler = postSet->getSampler(0);
        sampler = lightingSet->getSampler(0);
        for (uint32_t i = 0; i < lightingInputs.size(); ++i) lightingInputs[i] = lightingSet->getTexture(i);
        shadowMap = rig.shadowPasses.empty() ? nullptr : globalSet->getTexture(pipeline::SHADOWMAP::DESCRIPTOR.binding);
        gfx::Texture *depth = lightingInputs[3];
        std::vector<gfx::Texture *> colors{lightingInputs[0], lightingInputs[1], lightingInputs[2], lit};
        gfx::RenderPassInfo passInfo;
        for (gfx::Texture *color : colors) passInfo.colorAttachments.push_back({color->getFormat()});
        passInfo.depthStencilAttachment.format = depth->getFormat();
        const uint32_t depthIndex = static_cast<uint32_t>(colors.size());
        gfx::SubpassInfo gbuffer;
        gbuffer.colors = {0, 1, 2};
        gbuffer.depthStencil = depthIndex;
        gfx::SubpassInfo lighting;
        lighting.inputs = {0, 1, 2, depthIndex};
        lighting.colors = {3};
        lighting.depthStencil = depthIndex;
        passInfo.subpasses = {gbuffer, lighting};
        gbufferPass = device->createRenderPass(passInfo);
        gbufferTarget = device->createFramebuffer({gbufferPass, colors, depth});
        gbufferClears = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, deferred->getClearcolor(rig.world.camera)};
        pipeline::copyClearColor(*rig.world.camera, windowClear);

        // The G-buffer queue as the frame sorted it.
        gbufferDraws = ClassicFrameRig::queueDraws(*deferred->getRenderstageByName("GbufferStage")->getRenderQueues()[0],
                                                   gbufferPass, 0);
        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        gfx::InputAssembler *quad = deferred->getIAByRenderArea(area);
        windowPass = rig.world.window->getFramebuffer()->getRenderPass();
        lightingDraw = {pipeline::PipelineStateManager::getOrCreatePipelineState(
                            data->getLightingPass(), data->getLightingShader(), quad, gbufferPass, 1),
                        lightingSet, lightingStage->getDescriptorSet(), quad};
        postDraw = {pipeline::PipelineStateManager::getOrCreatePipelineState(
                        data->getPostProcessPass(), data->getPostProcessShader(), quad, windowPass, 0),
                    data->getPostProcessPass()->getDescriptorSet(), nullptr, quad};
    }

    // The same gfx work as the frame, issued straight; binds only what differs from the draw
    // before, as the pipeline does.
    void baselineFrame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        blocks->uploadCameraAndGlobal();
        // The frame binds its global block, its shadow map and its targets anew each frame; an
        // agent forwards every bind, changed or not.
        gfx::DescriptorSet *globalSet = deferred->getDescriptorSet();
        globalSet->bindBuffer(pipeline::UBOGlobal::DESCRIPTOR.binding, blocks->globalBuffer, 0);
        if (shadowMap) globalSet->bindTexture(pipeline::SHADOWMAP::DESCRIPTOR.binding, shadowMap, 0);
        // Each device pass the frame graph builds turns the device's barriers on.
        for (int i = 0; i < DEVICE_PASSES; ++i) device->enableAutoBarrier(true);
        for (uint32_t i = 0; i < lightingInputs.size(); ++i) {
            lightingDraw.passSet->bindTexture(i, lightingInputs[i], 0);
            lightingDraw.passSet->bindSampler(i, sampler, 0);
        }
        postDraw.passSet->bindTexture(0, lit, 0);
        postDraw.passSet->bindSampler(0, postSampler, 0);
        gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
        cmdBuff->begin();
        rig.issueShadowPasses(cmdBuff, true);
        if (shadowMap) blocks->uploadShadows(cmdBuff);
        cmdBuff->updateBuffer(lightingStage->getLightBuffer(), lightFloats.data(), lightingStage->getLightBuffer()->getSize());

        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        const uint32_t offset = 0;
        cmdBuff->beginRenderPass(gbufferPass, gbufferTarget, area, gbufferClears.data(), 1.0F, 0, nullptr, 0);
        ClassicFrameRig::setWholeView(cmdBuff);
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        ClassicFrameRig::issue(cmdBuff, gbufferDraws, true);
        cmdBuff->nextSubpass();
        cmdBuff->bindDescriptorSet(pipeline::localSet, lightingDraw.localSet, 1, &offset);
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        cmdBuff->bindPipelineState(lightingDraw.pso);
        cmdBuff->bindInputAssembler(lightingDraw.ia);
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet);
        cmdBuff->bindDescriptorSet(pipeline::materialSet, lightingDraw.passSet);
        cmdBuff->draw(lightingDraw.ia);
        cmdBuff->endRenderPass();

        cmdBuff->beginRenderPass(windowPass, rig.world.window->getFramebuffer(), area, &windowClear, 1.0F, 0, nullptr, 0);
        ClassicFrameRig::setWholeView(cmdBuff);
        cmdBuff->bindDescriptorSet(pipeline::globalSet, globalSet, 1, &offset);
        ClassicFrameRig::issue(cmdBuff, {postDraw}, true);
        cmdBuff->endRenderPass();
        rig.endFrame(cmdBuff);
    }

    ClassicFrameRig rig;
    gfx::Device *device{rig.device};
    pipeline::DeferredPipeline *deferred{nullptr}; // held by the rig
    std::string problem; // why the frame is not the one this measures

    // What the baseline issues.
    std::optional<PipelineBlocks> blocks;
    std::vector<float> lightFloats;
    pipeline::LightingStage *lightingStage{nullptr};
    IntrusivePtr<gfx::RenderPass> gbufferPass;
    IntrusivePtr<gfx::Framebuffer> gbufferTarget;
    std::vector<gfx::Color> gbufferClears;
    gfx::Color windowClear{};
    std::vector<ClassicFrameRig::Draw> gbufferDraws;
    ClassicFrameRig::Draw lightingDraw{};
    ClassicFrameRig::Draw postDraw{};
    gfx::RenderPass *windowPass{nullptr};
    std::array<gfx::Texture *, 4> lightingInputs{}; // the G-buffer and depth
    gfx::Texture *lit{nullptr};
    gfx::Texture *shadowMap{nullptr};
    gfx::Sampler *sampler{nullptr};
    gfx::Sampler *postSampler{nullptr};
    // The G-buffer with lighting, post-process and the present.
    static constexpr int DEVICE_PASSES = 3;
};

} // namespace ox::bench
