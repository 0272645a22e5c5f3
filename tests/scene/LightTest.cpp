#include <gtest/gtest.h>

#include <limits>

#include "scene/Light.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

using test::SceneFixture;
using LightTest = SceneFixture;

TEST(LightMath, ColorTemperatureIsClampedAndUnnormalised) {
    struct Case {
        float kelvin;
        Vec3 expected;
    };
    const Case cases[] = {
        {6550.0F, {1.040F, 0.984F, 1.044F}},
        {1000.0F, {4.600F, 0.040F, -0.092F}},
        {500.0F, {4.600F, 0.040F, -0.092F}},
        {15000.0F, {0.784F, 0.993F, 1.709F}},
        {40000.0F, {0.784F, 0.993F, 1.709F}},
        {std::numeric_limits<float>::quiet_NaN(), {4.600F, 0.040F, -0.092F}},
    };
    for (const Case &c : cases) {
        const Vec3 rgb = Light::colorTemperatureToRGB(c.kelvin);
        EXPECT_NEAR(rgb.x, c.expected.x, 2e-3) << c.kelvin;
        EXPECT_NEAR(rgb.y, c.expected.y, 2e-3) << c.kelvin;
        EXPECT_NEAR(rgb.z, c.expected.z, 2e-3) << c.kelvin;
    }
    EXPECT_NEAR(Light::nt2lm(1.0F), 39.478F, 1e-3);
}

TEST_F(LightTest, IlluminanceGoesToTheCopyOfTheLightingMode) {
    IntrusivePtr<DirectionalLight> light(new DirectionalLight());
    light->initialize();
    EXPECT_EQ(light->getIlluminance(), 65000.0F); // LDR: the LDR copy takes the value
    EXPECT_EQ(light->illuminanceLDR, 65000.0F);
    data.hdr = true;
    light->setIlluminance(3.0F);
    EXPECT_EQ(light->illuminanceHDR, 3.0F);
    EXPECT_EQ(light->illuminanceLDR, 65000.0F);

    IntrusivePtr<Light> base(new Light());
    base->setColorTemperature(1000.0F);
    EXPECT_NEAR(base->colorTemperatureRGB.x, 4.6F, 2e-3);
}

TEST_F(LightTest, ShadowSettingsChooseTheDirectionalShadowMacros) {
    IntrusivePtr<DirectionalLight> light(new DirectionalLight());
    light->setShadowEnabled(false);
    EXPECT_EQ(macroInt("OX_DIR_LIGHT_SHADOW_TYPE"), 0);

    light->setCSMLevel(1);
    light->setShadowEnabled(true);
    EXPECT_EQ(macroInt("OX_DIR_LIGHT_SHADOW_TYPE"), 1);
    EXPECT_EQ(pipeline->macros.count("OX_CASCADED_LAYERS_TRANSITION"), 0U);

    light->setCSMLayersTransition(true);
    light->setShadowPcf(3);
    light->setCSMLevel(4);
    EXPECT_EQ(macroInt("OX_DIR_LIGHT_SHADOW_TYPE"), 2);
    EXPECT_EQ(std::get<bool>(pipeline->macros.at("OX_CASCADED_LAYERS_TRANSITION")), true);
    EXPECT_EQ(macroInt("OX_DIR_SHADOW_PCF_TYPE"), 3);

    light->setShadowFixedArea(true);
    EXPECT_EQ(macroInt("OX_DIR_LIGHT_SHADOW_TYPE"), 1);
    light->setShadowFixedArea(false);
    data.csm = false;
    light->setCSMLevel(0x80000000U); // negative as a signed level: never cascaded
    EXPECT_EQ(macroInt("OX_DIR_LIGHT_SHADOW_TYPE"), 1);
    EXPECT_FALSE(journal.has("pipeline.onGlobalPipelineStateChanged"));
}

TEST_F(LightTest, DirectionFollowsOnlyANodeChangedThisFrame) {
    IntrusivePtr<DirectionalLight> light(new DirectionalLight());
    IntrusivePtr<Node> node(new Node("sun"));
    light->setNode(node);
    Node::resetChangedFlags();
    node->sharedBlock().transformFlags = 15; // dirty only
    light->update();
    EXPECT_EQ(light->direction, Vec3(1.0F, -1.0F, -1.0F));

    node->setRotation(Quaternion(0.0F, 0.70710678F, 0.0F, 0.70710678F)); // a quarter turn about y
    light->update();
    EXPECT_NEAR(light->direction.x, -1.0F, 1e-6);
    EXPECT_NEAR(light->direction.z, 0.0F, 1e-6);
}

} // namespace
} // namespace ox::scene
