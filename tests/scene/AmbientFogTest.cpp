#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/Ambient.h"
#include "core/scene-graph/SceneGlobals.h"
#include "scene/Fog.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

// The root's active pipeline is a recording classic pipeline over the fixture's scene data.
class RenderSettingsTest : public test::PipelineFixture {
protected:
    int notifications() const {
        int n = 0;
        for (const auto &c : journal.calls) n += c == "pipeline.onGlobalPipelineStateChanged";
        return n;
    }
    int32_t macro(const char *name) const { return macroInt(name); }
};

TEST_F(RenderSettingsTest, AmbientSettersWriteTheCopyOfTheLightingMode) {
    IntrusivePtr<AmbientInfo> info(new AmbientInfo());
    info->setSkyIllum(100.0F); // before activation only the info changes
    EXPECT_EQ(info->skyIllumLDR, 100.0F);
    EXPECT_EQ(data.ambient.skyIllumLDR, 0.0F);

    info->activate(data, nullptr);
    EXPECT_EQ(data.ambient.skyIllumLDR, 100.0F);
    EXPECT_EQ(data.ambient.skyIllumHDR, 20000.0F);
    info->setSkyIllum(5000.0F);
    EXPECT_EQ(info->skyIllumLDR, 5000.0F);
    EXPECT_EQ(data.ambient.skyIllumLDR, 5000.0F);
    EXPECT_EQ(info->skyIllumHDR, 20000.0F);
    EXPECT_EQ(data.ambient.skyIllumHDR, 20000.0F);

    data.hdr = true; // the flag is read anew on every call
    EXPECT_EQ(data.ambient.getSkyIllum(), 20000.0F);
    info->setSkyColor({1, 2, 3, 4});
    EXPECT_EQ(data.ambient.skyColorHDR, Vec4(1, 2, 3, 4));
    EXPECT_EQ(data.ambient.skyColorLDR, Vec4(0.2F, 0.5F, 0.8F, 1.0F));
    info->setGroundLightingColor({255, 0, 0, 128});
    EXPECT_EQ(data.ambient.getGroundAlbedo(), Vec4(1.0F, 0, 0, 128.0F / 255.0F));
    EXPECT_EQ(info->groundAlbedoLDR, Vec4(0.2F, 0.2F, 0.2F, 1.0F));
}

TEST_F(RenderSettingsTest, LightingColorsScaleTheLargestChannelToOne) {
    struct Case {
        Vec4 stored;
        Color expected;
    };
    const Case cases[] = {
        {{2.0F, 1.0F, 0.5F, 0.3F}, {255, 127, 63, 255}},
        {{0.5F, 0.25F, 0.0F, 1.0F}, {127, 63, 0, 255}},
        {{0, 0, 0, 0}, {0, 0, 0, 255}},
        {{-1.0F, 0.5F, 0.0F, 1.0F}, {0, 127, 0, 255}},
    };
    IntrusivePtr<AmbientInfo> info(new AmbientInfo());
    for (const Case &c : cases) {
        info->setSkyColor(c.stored);
        info->setGroundAlbedo(c.stored);
        for (const Color &got : {info->getSkyLightingColor(), info->getGroundLightingColor()}) {
            EXPECT_EQ(got.r, c.expected.r);
            EXPECT_EQ(got.g, c.expected.g);
            EXPECT_EQ(got.b, c.expected.b);
            EXPECT_EQ(got.a, c.expected.a);
        }
    }
}

TEST_F(RenderSettingsTest, FogActivationSetsTheMacrosAndAnnouncesOnlyChanges) {
    IntrusivePtr<FogInfo> info(new FogInfo());
    info->type = 2; // disabled: the shaders see no fog whatever the type
    info->activate(data, nullptr);
    EXPECT_EQ(data.fog.type, FOG_TYPE_NONE);
    EXPECT_TRUE(data.fog.activated);
    EXPECT_EQ(macro("OX_USE_FOG"), 4);
    EXPECT_EQ(macro("OX_USE_ACCURATE_FOG"), 0);
    EXPECT_EQ(notifications(), 0); // not yet activated while the macros were set

    data.fog.updatePipeline(); // nothing changed: no write, no announcement
    EXPECT_EQ(notifications(), 0);

    info->setEnabled(true);
    EXPECT_EQ(macro("OX_USE_FOG"), 2);
    EXPECT_EQ(notifications(), 1);
    info->setAccurate(true);
    EXPECT_EQ(macro("OX_USE_ACCURATE_FOG"), 1);
    EXPECT_EQ(notifications(), 2);

    for (auto setter : {&FogInfo::setFogDensity, &FogInfo::setFogStart, &FogInfo::setFogEnd, &FogInfo::setFogAtten,
                        &FogInfo::setFogTop, &FogInfo::setFogRange}) {
        (info.get()->*setter)(9.0F);
    }
    EXPECT_EQ(data.fog.fogDensity, 9.0F);
    EXPECT_EQ(data.fog.fogRange, 9.0F);
    EXPECT_EQ(notifications(), 2);

    info->setFogColor({255, 0, 51, 7});
    EXPECT_FLOAT_EQ(data.fog.colorArray.x, 1.0F);
    EXPECT_FLOAT_EQ(data.fog.colorArray.z, 0.04F);
    EXPECT_EQ(data.fog.colorArray.w, 1.0F);
}

TEST_F(RenderSettingsTest, FogSettingsTurnTheFogOffAgain) {
    IntrusivePtr<FogInfo> info(new FogInfo());
    info->type = 1;
    info->activate(data, nullptr);
    info->setEnabled(true);
    EXPECT_EQ(macro("OX_USE_FOG"), 1);
    info->setEnabled(false); // the stored setting lets this through
    EXPECT_EQ(macro("OX_USE_FOG"), 4);
    EXPECT_FALSE(data.fog.enabled);
    info->setEnabled(false);
    info->setEnabled(true);
    EXPECT_EQ(macro("OX_USE_FOG"), 1);

    // Equal setting: nothing, even though the runtime fog is off.
    data.fog.setEnabled(false);
    info->setEnabled(true);
    EXPECT_EQ(macro("OX_USE_FOG"), 4);
}

TEST_F(RenderSettingsTest, RuntimeFogStaysOffUntilItsTypeIsSet) {
    IntrusivePtr<FogInfo> info(new FogInfo());
    info->type = 3;
    info->enabled = true;
    info->activate(data, nullptr);
    EXPECT_EQ(macro("OX_USE_FOG"), 3);
    data.fog.setEnabled(false);
    data.fog.setEnabled(true);
    EXPECT_EQ(data.fog.type, FOG_TYPE_NONE);
    EXPECT_EQ(macro("OX_USE_FOG"), 4);
    data.fog.setType(3);
    EXPECT_EQ(macro("OX_USE_FOG"), 3);
}

TEST_F(RenderSettingsTest, FogRewritesMacrosOfAnotherKind) {
    IntrusivePtr<FogInfo> info(new FogInfo());
    info->activate(data, nullptr);
    journal.calls.clear();
    pipeline->macros["OX_USE_FOG"] = true;
    data.fog.updatePipeline();
    EXPECT_EQ(macro("OX_USE_FOG"), 4);
    EXPECT_EQ(notifications(), 1);
    pipeline->macros["OX_USE_ACCURATE_FOG"] = std::string("0");
    data.fog.updatePipeline();
    EXPECT_EQ(macro("OX_USE_ACCURATE_FOG"), 0);
    EXPECT_EQ(notifications(), 2);
}

TEST_F(RenderSettingsTest, SceneGlobalsBindTheInfosToThePipelineSceneData) {
    IntrusivePtr<SceneGlobals> globals(new SceneGlobals());
    IntrusivePtr<AmbientInfo> ambient(new AmbientInfo());
    IntrusivePtr<FogInfo> fog(new FogInfo());
    ambient->skyIllumLDR = 42.0F;
    fog->enabled = true;
    fog->type = 1;
    globals->setAmbientInfo(ambient);
    globals->setFogInfo(fog);
    globals->activate(nullptr);
    EXPECT_EQ(ambient->getResource(), &data.ambient);
    EXPECT_EQ(data.ambient.skyIllumLDR, 42.0F);
    EXPECT_EQ(fog->getResource(), &data.fog);
    EXPECT_EQ(macro("OX_USE_FOG"), 1);
    EXPECT_TRUE(journal.has("pipeline.onGlobalPipelineStateChanged"));
}

TEST(FogWithoutPipeline, SetsNoMacroAndDoesNotCrash) {
    Fog fog;
    fog.enabled = true;
    fog.activate();
    fog.setType(2);
    EXPECT_EQ(fog.type, 2U);
    EXPECT_TRUE(fog.activated);
}

} // namespace
} // namespace ox::scene
