#pragma once

// A forward frame over a grid of lit cubes, without shadows or with every model casting, and its
// baseline: the same gfx work issued straight, with every object made once.
#include <string>

#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "support/ClassicFrameRig.h"

namespace ox::bench {

// The root driving the forward pipeline through its bridge, and a grid of lit cubes in view.
struct ForwardFrame {
    ForwardFrame(size_t modelCount, bool shadows, gfx::Device *backend = new gfx::EmptyDevice()) : rig(backend) {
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
        renderPass = rig.world.window->getFramebuffer()->getRenderPass();
        rig.addModelDraws(renderPass);
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({rig.world.camera});
    }
    // The pipeline binds only what differs from the draw before; so does its baseline.
    void baselineFrame() { rig.directFrame(renderPass, forward->getDescriptorSet(), true); }

    ClassicFrameRig rig;
    gfx::DeviceAgent *device{rig.device};
    pipeline::ForwardPipeline *forward{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
    std::string problem; // why the frame is not the one this measures
};

} // namespace ox::bench
