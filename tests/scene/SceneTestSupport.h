#pragma once

// A root over a recording device whose active pipeline is a journaling classic pipeline over a
// scene data the tests steer (lighting mode, shadows, ambient, fog, octree, light probes), and a swapchain
// whose surface transform a test sets.

#include <gtest/gtest.h>

#include <memory>

#include "core/Root.h"
#include "core/scene-graph/ServiceDoubles.h"
#include "gi/light-probe/LightProbe.h"
#include "gfx/base/GFXSwapchain.h"
#include "gfx/support/RecordingDevice.h"
#include "scene/Ambient.h"
#include "scene/Fog.h"
#include "scene/Octree.h"

namespace ox::scene::test {

struct SteeredSceneData final : services::PipelineSceneData {
    bool hasLightProbes() const override { return true; }
    bool hasSkin() const override { return false; }
    bool hasPostSettings() const override { return false; }
    services::Model *getEnabledSkyboxModel() const override { return nullptr; }
    bool isHDR() const override { return hdr; }
    Ambient *getAmbient() override { return &ambient; }
    Fog *getFog() override { return &fog; }
    gi::LightProbes *getLightProbes() override { return &probes; }
    Octree *getOctree() override { return &octree; }
    bool isCsmSupported() const override { return csm; }
    bool hasPlanarShadows() const override { return planarShadows; }
    bool hdr{false};
    bool csm{true};
    bool planarShadows{false};
    Ambient ambient;
    Fog fog;
    gi::LightProbes probes;
    Octree octree;
};

class TurnedSwapchain final : public gfx::Swapchain {
public:
    void turn(uint32_t transform) { _surfaceTransform = static_cast<gfx::SurfaceTransform>(transform); }

protected:
    void doInit(const gfx::SwapchainInfo & /*info*/) override {}
    void doDestroy() override {}
    void doResize(uint32_t /*w*/, uint32_t /*h*/, gfx::SurfaceTransform /*t*/) override {}
    void doDestroySurface() override {}
    void doCreateSurface(void * /*handle*/) override {}
};

class PipelineFixture : public testing::Test {
protected:
    void SetUp() override {
        device = new gfx::test::RecordingDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        root = std::make_unique<Root>(device);
        pipeline = new ox::test::FakeClassicPipeline(journal, false);
        pipeline->pipelineSceneData = &data;
        ASSERT_TRUE(root->setRenderPipeline(pipeline));
        journal.calls.clear();
    }
    void TearDown() override {
        root.reset();
        device->destroy();
        delete device;
    }
    // The macro's int value, or -100 when unset or not an int.
    int32_t macroInt(const char *name) const {
        auto it = pipeline->macros.find(name);
        return it != pipeline->macros.end() && std::holds_alternative<int32_t>(it->second)
                   ? std::get<int32_t>(it->second)
                   : -100;
    }

    ox::test::Journal journal;
    ox::test::InstalledServices services{journal};
    gfx::test::RecordingDevice *device{nullptr};
    std::unique_ptr<Root> root;
    ox::test::FakeClassicPipeline *pipeline{nullptr};
    SteeredSceneData data;
};

} // namespace ox::scene::test
