// Render-graph frames with lights beyond the main one's Lambert term on the Metal device, each
// held against a golden image and against colours worked out on the CPU: a shadow pass (the main
// light's single map over a fixed area, drawn by a shadow-caster queue culled by the light, then
// sampled by the camera's scene; the quad is in shadow where a ray towards the light meets the
// cube), and a point light's share added by a second queue of the forward pass, which draws the
// models the light reaches with its record of the frame's light buffer.

#include "LitSceneReference.h"
#include "RenderGraphMetalFixture.h"
#include "scene/Shadows.h"

namespace ox::render::test {
namespace {

constexpr uint32_t MAP = 512;

using RenderGraphLightsMetalTest = RenderGraphMetalFixture;

TEST_F(RenderGraphLightsMetalTest, TheCubeCastsIntoTheMainLightsMapAndTheQuadReceivesIt) {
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
    useEffect(SHADOWED_EFFECT);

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
                      {BACKGROUND, CUBE_TOP, CUBE_FRONT, QUAD_LIGHT, QUAD_DARK, QUAD_LIGHT_SHADOWED,
                       QUAD_DARK_SHADOWED});
}

// The world's point light: at (1.2, 0.8, 1.2), range 3, colour (0.2, 0.6, 1) at luminance 1. The
// main light is turned -60 degrees about x as in the three-pass frame. The added queue's scene is
// culled by the camera's frustum and then by the light's bounds, and its blended passes draw with
// the light as their shading light.
TEST_F(RenderGraphLightsMetalTest, APointLightsShareIsAddedByASecondQueueOfTheForwardPass) {
    world.mainLightNode->setRotation(Quaternion(-0.5F, 0.0F, 0.0F, 0.8660254F));
    useEffect(LIT_ADD_EFFECT);

    const Pixels pixels = runFrame([&] {
        native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "main-depth");
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "default"));
        pass->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, world.camera->clearColor);
        pass->addDepthStencil("main-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
        std::unique_ptr<RenderQueueBuilder> lit(pass->addQueue(QueueHint::NONE, "default"));
        lit->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
        std::unique_ptr<RenderQueueBuilder> added(pass->addQueue(QueueHint::NONE, "forward-add"));
        std::unique_ptr<SceneBuilder> scene(added->addScene(world.camera, SceneFlags::BLEND, world.pointLight));
    });
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-point-light");

    const gfx::Color &clear = world.camera->clearColor;
    LitScene scene{{0.0, 0.8660254037844386, 0.5}, 0.8, 0.2, {clear.x, clear.y, clear.z}};
    scene.added = PunctualLight{{1.2, 0.8, 1.2}, {0.2, 0.6, 1.0}, 3.0};
    expectSceneColors(pixels, SIZE, scene, {BACKGROUND, CUBE_TOP, CUBE_FRONT, QUAD_LIGHT, QUAD_DARK});
}

} // namespace
} // namespace ox::render::test
