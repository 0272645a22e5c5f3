#include "ClassicFixture.h"
#include "core/scene-graph/SceneGlobals.h"
#include "gi/light-probe/LightProbe.h"
#include "gfx/base/GFXFramebuffer.h"
#include "scene/Ambient.h"
#include "scene/Fog.h"
#include "scene/Material.h"
#include "scene/Octree.h"
#include "scene/PostSettings.h"
#include "scene/Shadows.h"
#include "scene/Skin.h"
#include "scene/Skybox.h"

namespace ox::pipeline::test {
namespace {

using PipelineSceneDataTest = ClassicFixture;

TEST_F(PipelineSceneDataTest, AFreshObjectHoldsEverySettingsObjectAtItsDefaults) {
    IntrusivePtr<PipelineSceneData> fresh(new PipelineSceneData());
    EXPECT_TRUE(fresh->isHDR());
    EXPECT_TRUE(fresh->isCsmSupported());
    EXPECT_EQ(fresh->getShadingScale(), 1.0F);
    ASSERT_NE(fresh->getFog(), nullptr);
    EXPECT_FALSE(fresh->getFog()->enabled);
    EXPECT_EQ(fresh->getFog()->fogEnd, 300.0F);
    EXPECT_EQ(fresh->getShadows()->type, scene::ShadowType::NONE);
    EXPECT_EQ(fresh->getShadows()->getShadowMapSize(), Vec2(1024.0F, 1024.0F));
    EXPECT_NE(fresh->getAmbient(), nullptr);
    EXPECT_NE(fresh->getOctree(), nullptr);
    EXPECT_NE(fresh->getCSMLayers(), nullptr);
    EXPECT_TRUE(fresh->getSkin()->enabled);
    EXPECT_EQ(fresh->getLightProbes()->giSamples, 1024U);
    EXPECT_EQ(fresh->getPostSettings()->toneMappingType, scene::ToneMappingType::DEFAULT);
    EXPECT_FALSE(fresh->getSkybox()->isEnabled());
    EXPECT_EQ(fresh->getEnabledSkyboxModel(), nullptr);
    EXPECT_FALSE(fresh->hasPlanarShadows());
    EXPECT_EQ(fresh->getOcclusionQueryPass(), nullptr);
    EXPECT_EQ(fresh->getOcclusionQueryInputAssembler(), nullptr);
    EXPECT_TRUE(fresh->getGeometryRendererPasses().empty());
    EXPECT_EQ(fresh->getDebugRendererShader(), nullptr);
    fresh->getShadows()->enabled = true;
    fresh->getShadows()->type = scene::ShadowType::PLANAR;
    EXPECT_TRUE(fresh->hasPlanarShadows());
}

TEST_F(PipelineSceneDataTest, DestroyDropsFramebuffersLightsAndModelsButKeepsRenderObjects) {
    const auto *light = reinterpret_cast<const scene::Light *>(0x40);
    IntrusivePtr<gfx::Framebuffer> first = device->createFramebuffer({});
    IntrusivePtr<gfx::Framebuffer> second = device->createFramebuffer({});
    data->setShadowFramebuffer(light, first);
    data->setShadowFramebuffer(light, second);
    ASSERT_EQ(data->getShadowFramebufferMap().size(), 1U);
    EXPECT_EQ(data->getShadowFramebufferMap().at(light), second.get());
    EXPECT_EQ(first->getRefCount(), 1U);

    IntrusivePtr<scene::Model> skin = boxModel({});
    data->setStandardSkinModel(skin);
    EXPECT_EQ(skin->getRefCount(), 2U);
    data->setStandardSkinModel(nullptr);
    EXPECT_EQ(skin->getRefCount(), 1U);
    data->setSkinMaterialModel(skin);

    for (int i = 0; i < 3; ++i) data->addRenderObject({1.0F, skin});
    data->addValidPunctualLight(light);
    data->destroy();
    EXPECT_TRUE(data->getShadowFramebufferMap().empty());
    EXPECT_EQ(second->getRefCount(), 1U);
    EXPECT_TRUE(data->getValidPunctualLights().empty());
    EXPECT_EQ(data->getSkinMaterialModel(), nullptr);
    EXPECT_EQ(data->getRenderObjects().size(), 3U);
    data->clearRenderObjects();
    EXPECT_TRUE(data->getRenderObjects().empty());
}

// The scene's settings bind to the pipeline's own objects, through the same seam the scene
// tests drive with doubles.
TEST_F(PipelineSceneDataTest, SceneSettingsBindToThePipelinesObjects) {
    IntrusivePtr<SceneGlobals> globals(new SceneGlobals());
    IntrusivePtr<scene::AmbientInfo> ambient(new scene::AmbientInfo());
    IntrusivePtr<scene::FogInfo> fog(new scene::FogInfo());
    ambient->skyIllumHDR = 12.0F;
    fog->fogEnd = 55.0F;
    globals->setAmbientInfo(ambient);
    globals->setFogInfo(fog);
    globals->activate(nullptr);
    EXPECT_EQ(ambient->getResource(), data->getAmbient());
    EXPECT_EQ(data->getAmbient()->skyIllumHDR, 12.0F);
    EXPECT_EQ(fog->getResource(), data->getFog());
    EXPECT_EQ(data->getFog()->fogEnd, 55.0F);
    EXPECT_EQ(renderScene->getOctree(), data->getOctree());
}

} // namespace
} // namespace ox::pipeline::test
