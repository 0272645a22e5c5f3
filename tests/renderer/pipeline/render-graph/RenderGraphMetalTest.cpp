// Frames of the render-graph pipeline on the Metal device over the lit world: a raster pass whose
// queue draws the camera's scene straight into an off-screen render window, and a graph of three
// passes (a clear, the scene into a managed target, a full-screen pass sampling that target into
// the window). The read-backs are held against golden images, the three-pass frame also against
// colours worked out on the CPU. A pass with no set drawing a tinted full-screen quad is read at
// its centre, frame after frame of a graph kept unchanged.

#include "LitSceneReference.h"
#include "RenderGraphMetalFixture.h"

namespace ox::render::test {
namespace {

using RenderGraphMetalTest = RenderGraphMetalFixture;

struct RenderGraphSceneOfCamera : RenderGraphMetalFixture {
    void build() {
        native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "main-depth");
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "default"));
        pass->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, world.camera->clearColor);
        pass->addDepthStencil("main-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
        std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
        queue->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
    }
};

TEST_F(RenderGraphSceneOfCamera, DrawsALitCubeOnACheckeredQuadFromTheCamerasSceneQueue) {
    const Pixels pixels = runFrame([&] { build(); });
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-lit");
}

// The camera and sun values and the culled models are the frame's, not those of the graph's setup:
// a graph kept from the frame before draws what a graph set up afresh draws, the frame that keeps
// its commands and the frames that issue them again alike. (A graph set up again as the last one
// issues the kept commands too: the first round sets up, every other frame, a graph with a pass
// into a target nothing reads, so that its kept frames keep rather than issue.)
TEST_F(RenderGraphSceneOfCamera, AKeptGraphDrawsWhereTheCameraAndTheSunAreNow) {
    NativePipeline::FrameStageTimes times;
    native->stageTimes = &times;
    bool spare = false;
    const auto buildFresh = [&] {
        build();
        if (!spare) return;
        native->addRenderTarget("spare", gfx::Format::RGBA8, 4, 4, ResourceResidency::MANAGED);
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(4, 4, "default"));
        pass->addRenderTarget("spare", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{});
    };
    const Pixels first = runFrame([&] { build(); });
    struct Change {
        const char *what;
        std::function<void(float)> apply; // by a step of 0 or 1
    };
    const Change changes[] = {
        {"the camera moves",
         [&](float step) {
             world.cameraNode->setPosition(Vec3(1.5F - step, 2.5F, 4.0F));
             world.cameraNode->lookAt(Vec3(0, 0.3F, 0));
         }},
        {"the sun turns", [&](float step) { world.mainLightNode->setRotationFromEuler(-25 - 15 * step, -40, 0); }},
        {"the cube is hidden, then shown", [&](float step) { world.cube->enabled = step != 0; }},
    };
    Pixels before = first;
    for (const bool issuedAgain : {false, true}) {
        for (const Change &change : changes) {
            SCOPED_TRACE(change.what);
            // Kept frames until one issues the commands of the frame before it.
            if (issuedAgain) {
                for (int i = 0; i < 4 && times.reissuedFrames == 0; ++i) EXPECT_TRUE(runKeptFrame() == before);
                ASSERT_EQ(times.reissuedFrames, 1U);
                times.reissuedFrames = 0;
            }
            change.apply(issuedAgain ? 1.F : 0.F);
            const Pixels kept = runKeptFrame();
            EXPECT_EQ(times.reissuedFrames, issuedAgain ? 1U : 0U);
            times.reissuedFrames = 0;
            if (!issuedAgain) spare = !spare;
            const Pixels fresh = runFrame(buildFresh);
            EXPECT_TRUE(kept != before); // (whole images: printing them says nothing)
            EXPECT_TRUE(kept == fresh);
            before = fresh;
        }
    }
    native->stageTimes = nullptr;
}

// A graph set up again every frame draws each frame's values: the main light's colour script sets
// on the scene changes the picture in the frame it changes, and the picture returns with it.
TEST_F(RenderGraphSceneOfCamera, AGraphSetUpAgainDrawsAValueChangedBetweenItsFrames) {
    const auto frameLitBy = [&](const Vec4 &light) {
        return runFrame([&] {
            native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "main-depth");
            std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "default"));
            pass->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, world.camera->clearColor);
            pass->addDepthStencil("main-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
            std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
            std::unique_ptr<SceneBuilder> scene(queue->addScene(world.camera, SceneFlags::OPAQUE));
            scene->setVec4("ox_mainLitColor", light);
        });
    };
    const Vec4 white(1, 1, 1, 1);
    const Vec4 red(1, 0, 0, 1);
    const Pixels whiteLit = frameLitBy(white);
    EXPECT_TRUE(frameLitBy(white) == whiteLit); // (whole images: printing them says nothing)
    const Pixels redLit = frameLitBy(red);
    EXPECT_TRUE(redLit != whiteLit);
    EXPECT_TRUE(frameLitBy(red) == redLit);
    EXPECT_TRUE(frameLitBy(white) == whiteLit);
}

// A pass with no set of its own whose full-screen quad has a material still works out the
// material's uniforms each frame while its commands are issued again: the tint drawn is the one
// set since the frame before.
TEST_F(RenderGraphMetalTest, AKeptQuadOfAPassWithoutSetsDrawsTheTintOfEachFrame) {
    IntrusivePtr<Material> overlay = materials.emplace_back(materialOf(OVERLAY_EFFECT));
    const auto centre = [](const Pixels &pixels) {
        const size_t at = (static_cast<size_t>(SIZE / 2) * SIZE + SIZE / 2) * 4;
        return std::vector<uint8_t>(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                    pixels.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    NativePipeline::FrameStageTimes times;
    native->stageTimes = &times;
    overlay->setPropertyVec4("mainColor", Vec4(1, 0, 0, 1));
    const Pixels first = runFrame([&] {
        native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "");
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "overlay"));
        pass->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{0, 0, 0, 1});
        std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
        queue->addFullscreenQuad(overlay, 0);
    });
    EXPECT_EQ(centre(first), (std::vector<uint8_t>{255, 0, 0, 255}));
    for (int i = 0; i < 4 && times.reissuedFrames == 0; ++i) runKeptFrame();
    ASSERT_EQ(times.reissuedFrames, 1U);
    const struct {
        Vec4 tint;
        std::vector<uint8_t> drawn;
    } tints[] = {{Vec4(0, 1, 0, 1), {0, 255, 0, 255}}, {Vec4(0, 0, 1, 1), {0, 0, 255, 255}}};
    for (const auto &[tint, drawn] : tints) {
        overlay->setPropertyVec4("mainColor", tint);
        const uint32_t before = times.reissuedFrames;
        EXPECT_EQ(centre(runKeptFrame()), drawn);
        EXPECT_EQ(times.reissuedFrames, before + 1);
    }
    native->stageTimes = nullptr;
}

// A pass that only clears a managed colour and depth target, a pass that loads both and draws the
// camera's opaque scene into them, and a full-screen pass that samples the colour into the window
// through the tint. The main light is turned -60 degrees about x: it shines along
// (0, -sin 60, -cos 60).
TEST_F(RenderGraphMetalTest, ClearsDrawsIntoATargetAndSamplesItFullScreenIntoTheWindow) {
    const gfx::Color clearColor{0.25F, 0.5F, 0.75F, 1.0F};
    const Vec4 tint{1.0F, 0.75F, 0.5F, 1.0F};
    world.mainLightNode->setRotation(Quaternion(-0.5F, 0.0F, 0.0F, 0.8660254F));
    IntrusivePtr<Material> post = materials.emplace_back(materialOf(POST_EFFECT));
    post->setPropertyVec4("mainColor", tint);

    const Pixels pixels = runFrame([&] {
        native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "");
        native->addRenderTarget("scene-color", gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
        native->addDepthStencil("scene-depth", gfx::Format::DEPTH_STENCIL, SIZE, SIZE, ResourceResidency::MANAGED);
        {
            std::unique_ptr<BasicRenderPassBuilder> clear(native->addRenderPass(SIZE, SIZE, "default"));
            clear->addRenderTarget("scene-color", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, clearColor);
            clear->addDepthStencil("scene-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
        }
        {
            std::unique_ptr<BasicRenderPassBuilder> forward(native->addRenderPass(SIZE, SIZE, "default"));
            forward->addRenderTarget("scene-color", gfx::LoadOp::LOAD, gfx::StoreOp::STORE);
            forward->addDepthStencil("scene-depth", gfx::LoadOp::LOAD, gfx::StoreOp::STORE);
            std::unique_ptr<RenderQueueBuilder> queue(forward->addQueue(QueueHint::NONE, "default"));
            queue->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
        }
        std::unique_ptr<BasicRenderPassBuilder> full(native->addRenderPass(SIZE, SIZE, "post"));
        full->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 1, 1});
        full->addTexture("scene-color", "inputTexture", pointSampler());
        std::unique_ptr<RenderQueueBuilder> queue(full->addQueue(QueueHint::NONE, "default"));
        queue->addFullscreenQuad(post, 0);
    });
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-three-pass");

    LitScene scene{{0.0, 0.8660254037844386, 0.5}, 0.8, 0.2, {clearColor.x, clearColor.y, clearColor.z}};
    scene.tint = {tint.x, tint.y, tint.z};
    expectSceneColors(pixels, SIZE, scene, {BACKGROUND, CUBE_TOP, CUBE_FRONT, QUAD_LIGHT, QUAD_DARK});
}

} // namespace
} // namespace ox::render::test
