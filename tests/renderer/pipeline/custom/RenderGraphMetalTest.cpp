// The render-graph pipeline made by the factory over a layout graph, drawing frames on the Metal
// device (over Vulkan, lavapipe in CI) with validation on, over a lit cube on a checkered quad
// under a directional light, with effects registered in the graph's program library: a raster pass
// whose queue draws the camera's scene straight into an off-screen render window, and a graph of
// three passes (a clear, the scene into a managed target, a full-screen pass sampling that target
// into the window). The read-backs are held against golden images, and the three-pass frame also
// against colours worked out on the CPU by casting a ray through each pixel.

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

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

// The full-screen pass's stand-in: the earlier pass's target, read through the "post" stage's
// sampler, times the material's tint. The quad's corners come in clip space with their uv.
constexpr const char *POST_EFFECT = "test/rg-post";
constexpr const char *POST_PROGRAM = "rg-post|rg-post-vs:vert|rg-post-fs:frag";
const std::string POST_VERT = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texCoord;
layout(location = 0) out vec2 v_uv;
void main() {
  v_uv = a_texCoord;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";
const std::string POST_FRAG = R"(
layout(set = 0, binding = 0) uniform sampler2D inputTexture;
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(texture(inputTexture, v_uv).rgb * mainColor.rgb, 1.0); }
)";
const Vec4 POST_TINT{1.0F, 0.75F, 0.5F, 1.0F};

IntrusivePtr<EffectAsset> postEffect() {
    IShaderInfo s;
    s.name = POST_PROGRAM;
    s.hash = 7002;
    s.glsl4 = {POST_VERT, POST_FRAG, std::nullopt};
    s.builtins.globals.samplerTextures = {{"inputTexture", {}}};
    s.attributes = {{"a_position", gfx::Format::RG32F, false, 0, false, 0, {}},
                    {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}}};
    s.blocks.push_back({0, "Constants", {{"mainColor", gfx::Type::FLOAT4, 1}}, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    IDescriptorInfo batch;
    batch.rate = 1;
    batch.blocks = s.blocks;
    s.descriptors = {IDescriptorInfo{}, batch};

    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(POST_EFFECT);
    effect->shaders = {s};
    IPassInfoFull pass;
    pass.program = POST_PROGRAM;
    pass.pass = "post";
    auto &tint = pass.properties.emplace()["mainColor"];
    tint.type = static_cast<int32_t>(gfx::Type::FLOAT4);
    tint.value = PropertyValue(std::vector<float>{1, 1, 1, 1});
    ITechniqueInfo technique;
    technique.passes = {pass};
    effect->techniques = {technique};
    return effect;
}

// The realistic graph with a stage "post" whose pass set holds the sampler "inputTexture".
std::vector<unsigned char> realisticBlob() {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/realistic_post.layoutgraph", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- the three-pass frame worked out on the CPU ----

// What the main light is turned to in that frame: -60 degrees about x, so it shines along
// (0, -sin 60, -cos 60); the lit effect takes Lambert against the reversed direction.
const Quaternion LIGHT_ROTATION{-0.5F, 0.0F, 0.0F, 0.8660254F};
constexpr std::array<double, 3> TOWARDS_LIGHT{0.0, 0.8660254037844386, 0.5};
constexpr double LIGHT_ILLUMINANCE = 0.8; // the world's main light, white
constexpr double LIT_AMBIENT = 0.2;
const gfx::Color SCENE_CLEAR{0.25F, 0.5F, 0.75F, 1.0F};

using Vec3d = std::array<double, 3>;

double dot(const Vec3d &a, const Vec3d &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3d normalized(const Vec3d &a) {
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}

// What a ray through a point of the image meets first: the background, a face of the cube
// (1 + 2 * axis, + 1 for the face on the negative side) or a light or dark checker texel.
enum Surface : int { BACKGROUND = 0, CUBE_TOP = 3, CUBE_FRONT = 5, QUAD_LIGHT = 10, QUAD_DARK = 11 };

// The world's camera: at (0, 3.5, 4) looking at (0, 0.3, 0), up y, 0.8 rad vertical field of
// view, square target. x and y are normalised device coordinates, y up.
int surfaceAt(double x, double y) {
    const Vec3d eye{0.0, 3.5, 4.0};
    const Vec3d forward = normalized({0.0, 0.3 - eye[1], -eye[2]});
    const Vec3d right{1.0, 0.0, 0.0};
    const Vec3d up{0.0, -forward[2], forward[1]}; // right x forward
    const double t = std::tan(0.4);
    Vec3d d{};
    for (int k = 0; k < 3; ++k) d[k] = forward[k] + right[k] * x * t + up[k] * y * t;

    // The cube spans [-0.5, 0.5] x [0, 1] x [-0.5, 0.5]; slabs give the face the ray enters by.
    const Vec3d lo{-0.5, 0.0, -0.5};
    const Vec3d hi{0.5, 1.0, 0.5};
    double enter = -1e30;
    double leave = 1e30;
    int face = 0;
    for (int k = 0; k < 3; ++k) {
        const double a = (lo[k] - eye[k]) / d[k];
        const double b = (hi[k] - eye[k]) / d[k];
        if (std::min(a, b) > enter) {
            enter = std::min(a, b);
            face = 1 + 2 * k + (d[k] > 0 ? 1 : 0);
        }
        leave = std::min(leave, std::max(a, b));
    }
    if (enter <= leave && enter > 0) return face;

    if (d[1] >= 0) return BACKGROUND;
    const double s = -eye[1] / d[1];
    const double px = eye[0] + s * d[0];
    const double pz = eye[2] + s * d[2];
    if (std::abs(px) > 2 || std::abs(pz) > 2) return BACKGROUND;
    // uv (0, 0) at (-2, 0, -2); texels (0, 0) and (1, 1) of the 2 x 2 checker are light.
    const int u = std::min(1, static_cast<int>((px + 2) / 2));
    const int v = std::min(1, static_cast<int>((pz + 2) / 2));
    return u == v ? QUAD_LIGHT : QUAD_DARK;
}

// The colour the frame ends with for a surface: lit into the 8-bit target, then tinted.
std::array<int, 3> expectedColor(int surface) {
    Vec3d color{SCENE_CLEAR.x, SCENE_CLEAR.y, SCENE_CLEAR.z};
    if (surface != BACKGROUND) {
        Vec3d albedo{};
        Vec3d normal{};
        if (surface < QUAD_LIGHT) {
            albedo = {pipeline::test::CUBE_COLOR.x, pipeline::test::CUBE_COLOR.y, pipeline::test::CUBE_COLOR.z};
            const int axis = (surface - 1) / 2;
            normal[axis] = (surface - 1) % 2 == 0 ? 1.0 : -1.0;
        } else {
            const auto &texel = surface == QUAD_LIGHT ? pipeline::test::CHECKER_LIGHT : pipeline::test::CHECKER_DARK;
            albedo = {texel[0] / 255.0, texel[1] / 255.0, texel[2] / 255.0};
            normal = {0.0, 1.0, 0.0};
        }
        const double light = LIGHT_ILLUMINANCE * std::max(dot(normal, TOWARDS_LIGHT), 0.0) + LIT_AMBIENT;
        for (int k = 0; k < 3; ++k) color[k] = albedo[k] * light;
    }
    const std::array<double, 3> tint{POST_TINT.x, POST_TINT.y, POST_TINT.z};
    std::array<int, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const double stored = std::round(std::clamp(color[k], 0.0, 1.0) * 255.0);
        out[k] = static_cast<int>(std::round(stored * tint[k]));
    }
    return out;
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
        post = postEffect();
        EffectAsset::registerAsset(post);
        static_cast<NativeProgramLibrary *>(getProgramLibrary())->addEffect(effect);
        static_cast<NativeProgramLibrary *>(getProgramLibrary())->addEffect(post);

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
        postMaterial = nullptr;
        if (effect) EffectAsset::remove(effect);
        if (post) EffectAsset::remove(post);
        effect = nullptr;
        post = nullptr;
        Factory::destroyAll();
        OXObject::deferredDestroy();
        pipeline::test::deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    // One frame whose graph `build` fills, waited for; the window's colour read back.
    Pixels runFrame(const std::function<void()> &build) {
        world.update(1);
        device->frameSync();
        device->acquire(nullptr, 0);
        native->beginSetup();
        build();
        native->endSetup();
        native->executeRenderGraph(native->renderGraph);
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
        return gfx::test::readTexels(device, world.window->getColorTextures()[0]);
    }

    // The window's colour and depth, cleared, and the camera's opaque scene lit by the main light.
    Pixels drawFrame() {
        return runFrame([&] {
            native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "main-depth");
            std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "default"));
            pass->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, world.camera->clearColor);
            pass->addDepthStencil("main-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
            std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(QueueHint::NONE, "default"));
            queue->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
        });
    }

    // A pass that only clears a managed colour and depth target, a pass that loads both and draws
    // the camera's opaque scene into them, and a full-screen pass that samples the colour into the
    // window through the tinting effect.
    Pixels drawThroughTarget() {
        postMaterial = new Material();
        IMaterialInfo info;
        info.effectName = POST_EFFECT;
        postMaterial->initialize(info);
        postMaterial->setPropertyVec4("mainColor", POST_TINT);
        gfx::Sampler *point = device->getSampler({gfx::Filter::POINT, gfx::Filter::POINT, gfx::Filter::NONE,
                                                  gfx::Address::CLAMP, gfx::Address::CLAMP, gfx::Address::CLAMP});
        return runFrame([&] {
            native->addRenderWindow("main", gfx::Format::RGBA8, SIZE, SIZE, world.window, "");
            native->addRenderTarget("scene-color", gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
            native->addDepthStencil("scene-depth", gfx::Format::DEPTH_STENCIL, SIZE, SIZE,
                                    ResourceResidency::MANAGED);
            {
                std::unique_ptr<BasicRenderPassBuilder> clear(native->addRenderPass(SIZE, SIZE, "default"));
                clear->addRenderTarget("scene-color", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, SCENE_CLEAR);
                clear->addDepthStencil("scene-depth", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, 1.F, 0);
            }
            {
                std::unique_ptr<BasicRenderPassBuilder> forward(native->addRenderPass(SIZE, SIZE, "default"));
                forward->addRenderTarget("scene-color", gfx::LoadOp::LOAD, gfx::StoreOp::STORE);
                forward->addDepthStencil("scene-depth", gfx::LoadOp::LOAD, gfx::StoreOp::STORE);
                std::unique_ptr<RenderQueueBuilder> queue(forward->addQueue(QueueHint::NONE, "default"));
                queue->addSceneOfCamera(world.camera, LightInfo{}, SceneFlags::OPAQUE);
            }
            std::unique_ptr<BasicRenderPassBuilder> post(native->addRenderPass(SIZE, SIZE, "post"));
            post->addRenderTarget("main", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{1, 0, 1, 1});
            post->addTexture("scene-color", "inputTexture", point);
            std::unique_ptr<RenderQueueBuilder> queue(post->addQueue(QueueHint::NONE, "default"));
            queue->addFullscreenQuad(postMaterial, 0);
        });
    }

    gfx::OXMTLDevice *device{nullptr};
    RenderingModule *module{nullptr};
    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<EffectAsset> post;
    IntrusivePtr<Material> postMaterial;
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    NativePipeline *native{nullptr};
    ForwardWorld world;
};

TEST_F(RenderGraphMetalTest, DrawsALitCubeOnACheckeredQuadFromTheCamerasSceneQueue) {
    const Pixels pixels = drawFrame();
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-lit");
}

TEST_F(RenderGraphMetalTest, ClearsDrawsIntoATargetAndSamplesItFullScreenIntoTheWindow) {
    world.mainLightNode->setRotation(LIGHT_ROTATION);
    const Pixels pixels = drawThroughTarget();
    pipeline::test::expectGolden(pixels, SIZE, SIZE, OX_RENDER_GRAPH_GOLDEN_DIR, "render-graph-three-pass");

    // Every pixel whose centre and neighbours one pixel away see the same surface (rasterisers
    // differ only along edges) holds that surface's colour; each surface is seen.
    ASSERT_EQ(pixels.size(), size_t{SIZE} * SIZE * 4);
    std::array<size_t, QUAD_DARK + 1> seen{};
    size_t wrong = 0;
    std::string firstWrong;
    const auto ndc = [](double p) { return 2.0 * (p + 0.5) / SIZE - 1.0; };
    for (uint32_t row = 0; row < SIZE; ++row) {
        for (uint32_t col = 0; col < SIZE; ++col) {
            const int surface = surfaceAt(ndc(col), -ndc(row));
            const bool inside = surfaceAt(ndc(col - 1.0), -ndc(row)) == surface &&
                                surfaceAt(ndc(col + 1.0), -ndc(row)) == surface &&
                                surfaceAt(ndc(col), -ndc(row - 1.0)) == surface &&
                                surfaceAt(ndc(col), -ndc(row + 1.0)) == surface;
            if (!inside) continue;
            ++seen[surface];
            const auto expected = expectedColor(surface);
            const uint8_t *actual = &pixels[(size_t{row} * SIZE + col) * 4];
            for (int k = 0; k < 3; ++k) {
                if (std::abs(int{actual[k]} - expected[k]) <= pipeline::test::GOLDEN_CHANNEL_TOLERANCE) continue;
                if (wrong++ == 0) {
                    firstWrong = "surface " + std::to_string(surface) + " at (" + std::to_string(col) + ", " +
                                 std::to_string(row) + "): " + std::to_string(actual[0]) + " " +
                                 std::to_string(actual[1]) + " " + std::to_string(actual[2]) + ", expected " +
                                 std::to_string(expected[0]) + " " + std::to_string(expected[1]) + " " +
                                 std::to_string(expected[2]);
                }
                break;
            }
        }
    }
    EXPECT_EQ(wrong, 0U) << firstWrong;
    for (int surface : {BACKGROUND, CUBE_TOP, CUBE_FRONT, QUAD_LIGHT, QUAD_DARK}) {
        EXPECT_GT(seen[surface], 100U) << "surface " << surface;
    }
}

} // namespace
} // namespace ox::render
