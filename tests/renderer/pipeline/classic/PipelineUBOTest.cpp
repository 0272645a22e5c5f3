#include <cstring>

#include "ClassicFixture.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "shading/layouts/DebugView.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "gfx/support/RecordingObjects.h"
#include "scene/Ambient.h"
#include "scene/Fog.h"
#include "scene/Light.h"
#include "scene/Shadows.h"

namespace ox::pipeline::test {
namespace {

std::vector<float> floatsOf(const std::vector<uint8_t> &bytes) {
    std::vector<float> floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

std::vector<float> slice(const std::vector<float> &floats, size_t from, size_t count) {
    return {floats.begin() + static_cast<std::ptrdiff_t>(from), floats.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

class PipelineUBOTest : public ClassicFixture {
protected:
    void SetUp() override {
        savedDebugView = services::renderServices().newDebugView;
        services::renderServices().newDebugView = [] { return new DebugView(); };
        ClassicFixture::SetUp();
        pipeline->setCommandBuffer(device->getCommandBuffer());
    }
    void TearDown() override {
        light = nullptr;
        ClassicFixture::TearDown();
        services::renderServices().newDebugView = savedDebugView;
    }
    void activate() { ASSERT_TRUE(pipeline->activate(nullptr)); }
    PipelineUBO &ubo() { return *pipeline->getPipelineUBO(); }
    gfx::Buffer *bound(uint32_t binding) { return pipeline->getDescriptorSet()->getBuffer(binding); }
    // What the last write into the buffer at a global binding carried, as floats.
    std::vector<float> written(uint32_t binding) {
        return floatsOf(static_cast<gfx::test::RecordingBuffer *>(bound(binding))->lastUpdate());
    }
    std::vector<float> recorded(uint32_t binding) {
        auto *cmd = static_cast<gfx::test::RecordingCommandBuffer *>(device->getCommandBuffer());
        return floatsOf(cmd->updatedBytes(bound(binding)));
    }
    IntrusivePtr<scene::Camera> windowedCamera(const Vec3 &position) {
        IntrusivePtr<scene::Camera> camera = newCamera(position);
        camera->window = window ? window.get() : newWindow(800, 600);
        camera->nearClip = 0.5F;
        camera->farClip = 250.0F;
        camera->exposure = 0.5F;
        cameras.push_back(camera);
        return camera;
    }
    scene::DirectionalLight &mainLight() {
        light = new scene::DirectionalLight();
        light->direction = {0.0F, -1.0F, 0.0F};
        light->color = {1.0F, 0.5F, 0.25F};
        light->illuminanceHDR = 1000.0F;
        light->illuminanceLDR = 0.75F;
        renderScene->setMainLight(light);
        return *light;
    }

    std::function<services::DebugView *()> savedDebugView;
    IntrusivePtr<scene::DirectionalLight> light;
    std::vector<IntrusivePtr<scene::Camera>> cameras;
};

TEST_F(PipelineUBOTest, CameraSlicesFollowTheOffsetAlignment) {
    struct Case {
        uint32_t alignment;
        uint32_t aligned;
    };
    for (const Case &c : {Case{256, 768}, Case{16, 592}, Case{1, 592}}) {
        device->caps().uboOffsetAlignment = c.alignment;
        PipelineUBO fresh;
        activate();
        fresh.activate(device, pipeline);
        EXPECT_EQ(fresh.getAlignedCameraUBOSize(), c.aligned) << c.alignment;
        EXPECT_EQ(fresh.getCameraBuffer()->getSize(), c.aligned) << c.alignment;
    }
}

TEST_F(PipelineUBOTest, ActivationBindsTheFourBlocksAtTheirSizes) {
    activate();
    const uint32_t sizes[] = {80, 592, 256, 656};
    for (uint32_t binding = 0; binding < 4; ++binding) {
        ASSERT_NE(bound(binding), nullptr) << binding;
        EXPECT_EQ(bound(binding)->getSize(), sizes[binding]) << binding;
    }
    EXPECT_TRUE(bound(1)->isBufferView());
}

// Three cameras share one buffer, one 768-byte slice each, uploaded in one write.
TEST_F(PipelineUBOTest, EveryCameraGetsItsSliceOfOneUpload) {
    activate();
    std::vector<scene::Camera *> list;
    for (float x : {1.0F, 2.0F, 3.0F}) list.push_back(windowedCamera({x, 0.0F, 0.0F}));
    ubo().updateMultiCameraUBO(pipeline->getGlobalDSManager(), list);
    gfx::Buffer *cameraBuffer = ubo().getCameraBuffer();
    EXPECT_EQ(cameraBuffer->getSize(), 2304U);
    EXPECT_EQ(bound(1)->getSize(), 592U);
    const auto floats = floatsOf(static_cast<gfx::test::RecordingBuffer *>(cameraBuffer)->lastUpdate());
    ASSERT_EQ(floats.size(), 576U);
    const float sign = static_cast<float>(PipelineUBO::getCombineSignY());
    for (uint32_t i = 0; i < 3; ++i) {
        const size_t at = 768 / 4 * i;
        EXPECT_EQ(slice(floats, at + 96, 4), (std::vector<float>{1.0F + static_cast<float>(i), 0, 0, sign})) << i;
        EXPECT_EQ(slice(floats, at + 140, 3), (std::vector<float>{0.5F, 250.0F, -1.0F})) << i;
        EXPECT_EQ(slice(floats, at + 144, 4), (std::vector<float>{0, 0, 800, 600})) << i;
    }
    EXPECT_EQ(ubo().getCurrentCameraUBOOffset(), 0U);
    ubo().incCameraUBOOffset();
    EXPECT_EQ(ubo().getCurrentCameraUBOOffset(), 768U);
}

TEST_F(PipelineUBOTest, CameraBlockCarriesLightAmbientAndFog) {
    activate();
    data->getFog()->colorArray = {0.1F, 0.2F, 0.3F, 1.0F};
    data->getAmbient()->skyIllumHDR = 20000.0F;
    data->getAmbient()->skyIllumLDR = 0.4F;
    scene::Camera *camera = windowedCamera({});
    camera->viewport = {0.5F, 0.0F, 0.5F, 1.0F};
    pipeline->setShadingScale(0.5F);
    struct Case {
        const char *name;
        bool hdr;
        bool light;
        std::vector<float> lightFloats; // 108-123
    };
    const Case cases[] = {
        {"HDR, no main light", true, false, {0.5F, 2, 1, 38400, 0, 0, 1, 0, 0, 0, 0, 0, 0.2F, 0.5F, 0.8F, 10000}},
        {"HDR, main light", true, true, {0.5F, 2, 1, 38400, 0, -1, 0, 0, 1, 0.5F, 0.25F, 500, 0.2F, 0.5F, 0.8F, 10000}},
        {"LDR, main light", false, true, {0.5F, 2, 0, 38400, 0, -1, 0, 0, 1, 0.5F, 0.25F, 0.75F, 0.2F, 0.5F, 0.8F, 0.4F}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        data->setHDR(c.hdr);
        if (c.light) mainLight();
        ubo().updateMultiCameraUBO(pipeline->getGlobalDSManager(), {camera});
        const auto floats = floatsOf(static_cast<gfx::test::RecordingBuffer *>(ubo().getCameraBuffer())->lastUpdate());
        EXPECT_EQ(slice(floats, 104, 4), (std::vector<float>{0.5F, 0.5F, 2, 2}));
        EXPECT_EQ(slice(floats, 108, 16), c.lightFloats);
        // The fog colour's fourth float repeats blue, as the shaders expect it.
        EXPECT_EQ(slice(floats, 128, 4), (std::vector<float>{0.1F, 0.2F, 0.3F, 0.3F}));
        EXPECT_EQ(slice(floats, 132, 3), (std::vector<float>{0.5F, 300.0F, 0.3F}));
        EXPECT_EQ(slice(floats, 144, 4), (std::vector<float>{200, 0, 200, 300}));
    }
}

TEST_F(PipelineUBOTest, GlobalBlockCarriesTimeSizeAndDebugView) {
    activate();
    root->frameMove(1.25F, 0);
    root->frameMove(1.25F, 0);
    scene::Camera *camera = windowedCamera({});
    ubo().updateGlobalUBO(camera);
    const auto floats = written(0);
    ASSERT_EQ(floats.size(), 20U);
    // Float 3 is the cumulative time less the whole seconds of the frame time, as written.
    EXPECT_EQ(slice(floats, 0, 4), (std::vector<float>{2.5F, 1.25F, 0, 1.5F}));
    EXPECT_EQ(slice(floats, 4, 8), (std::vector<float>{800, 600, 1.0F / 800, 1.0F / 600, 800, 600, 1.0F / 800, 1.0F / 600}));
    EXPECT_EQ(floats[12], 0.0F); // no reflection probe: 1 + (-1)
    EXPECT_EQ(slice(floats, 16, 4), (std::vector<float>{0, 11111111, 11111111, 1000000}));
}

TEST_F(PipelineUBOTest, CombineSignFollowsTheDeviceSigns) {
    struct Case {
        float screen, clip;
        uint8_t sign;
    };
    for (const Case &c : {Case{-1, -1, 0}, Case{1, 1, 3}, Case{1, -1, 2}, Case{-1, 1, 1}}) {
        device->caps().screenSpaceSignY = c.screen;
        device->caps().clipSpaceSignY = c.clip;
        activate();
        EXPECT_EQ(PipelineUBO::getCombineSignY(), c.sign) << c.screen << " " << c.clip;
    }
}

TEST_F(PipelineUBOTest, ShadowBlocksPerShadowKind) {
    activate();
    scene::Camera *camera = windowedCamera({});
    scene::Shadows &shadows = *data->getShadows();
    shadows.enabled = true;
    shadows.size = {512, 256};
    shadows.normal = {0, 2, 0};
    shadows.distance = 3;
    shadows.planeBias = 0.5F;
    scene::DirectionalLight &sun = mainLight();
    sun.shadowEnabled = true;
    sun.shadowPcf = 2;
    sun.shadowBias = 0.01F;
    sun.shadowNormalBias = 0.02F;
    sun.shadowSaturation = 0.25F;
    sun.shadowNear = 0.2F;
    sun.shadowFar = 40;
    layers().getSpecialLayer()->setShadowCameraFar(60);
    const float colour = 76.0F / 255.0F;

    shadows.type = scene::ShadowType::PLANAR;
    ubo().updateShadowUBO(camera);
    auto floats = recorded(2);
    ASSERT_EQ(floats.size(), 64U);
    EXPECT_EQ(slice(floats, 0, 48), std::vector<float>(48, 0.0F));
    EXPECT_EQ(slice(floats, 48, 4), (std::vector<float>{0, 0, 0, 0.5F}));
    EXPECT_EQ(slice(floats, 52, 4), std::vector<float>(4, 0.0F));
    EXPECT_EQ(slice(floats, 56, 8), (std::vector<float>{0, 0, 0, colour, 0, 1, 0, -3}));

    struct Case {
        const char *name;
        bool fixedArea;
        uint32_t levels;
        bool r32f;
        std::vector<float> nfls, lpnn;
    };
    const Case cases[] = {
        {"fixed area", true, 3, true, {0.2F, 40, 0, 0.75F}, {0, 0, 0.02F, 0}},
        {"one cascade", false, 1, true, {0.1F, 60, 0, 0.75F}, {0, 0, 0.02F, 1}},
        {"no R32F target", false, 1, false, {0.1F, 60, 0, 0.75F}, {0, 1, 0.02F, 1}},
    };
    shadows.type = scene::ShadowType::SHADOW_MAP;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sun.shadowFixedArea = c.fixedArea;
        sun.csmLevel = c.levels;
        device->setFormatFeatures(gfx::Format::R32F, c.r32f ? static_cast<gfx::FormatFeatureBit>(3)
                                                            : gfx::FormatFeatureBit::NONE);
        ubo().updateShadowUBO(camera);
        floats = recorded(2);
        EXPECT_EQ(slice(floats, 44, 4), c.nfls);
        EXPECT_EQ(slice(floats, 48, 4), (std::vector<float>{512, 256, 2, 0.01F}));
        EXPECT_EQ(slice(floats, 52, 4), c.lpnn);
        EXPECT_EQ(slice(floats, 56, 4), (std::vector<float>{0, 0, 0, colour}));
    }
    EXPECT_EQ(recorded(3).size(), 164U);
}

// A script may set any cascade count; only the four layers there are written.
TEST_F(PipelineUBOTest, CascadesFillTheirBlockAndHostileLevelsStayInside) {
    activate();
    scene::Camera *camera = windowedCamera({});
    scene::Shadows &shadows = *data->getShadows();
    shadows.enabled = true;
    shadows.type = scene::ShadowType::SHADOW_MAP;
    shadows.size = {1024, 1024};
    scene::DirectionalLight &sun = mainLight();
    sun.shadowEnabled = true;
    sun.shadowPcf = 1;
    sun.shadowDistance = 80;
    sun.shadowSaturation = 0.5F;
    sun.csmTransitionRange = 0.1F;
    for (uint32_t i = 0; i < CSMLayers::LEVEL_COUNT; ++i) {
        layers().getLayer(i)->setSplitCameraNear(10.0F * static_cast<float>(i));
        layers().getLayer(i)->setSplitCameraFar(10.0F * static_cast<float>(i + 1));
    }
    for (uint32_t levels : {2U, 1000U}) {
        SCOPED_TRACE(levels);
        sun.csmLevel = levels;
        ubo().updateShadowUBO(camera);
        const auto csm = recorded(3);
        ASSERT_EQ(csm.size(), 164U);
        // Identity light views: the rows, then the PCF radius and the split range.
        EXPECT_EQ(slice(csm, 4, 4), (std::vector<float>{1, 0, 0, 1.0F / 512}));
        EXPECT_EQ(slice(csm, 20, 4), (std::vector<float>{0, 1, 0, 10}));
        EXPECT_EQ(slice(csm, 36, 4), (std::vector<float>{0, 0, 1, 20}));
        EXPECT_EQ(slice(csm, 160, 4), (std::vector<float>{0.1F, 0, 0, 0}));
        const auto shadow = recorded(2);
        EXPECT_EQ(slice(shadow, 44, 4), (std::vector<float>{0.1F, 80, 0, 0.5F}));
        EXPECT_EQ(shadow[55], static_cast<float>(levels));
    }
    EXPECT_EQ(slice(recorded(3), 12, 4), (std::vector<float>{1, 0, 0, 1.0F / 512}));
    GlobalDSManager &manager = *pipeline->getGlobalDSManager();
    gfx::DescriptorSet *own = manager.getOrCreateDescriptorSet(&sun);
    device->log().clear();
    ubo().updateShadowUBOLight(own, &sun, 4);
    EXPECT_EQ(device->log().count("CommandBuffer.updateBuffer"), 0U);
}

// A matrix needs 16 floats: from float 49 on it would write past the 64-float block.
TEST_F(PipelineUBOTest, ShadowRangesLeavingTheBlockAreRefused) {
    activate();
    Mat4 m;
    for (float &f : m.m) f = 7.0F;
    EXPECT_TRUE(ubo().updateShadowUBORange(48, &m));
    EXPECT_EQ(slice({ubo().getShadowFloats().begin(), ubo().getShadowFloats().end()}, 48, 16), std::vector<float>(16, 7.0F));
    for (uint32_t offset : {49U, 0xFFFFFFF0U}) EXPECT_FALSE(ubo().updateShadowUBORange(offset, &m)) << offset;
}

TEST_F(PipelineUBOTest, LightSetsGetTheirOwnShadowUpload) {
    activate();
    scene::Shadows &shadows = *data->getShadows();
    shadows.enabled = true;
    shadows.type = scene::ShadowType::SHADOW_MAP;
    scene::DirectionalLight &sun = mainLight();
    sun.shadowEnabled = true;
    sun.csmLevel = 1;
    GlobalDSManager &manager = *pipeline->getGlobalDSManager();
    gfx::DescriptorSet *own = manager.getOrCreateDescriptorSet(&sun);
    ubo().updateShadowUBOLight(own, &sun);
    auto *cmd = static_cast<gfx::test::RecordingCommandBuffer *>(device->getCommandBuffer());
    EXPECT_EQ(cmd->updatedBytes(own->getBuffer(2)).size(), 256U);
    EXPECT_TRUE(cmd->updatedBytes(bound(2)).empty());
}

} // namespace
} // namespace ox::pipeline::test
