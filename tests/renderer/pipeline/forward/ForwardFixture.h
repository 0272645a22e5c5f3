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
#include "renderer/pipeline/forward/ForwardStage.h"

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

// The lit world under the forward pipeline on the recording device (uniform-buffer alignment 256).
class ForwardRecordingTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        device = new gfx::test::RecordingDevice();
        device->caps().uboOffsetAlignment = 256;
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        start();
    }
    // Builds the pipeline and the world; tests with a pipeline description of their own replace it.
    virtual void start() {
        forward.start(device);
        world.build(device);
    }
    void TearDown() override {
        world.destroy();
        forward.stop();
        device->destroy();
        delete device;
        se::test::EngineTest::TearDown();
    }

    ForwardPipeline &pipeline() { return *forward.pipeline; }
    ForwardStage *forwardStage() {
        return static_cast<ForwardStage *>(forward.pipeline->getRenderstageByName("ForwardStage"));
    }

    gfx::test::RecordingDevice *device{nullptr};
    ForwardRig forward;
    ForwardWorld world;
};

} // namespace ox::pipeline::test
