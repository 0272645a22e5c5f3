#pragma once

#include <memory>

#include "BuilderFixture.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render::test {

// The render-graph pipeline over the fixture's layout on the recording device. Derived fixtures
// adjust the device's capabilities and the layout first, then call start().
struct PipelineFixture : BuilderFixture {
    gfx::test::RecordingDevice device;
    std::unique_ptr<NativePipeline> pipeline;

    PipelineFixture() { EXPECT_TRUE(device.initialize(gfx::DeviceInfo{})); }
    void start() {
        pipeline = std::make_unique<NativePipeline>(alloc, &layout);
        pipeline->activate(nullptr);
    }
    ~PipelineFixture() override {
        if (pipeline) pipeline->destroy();
        pipeline.reset();
        device.destroy();
    }
};

} // namespace ox::render::test
