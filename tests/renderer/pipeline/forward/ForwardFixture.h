#pragma once
// The forward pipeline over a device with the stand-in effects registered and the lit world
// built: the root (with a test runtime) serves the passes, the test drives the pipeline.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../scene/SceneFixture.h"
#include "ForwardWorld.h"
#include "base/Object.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "renderer/pipeline/forward/ForwardStage.h"
#include "gfx/support/CallLog.h"

namespace ox::pipeline::test {

// An object as the call log prints it, to find the object among recorded call arguments.
inline std::string text(const void *object) {
    std::ostringstream out;
    out << gfx::test::Arg(object);
    return out.str();
}

struct ForwardRig {
    // Starts the root and the program library, then hands the root the pipeline (made by the
    // caller or a default one) through its classic-pipeline bridge, which activates it; passes
    // then compile against its layout, macros and scene data.
    void start(gfx::Device *device, IntrusivePtr<ForwardPipeline> made = nullptr, const RenderPipelineInfo &info = {}) {
        rig.start(device, nullptr);
        InstancedBuffer::installFactory();
        pipeline = made ? made : IntrusivePtr<ForwardPipeline>(new ForwardPipeline());
        ASSERT_TRUE(pipeline->initialize(info));
        ASSERT_TRUE(rig.root->setRenderPipeline(new ClassicPipelineAdapter(pipeline)));
        pipeline->getPipelineSceneData()->setHDR(false);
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
        // What a frame's start does with the objects destroyed since: the pipeline and the
        // shadow settings' materials among them.
        OXObject::deferredDestroy();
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
