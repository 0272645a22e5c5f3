// The cascaded-shadow cache: one entry per camera and main light per setup, none when shadows
// cannot use it.

#include <gtest/gtest.h>

#include "PipelineFixture.h"
#include "core/scene-graph/Node.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Shadows.h"

namespace ox::render {
namespace {

struct ShadowMapTest : test::PipelineFixture {
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};
    IntrusivePtr<scene::DirectionalLight> sun{new scene::DirectionalLight()};
    IntrusivePtr<Node> node{new Node("sun")};
    scene::Shadows *shadows{nullptr};

    ShadowMapTest() {
        start();
        sun->node = node;
        shadows = pipeline->pipelineSceneData->getShadows();
        shadows->enabled = true;
        shadows->type = scene::ShadowType::SHADOW_MAP;
    }
};

TEST_F(ShadowMapTest, AnEntryIsComputedOncePerSetup) {
    sun->shadowDistance = 40;
    const BuiltinCascadedShadowMap *first = getBuiltinShadowCSM(*pipeline, *camera, sun.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->shadowDistance, 40.F);
    sun->shadowDistance = 80;
    EXPECT_EQ(getBuiltinShadowCSM(*pipeline, *camera, sun.get()), first);
    EXPECT_EQ(first->shadowDistance, 40.F); // not computed again

    // A new setup keeps the entry's storage but not its values: culling finds no frustum until the
    // setup asks for the cascades again.
    pipeline->beginSetup();
    EXPECT_EQ(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 0), nullptr);
    EXPECT_EQ(getBuiltinShadowCSM(*pipeline, *camera, sun.get())->shadowDistance, 80.F);
    EXPECT_NE(getBuiltinShadowFrustum(*pipeline, *camera, sun.get(), 0), nullptr);
}

TEST_F(ShadowMapTest, NoEntryWithoutALitShadowMap) {
    EXPECT_EQ(getBuiltinShadowCSM(*pipeline, *camera, nullptr), nullptr);
    IntrusivePtr<scene::DirectionalLight> unplaced{new scene::DirectionalLight()};
    EXPECT_EQ(getBuiltinShadowCSM(*pipeline, *camera, unplaced.get()), nullptr);
    shadows->type = scene::ShadowType::PLANAR;
    EXPECT_EQ(getBuiltinShadowCSM(*pipeline, *camera, sun.get()), nullptr);
    shadows->type = scene::ShadowType::SHADOW_MAP;
    shadows->enabled = false;
    EXPECT_EQ(getBuiltinShadowCSM(*pipeline, *camera, sun.get()), nullptr);
    EXPECT_TRUE(pipeline->builtinCSMs.empty());
}

} // namespace
} // namespace ox::render
