// A render-graph frame with a shadow pass on the Metal device: the main light's single shadow map
// (a fixed area) drawn by a queue of the shadow-caster phase culled by the light, then the
// camera's scene lit by that light and sampling the map. Held against a golden image and against
// colours worked out on the CPU, where the quad is in shadow when a ray towards the light meets
// the cube.

#include "LitSceneReference.h"
#include "RenderGraphMetalFixture.h"
#include "scene/Shadows.h"

namespace ox::render::test {
namespace {

constexpr uint32_t MAP = 512;

using RenderGraphShadowMetalTest = RenderGraphMetalFixture;

TEST_F(RenderGraphShadowMetalTest, TheCubeCastsIntoTheMainLightsMapAndTheQuadReceivesIt) {
    // -60 degrees about x, then 60 about y: the light shines along (-sin 60 cos 30, -sin 60,
    // -cos 60 cos 60) = (-0.433, -0.866, -0.25), so the shadow falls to the left and back.
    const Vec3d towardsLight{0.4330127018922193, 0.8660254037844386, 0.25};
    world.mainLightNode->setRotation(Quaternion(-0.4330127F, 0.4330127F, 0.25F, 0.75F));
    // The fixed area's light camera sits on the light's node, 10 units up the light.
    world.mainLightNode->setPosition(Vec3(4.330127F, 8.660254F, 2.5F));
    world.mainLight->shadowEnabled = true;
    world.mainLight->shadowFixedArea = true;
    world.mainLight->shadowNear = 0.1F;
    world.mainLight->shadowFar = 20.0F;
    world.mainLight->shadowOrthoSize = 6.0F;
    scene::Shadows &shadows = *native->pipelineSceneData->getShadows();
    shadows.setEnabled(true);
    shadows.setType(scene::ShadowType::SHADOW_MAP);
    shadows.size.set(MAP, MAP);
    for (auto *model : {world.cube.get(), world.quad.get()}) {
        IntrusivePtr<Material> material = materials.emplace_back(materialOf(SHADOWED_EFFECT));
        const bool cube = model == world.cube.get();
        material->setPropertyVec4("mainColor", cube ? pipeline::test::CUBE_COLOR : Vec4(1, 1, 1, 1));
        material->setPropertyTextureBase("mainTexture", cube ? world.white.get() : world.checkerTexture.get());
        model->setSubModelMaterial(0, material);
    }

    const Pixels pixels = runFrame([&] {
        native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "main-depth");
        native->addRenderTarget("shadow-map", gfx::Format::R32F, MAP, MAP, ResourceResidency::MANAGED);
        native->addDepthStencil("shadow-depth", gfx::Format::DEPTH_STENCIL, MAP, MAP, ResourceResidency::MANAGED);
        {
            std::unique_ptr<BasicRenderPassBuilder> caster(native->addRenderPass(MAP, MAP, "default"));
            caster->addRenderTarget("shadow-map", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 1, 1, 1});
            caster->addDepthStencil("shadow-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::DISCARD, 1.F, 0);
            std::unique_ptr<RenderQueueBuilder> queue(caster->addQueue(QueueHint::NONE, "shadow-caster"));
            queue->addSceneOfCamera(world.camera, LightInfo(world.mainLight, 0, true),
                                    SceneFlags::OPAQUE | SceneFlags::SHADOW_CASTER);
        }
        std::unique_ptr<BasicRenderPassBuilder> forward(native->addRenderPass(SIZE, SIZE, "default"));
        forward->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, world.camera->clearColor);
        forward->addDepthStencil("main-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
        forward->addTexture("shadow-map", "ox_shadowMap", pointSampler());
        std::unique_ptr<RenderQueueBuilder> queue(forward->addQueue(QueueHint::NONE, "default"));
        queue->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
    });
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-shadow");

    const gfx::Color &clear = world.camera->clearColor;
    LitScene scene{towardsLight, 0.8, 0.2, {clear.x, clear.y, clear.z}};
    scene.shadows = true;
    expectSceneColors(pixels, SIZE, scene,
                      {BACKGROUND, CUBE_TOP, CUBE_FRONT, QUAD_LIGHT, QUAD_DARK, QUAD_LIGHT_SHADOWED, QUAD_DARK_SHADOWED});
}

} // namespace
} // namespace ox::render::test
