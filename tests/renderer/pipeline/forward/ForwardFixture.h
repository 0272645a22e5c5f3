#pragma once
// The forward pipeline over a device with the stand-in effects registered and the lit world
// built: the root (with a test runtime) serves the passes, the test drives the pipeline.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../scene/SceneFixture.h"
#include "ForwardWorld.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"

namespace ox::pipeline::test {

struct ForwardRig {
    // Starts the root and the program library, then activates the pipeline (made by the caller
    // or a default one) and lets passes see its layout, macros and scene data.
    void start(gfx::Device *device, IntrusivePtr<ForwardPipeline> made = nullptr, const RenderPipelineInfo &info = {}) {
        rig.start(device, nullptr);
        InstancedBuffer::installFactory();
        pipeline = made ? made : IntrusivePtr<ForwardPipeline>(new ForwardPipeline());
        ASSERT_TRUE(pipeline->initialize(info));
        ASSERT_TRUE(pipeline->activate(nullptr));
        pipeline->getPipelineSceneData()->setHDR(false);
        rig.runtime->globalLayout = pipeline->getDescriptorSetLayout();
        rig.runtime->sceneData = pipeline->getPipelineSceneData();
        rig.runtime->globalSet = pipeline->getGlobalDSManager();
        rig.runtime->macros = pipeline->getMacros();
        effects = forwardEffects();
        for (auto &effect : effects) {
            EffectAsset::registerAsset(effect);
            rig.lib->registerEffect(effect);
        }
    }
    void stop() {
        if (pipeline) pipeline->destroy();
        pipeline = nullptr;
        for (auto &effect : effects) EffectAsset::remove(effect);
        effects.clear();
        rig.stop();
    }

    scene::test::SceneRig rig;
    IntrusivePtr<ForwardPipeline> pipeline;
    std::vector<IntrusivePtr<EffectAsset>> effects;
};

} // namespace ox::pipeline::test
