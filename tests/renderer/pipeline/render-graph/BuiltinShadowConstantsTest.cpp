// The built-in shadow, light and environment values, read back as the bytes shaders would get
// and compared with values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PipelineFixture.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXSampler.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowConstants.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "renderer/pipeline/render-graph/records/RenderData.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

using V = std::vector<float>;

Mat4 translation(float x, float y, float z) {
    Mat4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

struct ShadowConstantsTest : test::PipelineFixture {
    RenderData data{alloc};
    pipeline::PipelineSceneData *sceneData{nullptr};
    scene::Shadows *shadows{nullptr};
    IntrusivePtr<scene::DirectionalLight> sun{new scene::DirectionalLight()};
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};

    ShadowConstantsTest() {
        test::addNames(layout, {"ox_shadowMap", "ox_spotShadowMap", "ox_environment", "ox_diffuseMap"},
                       {"ox_planarNDInfo", "ox_shadowWHPBInfo", "ox_shadowColor", "ox_matLightView",
                        "ox_matLightViewProj", "ox_shadowProjDepthInfo", "ox_shadowProjInfo", "ox_shadowNFLSInfo",
                        "ox_shadowLPNNInfo", "ox_shadowInvProjDepthInfo", "ox_csmViewDir0", "ox_csmViewDir1",
                        "ox_csmViewDir2", "ox_csmAtlas", "ox_matCSMViewProj", "ox_csmProjDepthInfo",
                        "ox_csmProjInfo", "ox_csmSplitsInfo"});
        start();
        sceneData = pipeline->pipelineSceneData.get();
        shadows = sceneData->getShadows();
        shadows->enabled = true;
        shadows->type = scene::ShadowType::SHADOW_MAP;
        shadows->size = Vec2(1024, 512);
        shadows->shadowColor4f = Vec4(0.1F, 0.2F, 0.3F, 0.4F);
        sun->node = new Node("sun");
        sun->shadowEnabled = true;
        sun->shadowNormalBias = 0.25F;
        sun->shadowBias = 0.5F;
        sun->shadowSaturation = 0.75F;
        sun->shadowPcf = 2;
        sun->shadowNear = 1;
        sun->shadowFar = 30;
        sun->shadowDistance = 40;
        // R32F renders and samples: depth is not packed.
        device.setFormatFeatures(gfx::Format::R32F, static_cast<gfx::FormatFeatureBit>(3));
    }
    V floats(const char *name) const {
        const auto it = data.constants.find(uniformID(name));
        if (it == data.constants.end()) return {};
        V out(it->second.size() / sizeof(float));
        std::memcpy(out.data(), it->second.data(), it->second.size());
        return out;
    }
    static V mat(const Mat4 &m) { return V(m.m, m.m + 16); }
    pipeline::CSMLayers &layers() { return *sceneData->getCSMLayers(); }
};

TEST_F(ShadowConstantsTest, PlanarShadowsWriteThePlaneBiasAndColourOnly) {
    shadows->type = scene::ShadowType::PLANAR;
    shadows->normal = Vec3(0, 2, 0);
    shadows->distance = 3;
    shadows->planeBias = 0.5F;
    setShadowUBOView(device, layout, *sceneData, *sun, data);
    EXPECT_EQ(floats("ox_planarNDInfo"), (V{0, 1, 0, -3}));
    EXPECT_EQ(floats("ox_shadowWHPBInfo"), (V{0, 0, 0, 0.5F}));
    EXPECT_EQ(floats("ox_shadowColor"), (V{0.1F, 0.2F, 0.3F, 0.4F}));
    EXPECT_EQ(data.constants.size(), 3U);

    data.constants.clear();
    shadows->enabled = false;
    setShadowUBOView(device, layout, *sceneData, *sun, data);
    EXPECT_TRUE(data.constants.empty());
}

TEST_F(ShadowConstantsTest, ASingleShadowMapComesFromTheWholeRangeLayer) {
    pipeline::ShadowTransformInfo &special = *layers().getSpecialLayer();
    Mat4 proj;
    proj.m[0] = 2;
    proj.m[5] = 4;
    proj.m[10] = -0.5F;
    proj.m[14] = 3;
    special.setMatShadowView(translation(1, 2, 3));
    special.setMatShadowProj(proj);
    special.setMatShadowViewProj(translation(7, 8, 9));
    sun->shadowFixedArea = true;
    setShadowUBOView(device, layout, *sceneData, *sun, data);
    EXPECT_EQ(floats("ox_matLightView"), mat(translation(1, 2, 3)));
    EXPECT_EQ(floats("ox_matLightViewProj"), mat(translation(7, 8, 9)));
    EXPECT_EQ(floats("ox_shadowProjDepthInfo"), (V{-0.5F, 3, 0, 1}));
    EXPECT_EQ(floats("ox_shadowProjInfo"), (V{2, 4, 0.5F, 0.25F}));
    EXPECT_EQ(floats("ox_shadowNFLSInfo"), (V{1, 30, 0, 0.25F}));
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{0, 0, 0.25F, 0}));
    EXPECT_EQ(floats("ox_shadowWHPBInfo"), (V{1024, 512, 2, 0.5F}));
    EXPECT_TRUE(floats("ox_csmSplitsInfo").empty());

    // Without a float depth target the depth is packed.
    device.setFormatFeatures(gfx::Format::R32F, gfx::FormatFeatureBit::NONE);
    setShadowUBOView(device, layout, *sceneData, *sun, data);
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{0, 1, 0.25F, 0}));
}

TEST_F(ShadowConstantsTest, CascadesFillOneArrayElementPerLevel) {
    sceneData->setCSMSupported(true);
    sun->csmLevel = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        pipeline::CSMLayerInfo &layer = *layers().getLayer(i);
        Mat4 view;
        view.m[0] = static_cast<float>(i + 1);
        layer.setMatShadowView(view);
        layer.setSplitCameraNear(static_cast<float>(5 * i));
        layer.setSplitCameraFar(static_cast<float>(10 * (i + 1)));
    }
    setShadowUBOView(device, layout, *sceneData, *sun, data);
    EXPECT_EQ(floats("ox_csmSplitsInfo"), (V{0.25F, 0.5F, 0, 0})); // far / shadow distance 40
    EXPECT_EQ(floats("ox_matCSMViewProj").size(), 2U * 16U);
    // Row 0 of each view with the PCF radius 2 / (1024 / 2).
    EXPECT_EQ(floats("ox_csmViewDir0"), (V{1, 0, 0, 2.F / 512, 2, 0, 0, 2.F / 512}));
    EXPECT_EQ(floats("ox_csmViewDir1"), (V{0, 1, 0, 0, 0, 1, 0, 5}));
    EXPECT_EQ(floats("ox_csmViewDir2"), (V{0, 0, 1, 10, 0, 0, 1, 20}));
    EXPECT_EQ(floats("ox_shadowNFLSInfo"), (V{0, 0, 0, 0.25F}));
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{0, 0, 0.25F, 2}));
    EXPECT_EQ(floats("ox_shadowWHPBInfo"), (V{1024, 512, 2, 0.5F}));

    // A level count script set past the four layers draws the four there are.
    sun->csmLevel = 9;
    setShadowUBOView(device, layout, *sceneData, *sun, data);
    EXPECT_EQ(floats("ox_csmAtlas").size(), 4U * 4U);
    EXPECT_EQ(floats("ox_shadowLPNNInfo")[3], 4.F);
}

TEST_F(ShadowConstantsTest, ALightCameraPerLightKindAndCascadeLevel) {
    BuiltinCascadedShadowMap csm;
    csm.specialLayer.shadowView = translation(1, 0, 0);
    csm.specialLayer.shadowCameraFar = 60;
    csm.layers[1].shadowView = translation(2, 0, 0);
    csm.layers[1].splitCameraNear = 5;
    csm.layers[1].splitCameraFar = 20;
    struct Case {
        bool fixedArea;
        uint32_t csmLevel;
        uint32_t level;
        float viewX;
        V nfls;
        float levelValue;
    };
    const Case cases[] = {
        {true, 3, 1, 1, {1, 30, 0, 0.25F}, 0},    // fixed area: the light's own depth range
        {false, 3, 1, 2, {5, 20, 0, 0.25F}, 3},   // a cascade: its split range and the level count
        {false, 1, 1, 1, {0.1F, 60, 0, 0.25F}, 1} // one level: the whole-range layer
    };
    for (const Case &c : cases) {
        data.constants.clear();
        sun->shadowFixedArea = c.fixedArea;
        sun->csmLevel = c.csmLevel;
        setShadowUBOLightView(device, layout, *sceneData, &csm, *sun, c.level, data);
        EXPECT_EQ(floats("ox_matLightView"), mat(translation(c.viewX, 0, 0))) << c.csmLevel << c.fixedArea;
        EXPECT_EQ(floats("ox_shadowNFLSInfo"), c.nfls);
        EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{0, 0, 0.25F, c.levelValue}));
        EXPECT_EQ(floats("ox_shadowWHPBInfo"), (V{1024, 512, 2, 0.5F}));
    }

    // A level past the last layer is refused: only the colour is written.
    data.constants.clear();
    sun->csmLevel = 3;
    const std::string out =
        ox::test::captureStdout([&] { setShadowUBOLightView(device, layout, *sceneData, &csm, *sun, 7, data); });
    EXPECT_NE(out.find("no cascade 7"), std::string::npos);
    EXPECT_EQ(data.constants.size(), 1U);
    EXPECT_EQ(floats("ox_shadowColor"), (V{0.1F, 0.2F, 0.3F, 0.4F}));
}

struct SpotShadowTest : ShadowConstantsTest {
    IntrusivePtr<scene::SpotLight> spot{new scene::SpotLight()};
    SpotShadowTest() {
        spot->node = new Node("spot");
        spot->node->setPosition(Vec3(0, 0, 5));
        spot->angle = 1.5707963267948966F; // 90 degrees: the projection's focal length is 1
        spot->range = 10;
        spot->shadowEnabled = true;
        spot->shadowPcf = 1;
        spot->shadowBias = 0.125F;
        spot->shadowNormalBias = 0.0625F;
    }
};

// With clip depth -1..1, near 0.001 and far 10: c = -(10.001 / 9.999), d = -(0.02 / 9.999).
TEST_F(SpotShadowTest, SpotLightShadowCameraLooksAlongItsNode) {
    const float c = -10.001F / 9.999F;
    const float d = -0.02F / 9.999F;
    setPunctualLightShadowUBO(device, layout, *sceneData, nullptr, *spot, data);
    EXPECT_EQ(floats("ox_matLightView"), mat(translation(0, 0, -5)));
    const V viewProj = floats("ox_matLightViewProj");
    ASSERT_EQ(viewProj.size(), 16U);
    EXPECT_NEAR(viewProj[14], -5 * c + d, 1e-5); // depth row applied to the moved origin
    EXPECT_NEAR(viewProj[15], 5, 1e-6);
    const V proj = floats("ox_shadowProjInfo");
    ASSERT_EQ(proj.size(), 4U);
    EXPECT_NEAR(proj[0], 1, 1e-6);
    EXPECT_NEAR(proj[1], 1, 1e-6);
    const V depth = floats("ox_shadowProjDepthInfo");
    ASSERT_EQ(depth.size(), 4U);
    EXPECT_NEAR(depth[0], c, 1e-6);
    EXPECT_NEAR(depth[1], d, 1e-6);
    EXPECT_EQ(depth[2], -1.F);
    const V inv = floats("ox_shadowInvProjDepthInfo"); // (0, -1, 1/d, c/d)
    ASSERT_EQ(inv.size(), 4U);
    EXPECT_NEAR(inv[0], 0, 1e-6);
    EXPECT_NEAR(inv[1], -1, 1e-6);
    EXPECT_NEAR(inv[2], 1 / d, 1e-1);
    EXPECT_NEAR(inv[3], c / d, 1e-1);
    EXPECT_EQ(floats("ox_shadowNFLSInfo"), (V{0.1F, 10, 0, 0}));
    EXPECT_EQ(floats("ox_shadowWHPBInfo"), (V{1024, 512, 1, 0.125F}));
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{2, 0, 0.0625F, 0}));
    EXPECT_TRUE(floats("ox_planarNDInfo").empty()); // no main light given

    data.constants.clear();
    setShadowUBOLightView(device, layout, *sceneData, nullptr, *spot, 0, data);
    EXPECT_EQ(floats("ox_matLightView"), mat(translation(0, 0, -5)));
    EXPECT_EQ(floats("ox_shadowNFLSInfo"), (V{0.01F, 10, 0, 0}));
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{2, 0, 0.0625F, 0}));
    EXPECT_TRUE(floats("ox_shadowInvProjDepthInfo").empty());

    // A spot light that casts no shadow leaves only the colour.
    data.constants.clear();
    spot->shadowEnabled = false;
    setShadowUBOLightView(device, layout, *sceneData, nullptr, *spot, 0, data);
    EXPECT_EQ(data.constants.size(), 1U);
}

TEST_F(ShadowConstantsTest, PointAndSphereLightsNameTheirKind) {
    shadows->normal = Vec3(0, 0, 3);
    shadows->distance = -2;
    IntrusivePtr<scene::PointLight> point{new scene::PointLight()};
    setPunctualLightShadowUBO(device, layout, *sceneData, sun.get(), *point, data);
    EXPECT_EQ(floats("ox_shadowWHPBInfo"), (V{1024, 512, 1, 0}));
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{3, 0, 0, 0}));
    EXPECT_EQ(floats("ox_planarNDInfo"), (V{0, 0, 1, 2}));

    IntrusivePtr<scene::SphereLight> sphere{new scene::SphereLight()};
    setPunctualLightShadowUBO(device, layout, *sceneData, nullptr, *sphere, data);
    EXPECT_EQ(floats("ox_shadowLPNNInfo"), (V{1, 0, 0, 0}));
}

TEST_F(ShadowConstantsTest, ShadowMapsShareOneClampedPointSampler) {
    setLegacyTextureUBOView(device, layout, *sceneData, data);
    const gfx::Sampler *sampler = data.samplers.at(descriptorID("ox_shadowMap"));
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(data.samplers.at(descriptorID("ox_spotShadowMap")), sampler);
    gfx::SamplerInfo expected;
    expected.minFilter = gfx::Filter::POINT;
    expected.magFilter = gfx::Filter::POINT;
    expected.mipFilter = gfx::Filter::NONE;
    expected.addressU = expected.addressV = expected.addressW = gfx::Address::CLAMP;
    expected.cmpFunc = gfx::ComparisonFunc::ALWAYS;
    EXPECT_EQ(sampler->getInfo(), expected);
}

TEST_F(ShadowConstantsTest, ShadowFrustumFollowsTheCachedLayers) {
    EXPECT_EQ(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 0), nullptr); // no entry yet
    const BuiltinCascadedShadowMap *csm = getBuiltinShadowCSM(*pipeline, *camera, sun.get());
    ASSERT_NE(csm, nullptr);
    sun->csmLevel = 3;
    EXPECT_EQ(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 2), &csm->layers[2].validFrustum);
    EXPECT_EQ(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 4), nullptr);
    sun->csmLevel = 1;
    EXPECT_EQ(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 2), &csm->specialLayer.validFrustum);
    shadows->type = scene::ShadowType::PLANAR;
    EXPECT_EQ(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 2), camera->getFrustum());
}

// Script's setters reach the same values through the pipeline: the frustum setter through the
// cascade cache.
TEST_F(ShadowConstantsTest, PipelineSettersWriteTheGraphWideValues) {
    sun->csmLevel = 1;
    pipeline->beginSetup();
    pipeline->setBuiltinDirectionalLightFrustumConstants(camera.get(), sun.get(), 0);
    EXPECT_EQ(pipeline->builtinCSMs.size(), 1U);
    const RenderData &global = pipeline->renderGraph.globalRenderData;
    const auto lpnn = global.constants.find(uniformID("ox_shadowLPNNInfo"));
    ASSERT_NE(lpnn, global.constants.end());
    float values[4];
    std::memcpy(values, lpnn->second.data(), sizeof(values));
    EXPECT_EQ(values[3], 1.F); // the whole-range layer of a single level

    IntrusivePtr<scene::PointLight> point{new scene::PointLight()};
    pipeline->setBuiltinPointLightConstants(point.get(), camera.get());
    std::memcpy(values, global.constants.at(uniformID("ox_shadowLPNNInfo")).data(), sizeof(values));
    EXPECT_EQ(values[0], 3.F);

    const std::string out = ox::test::captureStdout([&] { pipeline->setBuiltinSpotLightConstants(nullptr, nullptr); });
    EXPECT_NE(out.find("no camera or light given"), std::string::npos);
}

} // namespace
} // namespace ox::render
