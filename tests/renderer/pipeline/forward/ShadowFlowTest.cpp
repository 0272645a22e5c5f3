// The forward pipeline's shadow flow on the recording device: which passes a frame records into
// which shadow map, over which area, in which format, and what a size change re-creates.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ForwardFixture.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/ShadowFlow.h"
#include "renderer/pipeline/classic/ShadowStage.h"
#include "scene/Shadows.h"

namespace ox::pipeline::test {
namespace {

using gfx::test::Arg;
using gfx::test::CallRecord;

constexpr float MAP = 2048.0F;

struct ShadowCaps {
    uint32_t fragmentVectors{256};
    bool r32f{true};
};

class ShadowFlowTest : public ForwardRecordingTest {
protected:
    virtual ShadowCaps shadowCaps() const { return {}; }
    void start() override {
        device->caps().maxFragmentUniformVectors = shadowCaps().fragmentVectors;
        device->setFormatFeatures(gfx::Format::R32F,
                                  shadowCaps().r32f ? static_cast<gfx::FormatFeatureBit>(0x3) : gfx::FormatFeatureBit{});
        ForwardRecordingTest::start();
        shadows().enabled = true;
        shadows().type = scene::ShadowType::SHADOW_MAP;
        shadows().size.set(MAP, MAP);
        world.mainLight->shadowEnabled = true;
        world.mainLight->csmLevel = 4;
        world.mainLight->shadowDistance = 20.0F;
    }
    void TearDown() override {
        spot = nullptr;
        device->caps().screenSpaceSignY = 1.0F;
        ForwardRecordingTest::TearDown();
    }
    scene::Shadows &shadows() { return *pipeline().getPipelineSceneData()->getShadows(); }
    ShadowFlow &flow() { return static_cast<ShadowFlow &>(*pipeline().getFlows()[0]); }
    gfx::Framebuffer *mapOf(const scene::Light *light) {
        const auto &map = pipeline().getPipelineSceneData()->getShadowFramebufferMap();
        const auto found = map.find(light);
        return found == map.end() ? nullptr : found->second.get();
    }
    // A shadowed spot light over the cube, reaching into the camera's view.
    void addSpot(bool shadowEnabled = true) {
        spotNode = new Node();
        spotNode->setPosition(Vec3(0, 3, 0));
        spotNode->setRotationFromEuler(-90, 0, 0);
        spot = new scene::SpotLight();
        spot->initialize();
        spot->setNode(spotNode);
        spot->setRange(6.0F);
        spot->shadowEnabled = shadowEnabled;
        world.renderScene->addSpotLight(spot);
    }
    // One frame; the shadow passes it recorded, as (framebuffer, x, y, width, height).
    struct Pass {
        std::string framebuffer;
        int x, y;
        unsigned width, height;
        bool operator==(const Pass &) const = default;
        friend std::ostream &operator<<(std::ostream &out, const Pass &p) {
            return out << p.framebuffer << " (" << p.x << ", " << p.y << ", " << p.width << ", " << p.height << ")";
        }
    };
    std::vector<Pass> frame() {
        world.update(1);
        device->log().clear();
        pipeline().render({world.camera});
        std::vector<Pass> passes;
        std::set<std::string> maps;
        for (const auto &entry : pipeline().getPipelineSceneData()->getShadowFramebufferMap()) {
            maps.insert(text(entry.second.get()));
        }
        for (const CallRecord &r : device->log().records()) {
            if (r.name != "CommandBuffer.beginRenderPass") continue;
            std::ostringstream fb;
            fb << r.args[1];
            if (!maps.contains(fb.str())) continue;
            auto number = [&](size_t i) {
                std::ostringstream out;
                out << r.args[i];
                return std::stoll(out.str());
            };
            passes.push_back({fb.str(), static_cast<int>(number(2)), static_cast<int>(number(3)),
                              static_cast<unsigned>(number(4)), static_cast<unsigned>(number(5))});
        }
        return passes;
    }
    Pass pass(const scene::Light *light, int x, int y, unsigned w, unsigned h) { return {text(mapOf(light)), x, y, w, h}; }

    IntrusivePtr<Node> spotNode;
    IntrusivePtr<scene::SpotLight> spot;
};

TEST_F(ShadowFlowTest, FourCascadesDrawTheirQuartersRowsSwappedByTheScreenSign) {
    const scene::Light *sun = world.mainLight;
    std::vector<Pass> passes = frame();
    ASSERT_NE(mapOf(sun), nullptr);
    EXPECT_EQ(passes, (std::vector<Pass>{pass(sun, 0, 1024, 1024, 1024), pass(sun, 1024, 1024, 1024, 1024),
                                         pass(sun, 0, 0, 1024, 1024), pass(sun, 1024, 0, 1024, 1024)}));

    device->caps().screenSpaceSignY = -1.0F;
    passes = frame();
    EXPECT_EQ(passes, (std::vector<Pass>{pass(sun, 0, 0, 1024, 1024), pass(sun, 1024, 0, 1024, 1024),
                                         pass(sun, 0, 1024, 1024, 1024), pass(sun, 1024, 1024, 1024, 1024)}));

    world.mainLight->shadowFixedArea = true;
    EXPECT_EQ(frame(), (std::vector<Pass>{pass(sun, 0, 0, 2048, 2048)}));
}

TEST_F(ShadowFlowTest, EveryShadowedSpotLightGetsItsOwnMapAfterTheMainLight) {
    addSpot();
    world.mainLight->csmLevel = 1;
    const std::vector<Pass> passes = frame();
    ASSERT_NE(mapOf(spot), nullptr);
    EXPECT_EQ(passes, (std::vector<Pass>{pass(world.mainLight, 0, 0, 2048, 2048), pass(spot, 0, 0, 2048, 2048)}));
    EXPECT_EQ(flow().getShadowedSpotLights(), (std::vector<const scene::Light *>{spot.get()}));
    // One render pass serves every map of the same formats.
    EXPECT_EQ(mapOf(spot)->getRenderPass(), mapOf(world.mainLight)->getRenderPass());
    EXPECT_EQ(ShadowFlow::getRenderPassCacheSize(), 1U);
    // Two textures per map, held by the flow.
    EXPECT_EQ(flow().getShadowTextures().size(), 4U);
}

TEST_F(ShadowFlowTest, ASpotLightWithoutShadowsIsNeitherCollectedNorDrawn) {
    addSpot(false);
    world.mainLight->csmLevel = 1;
    const std::vector<Pass> passes = frame();
    EXPECT_EQ(passes, (std::vector<Pass>{pass(world.mainLight, 0, 0, 2048, 2048)}));
    EXPECT_TRUE(flow().getShadowedSpotLights().empty());

    // Handed to the stage all the same, it draws nothing.
    auto &stage = static_cast<ShadowStage &>(*flow().getStages()[0]);
    stage.setUsage(pipeline().getDescriptorSet(), spot, mapOf(world.mainLight), 0);
    device->log().clear();
    stage.render(world.camera);
    EXPECT_EQ(device->log().count("CommandBuffer.beginRenderPass"), 0U);
}

TEST_F(ShadowFlowTest, WithNothingToDrawTheMainMapIsClearedByARender) {
    world.cube->enabled = false;
    world.quad->enabled = false;
    for (int i = 0; i < 2; ++i) {
        const std::vector<Pass> passes = frame();
        EXPECT_EQ(passes, (std::vector<Pass>{pass(world.mainLight, 0, 1024, 1024, 1024)})) << "frame " << i;
    }
}

TEST_F(ShadowFlowTest, WithNothingToDrawASpotMapIsClearedOnceUntilItIsDrawn) {
    world.renderScene->setMainLight(nullptr);
    addSpot();
    world.cube->enabled = false;
    world.quad->enabled = false;
    std::vector<Pass> passes = frame();
    // Over the camera's whole viewport at shading scale 1.
    const std::vector<Pass> cleared{pass(spot, 0, 0, 2048, 2048)};
    EXPECT_EQ(passes, cleared);
    EXPECT_TRUE(frame().empty()) << "still clear";

    world.cube->enabled = true;
    passes = frame();
    EXPECT_EQ(passes, cleared) << "drawn";
    world.cube->enabled = false;
    passes = frame();
    EXPECT_EQ(passes, cleared) << "cleared again after a draw";
}

TEST_F(ShadowFlowTest, ASizeChangeReplacesTheTexturesAndRebindsThem) {
    addSpot();
    world.mainLight->csmLevel = 1;
    frame();
    gfx::Framebuffer *sunMap = mapOf(world.mainLight);
    gfx::Framebuffer *spotMap = mapOf(spot);
    const gfx::Texture *oldSun = sunMap->getColorTextures()[0];
    gfx::DescriptorSet *spotSet = pipeline().getGlobalDSManager()->getOrCreateDescriptorSet(spot);

    shadows().size.set(512, 512);
    shadows().shadowMapDirty = true;
    const std::vector<Pass> passes = frame();
    EXPECT_FALSE(shadows().shadowMapDirty);
    // Same framebuffers, new textures of the new size.
    EXPECT_EQ(mapOf(world.mainLight), sunMap);
    EXPECT_EQ(mapOf(spot), spotMap);
    EXPECT_NE(sunMap->getColorTextures()[0], oldSun);
    for (const gfx::Framebuffer *fb : {sunMap, spotMap}) {
        EXPECT_EQ(fb->getColorTextures()[0]->getWidth(), 512U);
        EXPECT_EQ(fb->getDepthStencilTexture()->getWidth(), 512U);
        EXPECT_EQ(fb->getDepthStencilTexture()->getInfo().usage, gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT);
    }
    EXPECT_EQ(pipeline().getDescriptorSet()->getTexture(SHADOWMAP::DESCRIPTOR.binding), sunMap->getColorTextures()[0]);
    EXPECT_EQ(spotSet->getTexture(SPOTSHADOWMAP::DESCRIPTOR.binding), spotMap->getColorTextures()[0]);
    EXPECT_EQ(flow().getShadowTextures().size(), 4U) << "the old textures are let go";
    EXPECT_EQ(passes, (std::vector<Pass>{pass(world.mainLight, 0, 0, 512, 512), pass(spot, 0, 0, 512, 512)}));
}

// Device capabilities decide cascade support and the map's colour format.
struct CapsCase {
    ShadowCaps caps;
    bool csmSupported;
    gfx::Format format;
    int32_t formatMacro;
    size_t passes;
};

class ShadowCapsTest : public ShadowFlowTest, public ::testing::WithParamInterface<CapsCase> {
protected:
    ShadowCaps shadowCaps() const override { return GetParam().caps; }
};

TEST_P(ShadowCapsTest, CascadesAndFormatFollowTheDevice) {
    const CapsCase &c = GetParam();
    const auto &macros = pipeline().getMacros();
    EXPECT_EQ(pipeline().getPipelineSceneData()->isCsmSupported(), c.csmSupported);
    EXPECT_EQ(std::get<bool>(macros.at("OX_SUPPORT_CASCADED_SHADOW_MAP")), c.csmSupported);
    EXPECT_EQ(std::get<int32_t>(macros.at("OX_SHADOWMAP_FORMAT")), c.formatMacro);
    const std::vector<Pass> passes = frame();
    EXPECT_EQ(passes.size(), c.passes);
    ASSERT_NE(mapOf(world.mainLight), nullptr);
    EXPECT_EQ(mapOf(world.mainLight)->getColorTextures()[0]->getFormat(), c.format);
    if (c.passes == 1) {
        EXPECT_EQ(passes[0], pass(world.mainLight, 0, 0, 2048, 2048));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ShadowCapsTest,
                         ::testing::Values(CapsCase{{98, true}, false, gfx::Format::R32F, 0, 1},
                                           CapsCase{{99, true}, true, gfx::Format::R32F, 0, 4},
                                           CapsCase{{256, false}, true, gfx::Format::RGBA8, 1, 4}));

} // namespace
} // namespace ox::pipeline::test
