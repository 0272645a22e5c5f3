// A skeleton drawn end to end on the Metal device (over Vulkan, lavapipe in CI) with validation
// on: the skeleton renderer writes into the middleware mesh buffers in the middleware frame, the
// root's 2D batcher walks its render entity and the forward pipeline's UI phase draws it into an
// off-screen window that is read back pixel by pixel.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../../renderer/pipeline/forward/ForwardWorld.h"
#include "../../scene/SceneFixture.h"
#include "2d/Batcher2d.h"
#include "2d/RenderEntity.h"
#include "2d/Services2d.h"
#include "SpineFixtures.h"
#include "base/DeferredReleasePool.h"
#include "core/scene-graph/Scene.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "editor-support/spine/SkeletonRenderer.h"
#include "renderer/gfx-metal/MTLDrawFixture.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/SceneServices.h"

namespace ox {
namespace {

constexpr uint32_t SIZE = 256;  // window side in pixels, one world unit a pixel
constexpr uint32_t UI_LAYER = 1U << 25U;
constexpr float SCALE = 4.0F;   // node scale: the 16-unit quad covers 64 pixels
constexpr float CENTRE_X = 100.0F;
constexpr float CENTRE_Y = 150.0F;

// One slot tinted ff8040 showing the 16×16 region, offset 2 units right of the bone.
constexpr const char *kSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"}],
"slots": [{"name": "body", "bone": "root", "attachment": "quad", "color": "ff8040ff"}],
"skins": [{"name": "default", "attachments": {"body": {"quad": {"x": 2, "width": 16, "height": 16}}}}]})";

constexpr const char *SKELETON_VERT = R"(
layout(set = 0, binding = 1) uniform OXCamera {
  mat4 ox_matView; mat4 ox_matViewInv; mat4 ox_matProj; mat4 ox_matProjInv; mat4 ox_matViewProj;
  mat4 ox_matViewProjInv; vec4 ox_cameraPos; vec4 ox_surfaceTransform; vec4 ox_screenScale; vec4 ox_exposure;
  vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_ambientSky; vec4 ox_ambientGround; vec4 ox_fogColor;
  vec4 ox_fogBase; vec4 ox_fogAdd; vec4 ox_nearFar; vec4 ox_viewPort;
};
#if USE_LOCAL
layout(set = 2, binding = 0) uniform OXLocal {
  mat4 ox_matWorld; mat4 ox_matWorldIT; vec4 ox_lightingMapUVParam; vec4 ox_localShadowBias;
  vec4 ox_reflectionProbeData1; vec4 ox_reflectionProbeData2; vec4 ox_reflectionProbeBlendData1;
  vec4 ox_reflectionProbeBlendData2;
};
#endif
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_texCoord;
layout(location = 2) in vec4 a_color;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
void main() {
  v_uv = a_texCoord;
  v_color = a_color;
#if USE_LOCAL
  gl_Position = ox_matViewProj * ox_matWorld * vec4(a_position, 1.0);
#else
  gl_Position = ox_matViewProj * vec4(a_position, 1.0);
#endif
}
)";
constexpr const char *SKELETON_FRAG = R"(
layout(set = 2, binding = 12) uniform sampler2D ox_spriteTexture;
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = v_color * texture(ox_spriteTexture, v_uv); }
)";
constexpr const char *SKELETON_PROGRAM = "test-skeleton|skeleton-vs:vert|skeleton-fs:frag";

IShaderInfo skeletonShader() {
    IShaderInfo s;
    s.name = SKELETON_PROGRAM;
    s.hash = 7311;
    s.glsl4 = {SKELETON_VERT, SKELETON_FRAG, std::nullopt};
    s.builtins.globals.blocks = {{"OXCamera", {}}};
    s.builtins.locals.blocks = {{"OXLocal", {}}};
    s.builtins.locals.samplerTextures = {{"ox_spriteTexture", {}}};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}},
                    {"a_color", gfx::Format::RGBA8, true, 0, false, 2, {}}};
    for (const char *name : {"USE_LOCAL", "TWO_COLORED"}) {
        IDefineInfo define;
        define.name = name;
        define.type = "boolean";
        s.defines.push_back(define);
    }
    return s;
}

IntrusivePtr<EffectAsset> skeletonEffect() {
    IntrusivePtr<EffectAsset> e(new EffectAsset());
    e->setName("test/skeleton");
    e->shaders = {skeletonShader()};
    IPassInfoFull pass;
    pass.program = SKELETON_PROGRAM;
    pass.phase = "default";
    auto &ds = pass.depthStencilState.emplace();
    ds.depthTest = false;
    ds.depthWrite = false;
    pass.rasterizerState.emplace().cullMode = gfx::CullMode::NONE;
    ITechniqueInfo technique;
    technique.passes = {pass};
    e->techniques = {technique};
    return e;
}

using Rgba = std::array<uint8_t, 4>;
constexpr gfx::Color CLEAR_COLOUR{0.0F, 0.0F, 0.0F, 1.0F};

class SkeletonMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        gfx::DeviceInfo info;
        info.bindingMappingInfo = pipeline::bindingMappingInfo;
        ASSERT_TRUE(device->initialize(info));
        startRoot();
        if (HasFatalFailure()) return;
        buildScene();
    }
    void TearDown() override {
        if (renderer) renderer->stopSchedule();
        renderer = nullptr;
        if (entity) entity->setNode(nullptr);
        entity = nullptr;
        skeletonNode = nullptr;
        top = nullptr;
        material = nullptr;
        pageTexture = nullptr;
        white = nullptr;
        DeferredReleasePool::clear();
        SkeletonCacheMgr::destroyInstance();
        SkeletonDataMgr::destroyInstance();
        middleware::MiddlewareManager::destroyInstance();
        if (camera) camera->destroy();
        camera = nullptr;
        if (pipe) pipe->destroy();
        pipe = nullptr;
        if (effect) EffectAsset::remove(effect);
        effect = nullptr;
        rig.stop();
        OXObject::deferredDestroy();
        if (device) {
            device->destroy();
            delete device;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    void startRoot() {
        rig.start(device, nullptr);
        rig.root.reset();
        scene::installSceneServices();
        install2dServices();
        rig.root = std::make_unique<Root>(device);
        rig.root->initialize(nullptr);
        pipeline::InstancedBuffer::installFactory();
        pipe = new pipeline::ForwardPipeline();
        ASSERT_TRUE(pipe->initialize({}));
        ASSERT_TRUE(rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(pipe)));
        pipe->getPipelineSceneData()->setHDR(false);
        effect = skeletonEffect();
        EffectAsset::registerAsset(effect);
        rig.lib->registerEffect(effect);
        Batcher2d::setSorting2DCount(0);
    }

    // A white page texture, so the slot's tint is the colour drawn.
    void buildScene() {
        white = pipeline::test::texture(1, 1, {255, 255, 255, 255});
        pageTexture = new middleware::Texture2D();
        pageTexture->setPixelsWide(64);
        pageTexture->setPixelsHigh(32);
        pageTexture->setRealTexture(white);
        spinetest::registerAsset("hero", kSkeleton, pageTexture.get(), textureLoader);
        if (HasFatalFailure()) return;

        material = new Material();
        IMaterialInfo info;
        info.effectName = "test/skeleton";
        material->initialize(info);

        top = new Scene();
        top->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        skeletonNode = new Node();
        skeletonNode->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
        skeletonNode->sharedBlock().layer = UI_LAYER;
        skeletonNode->setPosition(Vec3(CENTRE_X, CENTRE_Y, 0.0F));
        skeletonNode->setScale(Vec3(SCALE, SCALE, 1.0F));
        top->addChild(skeletonNode);
        entity = new RenderEntity(RenderEntityType::DYNAMIC);
        entity->setEnabled(true);
        entity->setNode(skeletonNode);

        renderer = new SkeletonRenderer();
        renderer->initWithUUID("hero");
        renderer->setRenderEntity(entity);
        renderer->setMaterial(material);
        renderer->onEnable();
        batcher().syncRootNodesToNative({top.get()});

        services::RenderWindowInfo windowInfo;
        windowInfo.width = SIZE;
        windowInfo.height = SIZE;
        windowInfo.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
        windowInfo.renderPassInfo.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
        window = dynamic_cast<scene::RenderWindow *>(rig.root->createWindow(windowInfo));
        ASSERT_NE(window, nullptr);
        cameraNode = new Node();
        cameraNode->setPosition(Vec3(SIZE / 2.0F, SIZE / 2.0F, 500.0F));
        camera = new scene::Camera(device);
        scene::ICameraInfo cameraInfo;
        cameraInfo.name = "ui";
        cameraInfo.node = cameraNode;
        cameraInfo.projection = scene::CameraProjection::ORTHO;
        cameraInfo.window = window;
        camera->initialize(cameraInfo);
        camera->attachToScene(dynamic_cast<scene::RenderScene *>(top->getRenderScene()));
        camera->enabled = true;
        camera->visibility = UI_LAYER;
        camera->clearFlag = pipeline::test::CLEAR_ALL;
        camera->clearColor = CLEAR_COLOUR;
        camera->setOrthoHeight(SIZE / 2.0F);
        camera->setNearClip(1.0F);
        camera->setFarClip(1000.0F);
    }

    Batcher2d &batcher() { return *dynamic_cast<Batcher2d *>(rig.root->getBatcher2D()); }

    // The middleware frame runs before the root's, as the game loop orders them.
    std::vector<uint8_t> frame() {
        middleware::MiddlewareManager *mgr = middleware::MiddlewareManager::getInstance();
        mgr->update(0.016F);
        mgr->render(0.016F);
        rig.root->frameMove(0.016F, 1);
        device->waitForCompletedFrames(device->frameNumber());
        return gfx::test::readTexels(device, window->getColorTextures()[0]);
    }

    gfx::OXMTLDevice *device{nullptr};
    scene::test::SceneRig rig;
    IntrusivePtr<pipeline::ForwardPipeline> pipe;
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Texture2D> white;
    IntrusivePtr<middleware::Texture2D> pageTexture;
    OrvixkitTextureLoader textureLoader;
    IntrusivePtr<Material> material;
    IntrusivePtr<Scene> top;
    IntrusivePtr<Node> skeletonNode;
    IntrusivePtr<RenderEntity> entity;
    IntrusivePtr<SkeletonRenderer> renderer;
    scene::RenderWindow *window{nullptr};
    IntrusivePtr<Node> cameraNode;
    IntrusivePtr<scene::Camera> camera;
};

// Batched, the renderer writes world vertices; otherwise it writes the skeleton's own and the
// batcher hands the node's world matrix to the shader.
TEST_F(SkeletonMetalTest, DrawsTheTintedRegionInsideItsBoundsAndNothingOutside) {
    // The quad spans -6..10 units on x and -8..8 on y around the bone, four pixels a unit.
    const float x0 = CENTRE_X + (2 - 8) * SCALE, x1 = CENTRE_X + (2 + 8) * SCALE;
    const float y0 = CENTRE_Y - 8 * SCALE, y1 = CENTRE_Y + 8 * SCALE;
    const Rgba tint{255, 128, 64, 255};
    for (int pass = 0; pass < 4; ++pass) {
        const bool batched = pass < 2;
        SCOPED_TRACE(testing::Message() << (batched ? "batched" : "local") << " frame " << pass % 2);
        renderer->setBatchEnabled(batched);
        entity->setUseLocal(!batched);
        const std::vector<uint8_t> pixels = frame();
        ASSERT_EQ(pixels.size(), size_t{SIZE} * SIZE * 4);
        size_t inside = 0, wrong = 0;
        for (uint32_t py = 0; py < SIZE; ++py) {
            for (uint32_t px = 0; px < SIZE; ++px) {
                // Pixel rows run top to bottom, world y bottom to top; the edge pixels may go either way.
                const float x = static_cast<float>(px) + 0.5F;
                const float y = static_cast<float>(SIZE - 1 - py) + 0.5F;
                const bool in = x > x0 + 1 && x < x1 - 1 && y > y0 + 1 && y < y1 - 1;
                const bool out = x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1;
                if (!in && !out) continue;
                const uint8_t *p = pixels.data() + (size_t{py} * SIZE + px) * 4;
                const Rgba expected = in ? tint : Rgba{0, 0, 0, 255};
                bool same = true;
                for (int c = 0; c < 3; ++c) same = same && std::abs(int{p[c]} - int{expected[c]}) <= 2;
                inside += in ? 1 : 0;
                if (!same && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") reads " << int{p[0]} << "," << int{p[1]} << ","
                                  << int{p[2]} << (in ? " inside the skeleton" : " outside it");
                }
            }
        }
        EXPECT_GT(inside, 0U);
        EXPECT_EQ(wrong, 0U);
    }
}

} // namespace
} // namespace ox
