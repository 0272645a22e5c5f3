#pragma once
// The render-graph pipeline made by the factory over a layout graph, drawing frames on the Metal
// device (over Vulkan, lavapipe in CI) with validation on, over the lit world (a cube on a
// checkered quad under a directional light), with stand-in effects registered in the graph's
// program library: the lit surface, the lit surface with an additive pass for one punctual light,
// a lit surface that also receives the main light's shadow map and casts into it, and a
// full-screen tint.

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../forward/GoldenImage.h"
#include "../forward/MetalFrame.h"
#include "../../../scene/SceneFixture.h"
#include "core/Root.h"
#include "gfx/metal/MTLDrawFixture.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "support/CaptureStdout.h"

namespace ox::render::test {

using pipeline::test::ForwardWorld;
using pipeline::test::Pixels;

inline constexpr uint32_t SIZE = ForwardWorld::SIZE;

// Set 0 is the pass's (the blocks and samplers as the layout graph declares them), 1 the
// material's, 2 the model's; the library rewrites the qualifiers to the bindings the layout graph
// gives these names.
inline constexpr const char *CAMERA_AND_LOCAL = R"(
layout(set = 0, binding = 1) uniform OXCamera {
  mat4 ox_matView; mat4 ox_matProj; mat4 ox_matViewProj;
  vec4 ox_cameraPos; vec4 ox_mainLitDir; vec4 ox_mainLitColor; vec4 ox_nearFar; vec4 ox_viewPort;
};
layout(set = 2, binding = 0) uniform OXLocal { mat4 ox_matWorld; mat4 ox_matWorldIT; };
)";
inline constexpr const char *SHADOW_INPUTS = R"(
layout(set = 0, binding = 2) uniform OXShadow {
  mat4 ox_matLightView; mat4 ox_matLightViewProj; vec4 ox_shadowNFLSInfo; vec4 ox_shadowWHPBInfo;
  vec4 ox_shadowColor;
};
layout(set = 0, binding = 3) uniform sampler2D ox_shadowMap;
)";
inline const std::string LIT_VERT = std::string(CAMERA_AND_LOCAL) + pipeline::test::LIT_VERT_BODY;
inline constexpr const char *SURFACE_INPUTS = R"(
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };
layout(set = 1, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) in vec3 v_worldPos;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
)";
// `shadow` is 1 where the point lies in the main light's shadow, else 0.
inline constexpr const char *LIT_MAIN = R"(
void main() {
  vec3 albedo = mainColor.rgb * texture(mainTexture, v_uv).rgb;
  float lambert = max(dot(normalize(v_normal), -normalize(ox_mainLitDir.xyz)), 0.0) * (1.0 - shadow(v_worldPos));
  fragColor = vec4(albedo * (ox_mainLitColor.rgb * ox_mainLitColor.w * lambert + vec3(0.2)), 1.0);
}
)";
inline const std::string LIT_FRAG = std::string(CAMERA_AND_LOCAL) + SURFACE_INPUTS + R"(
float shadow(vec3 world) { return 0.0; }
)" + LIT_MAIN;
// The single map of the main light, depth stored in R32F: behind the stored caster (less a small
// bias against acne) is in shadow.
inline const std::string SHADOWED_FRAG = std::string(CAMERA_AND_LOCAL) + SHADOW_INPUTS + SURFACE_INPUTS + R"(
float shadow(vec3 world) {
  vec4 clip = ox_matLightViewProj * vec4(world, 1.0);
  vec3 ndc = clip.xyz / clip.w;
  vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  return ndc.z - 0.002 > texture(ox_shadowMap, uv).r ? 1.0 : 0.0;
}
)" + LIT_MAIN;
inline const std::string ADD_FRAG =
    std::string(CAMERA_AND_LOCAL) + pipeline::test::FORWARD_LIGHT_BLOCK + SURFACE_INPUTS + pipeline::test::ADD_MAIN;
inline const std::string CASTER_VERT =
    std::string(CAMERA_AND_LOCAL) + SHADOW_INPUTS + pipeline::test::CASTER_VERT_BODY;
// The full-screen pass's stand-in: the earlier pass's target, read through the "post" stage's
// sampler, times the material's tint. The quad's corners come in clip space with their uv.
inline constexpr const char *POST_VERT = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texCoord;
layout(location = 0) out vec2 v_uv;
void main() {
  v_uv = a_texCoord;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";
inline constexpr const char *POST_FRAG = R"(
layout(set = 0, binding = 0) uniform sampler2D inputTexture;
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(texture(inputTexture, v_uv).rgb * mainColor.rgb, 1.0); }
)";

// The overlay's stand-in: the material's tint alone, over a pass with no set of its own.
inline constexpr const char *OVERLAY_FRAG = R"(
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = mainColor; }
)";

inline constexpr const char *LIT_ADD_EFFECT = "test/rg-lit-add";
inline constexpr const char *SHADOWED_EFFECT = "test/rg-shadowed";
inline constexpr const char *POST_EFFECT = "test/rg-post";
inline constexpr const char *OVERLAY_EFFECT = "test/rg-overlay";

// What a program declares beyond its sources.
struct ProgramParts {
    std::vector<std::string> globalBlocks;
    std::vector<std::string> globalSamplers;
    bool model{true};         // the world's vertex layout and the model's local block
    bool surface{true};       // the material's colour and texture (else its colour alone)
    bool forwardLight{false}; // the punctual light's record in the model's set
};

inline IShaderInfo program(const char *name, uint32_t hash, const std::string &vert, const std::string &frag,
                           const ProgramParts &parts) {
    IShaderInfo s;
    s.name = name;
    s.hash = hash;
    s.glsl4 = {vert, frag, std::nullopt};
    for (const auto &block : parts.globalBlocks) s.builtins.globals.blocks.push_back({block, {}});
    for (const auto &sampler : parts.globalSamplers) s.builtins.globals.samplerTextures.push_back({sampler, {}});
    IDescriptorInfo local;
    if (parts.model) {
        s.builtins.locals.blocks = {{"OXLocal", {}}};
        local.blocks.push_back({UNBOUND, "OXLocal", {}, gfx::ShaderStageFlagBit::VERTEX, {}});
        if (parts.forwardLight) {
            s.builtins.locals.blocks.push_back({"OXForwardLight", {}});
            local.blocks.push_back({UNBOUND, "OXForwardLight", {}, gfx::ShaderStageFlagBit::FRAGMENT, {}});
        }
        s.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}},
                        {"a_normal", gfx::Format::RGB32F, false, 0, false, 1, {}},
                        {"a_texCoord", gfx::Format::RG32F, false, 0, false, 2, {}}};
    } else {
        s.attributes = {{"a_position", gfx::Format::RG32F, false, 0, false, 0, {}},
                        {"a_texCoord", gfx::Format::RG32F, false, 0, false, 1, {}}};
    }
    s.blocks.push_back({0, "Constants", {{"mainColor", gfx::Type::FLOAT4, 1}}, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    if (parts.surface) {
        s.samplerTextures.push_back({1, "mainTexture", gfx::Type::SAMPLER2D, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}});
    }
    IDescriptorInfo batch;
    batch.rate = 1;
    batch.blocks = s.blocks;
    batch.samplerTextures = s.samplerTextures;
    s.descriptors = {local, batch};
    return s;
}

inline IPassInfoFull passOf(const char *program, const char *stage, const char *phase, bool surface) {
    IPassInfoFull pass;
    pass.program = program;
    if (stage) pass.pass = stage;
    if (phase) pass.phase = phase;
    if (surface) {
        pass.properties = pipeline::test::surfaceProperties();
    } else {
        auto &tint = pass.properties.emplace()["mainColor"];
        tint.type = static_cast<int32_t>(gfx::Type::FLOAT4);
        tint.value = PropertyValue(std::vector<float>{1, 1, 1, 1});
    }
    return pass;
}

// The caster keeps the faces turned away from the light: a lit face then always lies in front of
// what the map holds, so it never shadows itself.
inline IPassInfoFull casterPass(const char *program) {
    IPassInfoFull pass = passOf(program, nullptr, "shadow-caster", false);
    pass.rasterizerState.emplace().cullMode = gfx::CullMode::FRONT;
    return pass;
}

inline IntrusivePtr<EffectAsset> effectOf(const char *name, std::vector<IShaderInfo> shaders,
                                          std::vector<IPassInfoFull> passes) {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(name);
    effect->shaders = std::move(shaders);
    ITechniqueInfo technique;
    technique.passes = std::move(passes);
    effect->techniques = {technique};
    return effect;
}

// The world's materials use the lit surface; the additive one adds its second pass in the
// "forward-add" phase; the shadowed one draws in the "default" phase and casts in
// "shadow-caster"; the tint is a pass of the "post" stage, the overlay one of the "overlay" stage.
inline std::vector<IntrusivePtr<EffectAsset>> standInEffects() {
    constexpr const char *LIT = "rg-lit|rg-lit-vs:vert|rg-lit-fs:frag";
    constexpr const char *ADD = "rg-lit-add|rg-lit-vs:vert|rg-lit-add-fs:frag";
    constexpr const char *SHADOWED = "rg-shadowed|rg-lit-vs:vert|rg-shadowed-fs:frag";
    constexpr const char *CASTER = "rg-caster|rg-caster-vs:vert|rg-caster-fs:frag";
    constexpr const char *POST = "rg-post|rg-post-vs:vert|rg-post-fs:frag";
    constexpr const char *OVERLAY = "rg-overlay|rg-post-vs:vert|rg-overlay-fs:frag";
    const ProgramParts receiver{{"OXCamera", "OXShadow"}, {"ox_shadowMap"}};
    const ProgramParts caster{{"OXShadow"}, {}, true, false};
    IPassInfoFull additive = passOf(ADD, nullptr, "forward-add", true);
    pipeline::test::makeAdditive(additive);
    return {effectOf(pipeline::test::LIT_EFFECT, {program(LIT, 7001, LIT_VERT, LIT_FRAG, {{"OXCamera"}, {}})},
                     {passOf(LIT, nullptr, nullptr, true)}),
            effectOf(LIT_ADD_EFFECT,
                     {program(LIT, 7001, LIT_VERT, LIT_FRAG, {{"OXCamera"}, {}}),
                      program(ADD, 7005, LIT_VERT, ADD_FRAG, {{"OXCamera"}, {}, true, true, true})},
                     {passOf(LIT, nullptr, nullptr, true), additive}),
            effectOf(SHADOWED_EFFECT,
                     {program(SHADOWED, 7003, LIT_VERT, SHADOWED_FRAG, receiver),
                      program(CASTER, 7004, CASTER_VERT, pipeline::test::CASTER_FRAG, caster)},
                     {passOf(SHADOWED, nullptr, nullptr, true), casterPass(CASTER)}),
            effectOf(POST_EFFECT, {program(POST, 7002, POST_VERT, POST_FRAG, {{}, {}, false, false})},
                     {passOf(POST, "post", nullptr, false)}),
            effectOf(OVERLAY_EFFECT, {program(OVERLAY, 7006, POST_VERT, OVERLAY_FRAG, {{}, {}, false, false})},
                     {passOf(OVERLAY, "overlay", nullptr, false)})};
}

// The realistic graph with the phases "shadow-caster" and "forward-add" of stage "default", a
// stage "post" whose pass set holds the sampler "inputTexture", and a stage "overlay" without sets.
inline std::vector<unsigned char> deviceFramesBlob() {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/realistic_device.layoutgraph", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using pipeline::test::materialOf;

class RenderGraphMetalFixture : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = pipeline::test::newMetalDevice();
        ASSERT_NE(device, nullptr);

        module = Factory::init(device, deviceFramesBlob());
        ASSERT_NE(module, nullptr);
        effects = standInEffects();
        for (const auto &effect : effects) {
            EffectAsset::registerAsset(effect);
            static_cast<NativeProgramLibrary *>(getProgramLibrary())->addEffect(effect);
        }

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
        materials.clear();
        world.destroy();
        root.reset();
        services::renderServices() = saved;
        for (const auto &effect : effects) EffectAsset::remove(effect);
        effects.clear();
        Factory::destroyAll();
        OXObject::deferredDestroy();
        pipeline::test::deleteMetalDevice(device);
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    // One frame whose graph `build` fills, waited for; the window's colour read back. The frame
    // logs no error: the device layer reports misuse it works round (a copy inside a render pass
    // ends the pass's encoder) only as a log line.
    Pixels runFrame(const std::function<void()> &build) {
        return runFrameOf([&] {
            native->beginSetup();
            build();
            native->endSetup();
        });
    }
    // The same with the graph the last frame set up, kept as it is.
    Pixels runKeptFrame() {
        return runFrameOf([] {});
    }
    Pixels runFrameOf(const std::function<void()> &setUp) {
        world.update(1);
        device->frameSync();
        device->acquire(nullptr, 0);
        setUp();
        const std::string log = ox::test::captureStdout([&] {
            native->executeRenderGraph(native->renderGraph);
            device->present();
            device->waitForCompletedFrames(device->frameNumber());
        });
        for (const std::string &line : ox::test::splitLines(log)) {
            EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
        }
        return gfx::test::readTexels(device, world.window->getColorTextures()[0]);
    }

    // The cube and the quad drawn with that effect, keeping their colours and textures.
    void useEffect(const char *effect) {
        for (auto *model : {world.cube.get(), world.quad.get()}) {
            IntrusivePtr<Material> material = materials.emplace_back(materialOf(effect));
            const bool cube = model == world.cube.get();
            material->setPropertyVec4("mainColor", cube ? pipeline::test::CUBE_COLOR : Vec4(1, 1, 1, 1));
            material->setPropertyTextureBase("mainTexture", cube ? world.white.get() : world.checkerTexture.get());
            model->setSubModelMaterial(0, material);
        }
    }

    gfx::Sampler *pointSampler() const {
        return device->getSampler({gfx::Filter::POINT, gfx::Filter::POINT, gfx::Filter::NONE, gfx::Address::CLAMP,
                                   gfx::Address::CLAMP, gfx::Address::CLAMP});
    }

    gfx::OXMTLDevice *device{nullptr};
    RenderingModule *module{nullptr};
    std::vector<IntrusivePtr<EffectAsset>> effects;
    std::vector<IntrusivePtr<Material>> materials; // made by a test, released before the world
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    NativePipeline *native{nullptr};
    ForwardWorld world;
};

} // namespace ox::render::test
