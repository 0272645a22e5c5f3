#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Object.h"
#include "core/scene-graph/Node.h"
#include "scene/Material.h"
#include "scene/SceneTestSupport.h"
#include "scene/Shadows.h"

namespace ox::scene {
namespace {

constexpr const char *NOTIFIED = "pipeline.onGlobalPipelineStateChanged";

// Destroyed materials wait for the next frame's sweep; the tests run it themselves.
struct SweepAfterTest {
    ~SweepAfterTest() { OXObject::deferredDestroy(); }
};

class ShadowsTest : public test::PipelineFixture {
protected:
    SweepAfterTest sweep; // declared first: runs after the shadows are destroyed
    size_t notifications() const {
        size_t n = 0;
        for (const auto &call : journal.calls) n += call == NOTIFIED ? 1 : 0;
        return n;
    }
    Shadows shadows;
    IntrusivePtr<ShadowsInfo> info{new ShadowsInfo()};
};

TEST_F(ShadowsTest, ActivationPublishesTheShadowKindAndNotifiesOnChange) {
    struct Case {
        bool enabled;
        ShadowType type;
        int32_t macro;
        bool notified;
    };
    const Case cases[] = {
        {false, ShadowType::SHADOW_MAP, 0, true}, {true, ShadowType::PLANAR, 1, true},
        {true, ShadowType::PLANAR, 1, false},     {true, ShadowType::SHADOW_MAP, 2, true},
        {true, ShadowType::NONE, 2, false},       {false, ShadowType::PLANAR, 0, true},
    };
    Material *planar = nullptr;
    for (const Case &c : cases) {
        journal.calls.clear();
        shadows.enabled = c.enabled;
        shadows.type = c.type;
        shadows.activate();
        EXPECT_EQ(macroInt("OX_SHADOW_TYPE"), c.macro) << c.enabled << " " << static_cast<int>(c.type);
        EXPECT_EQ(notifications(), c.notified ? 1U : 0U) << c.enabled << " " << static_cast<int>(c.type);
        if (c.enabled && c.type == ShadowType::PLANAR) {
            ASSERT_TRUE(shadows.material && shadows.instancingMaterial);
            if (!planar) planar = shadows.material.get();
            EXPECT_EQ(shadows.material.get(), planar); // made once
        }
    }
    shadows.destroy();
    EXPECT_FALSE(shadows.material || shadows.instancingMaterial);
}

TEST_F(ShadowsTest, SettingsReachTheRuntimeObjectByTheirRules) {
    info->setType(ShadowType::SHADOW_MAP);
    info->activate(&shadows); // disabled: the runtime object has no kind
    EXPECT_EQ(shadows.type, ShadowType::NONE);
    EXPECT_EQ(macroInt("OX_SHADOW_TYPE"), 0);
    info->setType(ShadowType::PLANAR);
    EXPECT_EQ(shadows.type, ShadowType::NONE);

    // Enabling first activates with the runtime object's old kind, then with the asked one.
    shadows.type = ShadowType::PLANAR;
    info->setType(ShadowType::SHADOW_MAP);
    shadows.type = ShadowType::PLANAR;
    info->setEnabled(true);
    EXPECT_TRUE(shadows.material);
    EXPECT_EQ(shadows.type, ShadowType::SHADOW_MAP);
    EXPECT_EQ(macroInt("OX_SHADOW_TYPE"), 2);

    info->setShadowColor(Color(255, 0, 51, 255));
    EXPECT_FLOAT_EQ(shadows.getShadowColor4f().z, 0.2F);
    info->setPlaneHeight(3.0F);
    info->setMaxReceived(9);
    EXPECT_EQ(shadows.distance, 3.0F);
    EXPECT_EQ(shadows.maxReceived, 9U);
    info->setShadowMapSize(1024.01F); // no threshold here
    EXPECT_TRUE(shadows.shadowMapDirty);
    EXPECT_EQ(shadows.getShadowMapSize().y, 1024.01F);
}

TEST_F(ShadowsTest, InitialiseRenewsTheMapOnlyForARealSizeChange) {
    struct Case {
        float size;
        float kept;
        bool dirty;
    };
    for (const Case &c : {Case{1024.05F, 1024.0F, false}, Case{1025.0F, 1025.0F, true}}) {
        Shadows fresh;
        info->_size.set(c.size, 7.0F); // only x is read
        fresh.initialize(*info);
        EXPECT_EQ(fresh.size.x, c.kept);
        EXPECT_EQ(fresh.size.y, c.kept);
        EXPECT_EQ(fresh.shadowMapDirty, c.dirty);
    }
}

TEST_F(ShadowsTest, PlaneFromANodeStaysOnTheSettings) {
    info->activate(&shadows);
    IntrusivePtr<Node> node(new Node("ground"));
    node->setPosition(Vec3(0.0F, 5.0F, 0.0F));
    info->setPlaneFromNode(node);
    EXPECT_EQ(info->_normal, Vec3(0.0F, 1.0F, 0.0F));
    EXPECT_EQ(info->_distance, 5.0F);
    EXPECT_EQ(shadows.distance, 0.0F);

    node->setPosition(Vec3(2.0F, 5.0F, 0.0F));
    node->setRotation(Quaternion(0.0F, 0.0F, 0.70710678F, 0.70710678F)); // up turns to -x
    info->setPlaneFromNode(node);
    EXPECT_NEAR(info->_normal.x, -1.0F, 1e-6);
    EXPECT_NEAR(info->_distance, -2.0F, 1e-5);

    info->setPlaneFromNode(nullptr);
    EXPECT_NEAR(info->_distance, -2.0F, 1e-5);
}

TEST_F(ShadowsTest, HostileMapSizesAreRefused) {
    info->activate(&shadows);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 0.0F, -5.0F, 1e9F}) {
        info->setShadowMapSize(bad);
        EXPECT_EQ(info->_size.x, 1024.0F) << bad;
        EXPECT_EQ(shadows.size.x, 1024.0F) << bad;
        EXPECT_FALSE(shadows.shadowMapDirty) << bad;
    }
}

TEST_F(ShadowsTest, ShaderRequestsMakeTheMaterialFirst) {
    EXPECT_EQ(shadows.getPlanarShader({}), nullptr); // no planar-shadow effect loaded
    EXPECT_TRUE(shadows.material);
    EXPECT_EQ(shadows.getPlanarInstanceShader({}), nullptr);
    EXPECT_TRUE(shadows.instancingMaterial);
}

TEST(ShadowsWithoutPipeline, WriteNoMacro) {
    SweepAfterTest sweep;
    Shadows shadows;
    shadows.enabled = true;
    shadows.type = ShadowType::PLANAR;
    shadows.activate(); // no root: the materials are still made, nothing else happens
    EXPECT_TRUE(shadows.material);
}

} // namespace
} // namespace ox::scene
