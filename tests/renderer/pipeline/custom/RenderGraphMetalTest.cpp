// The render-graph pipeline made by the factory over a layout graph, drawing one frame on the Metal
// device (over Vulkan, lavapipe in CI) with validation on: a raster pass into an off-screen render
// window whose queue draws the camera's scene, a lit cube on a checkered quad under a directional
// light, with an effect registered in the graph's program library. The read-back is held against
// a golden image.

#include <fstream>
#include <iterator>

#include "../forward/GoldenImage.h"
#include "../forward/MetalFrame.h"
#include "../../../scene/SceneFixture.h"
#include "core/Root.h"
#include "renderer/gfx-metal/MTLDrawFixture.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/custom/Factory.h"
#include "renderer/pipeline/custom/NativePipeline.h"
#include "renderer/pipeline/custom/NativeProgramLibrary.h"

namespace ox::render {
namespace {

using pipeline::test::ForwardWorld;
using pipeline::test::Pixels;

constexpr uint32_t SIZE = ForwardWorld::SIZE;
constexpr const char *LIT_PROGRAM = "rg-lit|rg-lit-vs:vert|rg-lit-fs:frag";

// Set 0 is the pass's (the camera block as the layout graph declares it), 1 the material's, 2 the
// model's; the library rewrites the qualifiers to the bindings the layout graph gives these names.
constexpr const char *CAMERA_AND_LOCAL = R"(
layout(set = 0, binding = 1) uniform OXCamera {
  mat4 ox_matView; mat4 ox_matProj; mat4 ox_matViewProj;
  vec4 ox_cameraPos; vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_nearFar; vec4 ox_viewPort;
};
layout(set = 2, binding = 0) uniform OXLocal { mat4 ox_matWorld; mat4 ox_matWorldIT; };
)";
const std::string LIT_VERT = std::string(CAMERA_AND_LOCAL) + R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texCoord;
layout(location = 0) out vec3 v_normal;
layout(location = 1) out vec2 v_uv;
void main() {
  vec4 world = ox_matWorld * vec4(a_position, 1.0);
  v_normal = (ox_matWorldIT * vec4(a_normal, 0.0)).xyz;
  v_uv = a_texCoord;
  gl_Position = ox_matViewProj * world;
}
)";
const std::string LIT_FRAG = std::string(CAMERA_AND_LOCAL) + R"(
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };
layout(set = 1, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) in vec3 v_normal;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() {
  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;
  float lambert = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0);
  fragColor = vec4(albedo * (ox_mainLitColor.rgb * ox_mainLitColor.w * lambert + vec3(0.2)), 1.0);
}
)";

IShaderInfo litShader() {
    IShaderInfo s;
    s.name = LIT_PROGRAM;
    s.hash = 7001;
    s.glsl4 = {LIT_VERT, LIT_FRAG, std::nullopt};
    s.builtins.globals.blocks = {{"OXCamera", {}}};
    s.builtins.locals.blocks = {{"OXLocal", {}}};
    s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                    {"a_normal", gfx::Format::RGB32F, false, 0, false, 1, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 2, {}}};
    s.blocks.push_back({0, "Constants", {{"mainColor", gfx::Type::FLOAT4, 1}}, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    s.samplerTextures.push_back({1, "mainTexture", gfx::Type::SAMPLER2D, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    IDescriptorInfo local;
    local.blocks.push_back({UNBOUND, "OXLocal", {}, gfx::ShaderStageFlagBit::VERTEX, {}});
    IDescriptorInfo batch;
    batch.rate = 1;
    batch.blocks = s.blocks;
    batch.samplerTextures = s.samplerTextures;
    s.descriptors = {local, batch};
    return s;
}

IntrusivePtr<EffectAsset> litEffect() {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(pipeline::test::LIT_EFFECT);
    effect->shaders = {litShader()};
    IPassInfoFull pass;
    pass.program = LIT_PROGRAM;
    pass.properties = pipeline::test::surfaceProperties();
    ITechniqueInfo technique;
    technique.passes = {pass};
    effect->techniques = {technique};
    return effect;
}

std::vector<unsigned char> realisticBlob() {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/realistic.layoutgraph", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RenderGraphMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = pipeline::test::newMetalDevice();
        ASSERT_NE(device, nullptr);

        module = Factory::init(device, realisticBlob());
        ASSERT_NE(module, nullptr);
        effect = litEffect();
        EffectAsset::registerAsset(effect);
        static_cast<NativeProgramLibrary *>(getProgramLibrary())->addEffect(effect);

        saved = services::renderServices();
        installRenderGraphServices();
        services::renderServices().newBatcher2d = [](Root *) { return new scene::test::NullBatcher(); };
        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        ASSERT_TRUE(root->setRenderPipeline(nullptr));
        native = dynamic_cast<NativePipeline *>(root->getPipeline());
        ASSERT_NE(native, nullptr);
        native->pipelineSceneData->setHDR(false);

        world.build(device);
    }
    void TearDown() override {
        world.destroy();
        root.reset();
        services::renderServices() = saved;
        if (effect) EffectAsset::remove(effect);
        effect = nullptr;
        Factory::destroyAll();
        OXObject::deferredDestroy();
        pipeline::test::deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    // One frame: the window's colour and depth, cleared, and the camera's opaque scene lit by the
    // main light.
    Pixels drawFrame() {
        world.update(1);
        device->frameSync();
        device->acquire(nullptr, 0);
        native->beginSetup();
        native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "main-depth");
        {
            std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "default"));
            pass->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, world.camera->clearColor);
            pass->addDepthStencil("main-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
            std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
            queue->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
        }
        native->endSetup();
        native->executeRenderGraph(native->renderGraph);
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
        return gfx::test::readTexels(device, world.window->getColorTextures()[0]);
    }

    gfx::OXMTLDevice *device{nullptr};
    RenderingModule *module{nullptr};
    IntrusivePtr<EffectAsset> effect;
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    NativePipeline *native{nullptr};
    ForwardWorld world;
};

TEST_F(RenderGraphMetalTest, DrawsALitCubeOnACheckeredQuadFromTheCamerasSceneQueue) {
    const Pixels pixels = drawFrame();
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-lit");
}

} // namespace
} // namespace ox::render
