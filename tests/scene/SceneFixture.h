#pragma once
// A started script engine, a recording device with chosen capabilities, a root whose pipeline is
// a test runtime (with a scene-data double), the classic program library and a stand-in effect
// written here: two passes with blend and depth states, a linear colour, a property index shared
// by the second pass behind a switch, 2D and cube samplers and instanced attributes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../script/jswrapper/v8/SeTestSupport.h"
#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "shading/programs/ProgramLib.h"
#include "shading/layouts/Define.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/RecordingObjects.h"
#include "gfx/support/TestPipelineRuntime.h"
#include "scene/Material.h"
#include "scene/Pass.h"

namespace ox::scene::test {

// GLSL 4.50 bodies; the library puts the macro lines in front.
inline constexpr const char *STANDIN_VERT = R"(
layout(location = 0) in vec3 a_position;
#if USE_INSTANCING
layout(location = 1) in vec4 a_matWorld0;
layout(location = 2) in vec4 a_matWorld1;
layout(location = 3) in vec4 a_matWorld2;
#endif
layout(set = 2, binding = 0) uniform OXLocal { mat4 ox_matWorld; };
void main() {
  vec4 p = ox_matWorld * vec4(a_position, 1.0);
#if USE_INSTANCING
  p.xyz += vec3(a_matWorld0.w, a_matWorld1.w, a_matWorld2.w);
#endif
  gl_Position = p;
}
)";
inline constexpr const char *STANDIN_FRAG = R"(
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; vec4 tintColor; vec4 params; };
layout(set = 1, binding = 1) uniform Extra { vec4 extras[3]; mat4 xform; };
layout(set = 1, binding = 2) uniform sampler2D mainTexture;
layout(set = 1, binding = 3) uniform samplerCube envMap;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = mainColor * tintColor * params.x * texture(mainTexture, vec2(0.5)) * texture(envMap, vec3(1.0));
  fragColor += extras[2] + xform[3];
}
)";
inline constexpr const char *STANDIN_PROGRAM = "standin|standin-vs:vert|standin-fs:frag";

inline IShaderInfo standinShader() {
    IShaderInfo s;
    s.name = STANDIN_PROGRAM;
    s.hash = 4242;
    s.glsl4 = {STANDIN_VERT, STANDIN_FRAG, std::nullopt};
    s.builtins.locals.blocks = {{"OXLocal", {}}};
    IDefineInfo instancing;
    instancing.name = "USE_INSTANCING";
    instancing.type = "boolean";
    IDefineInfo second;
    second.name = "USE_SECOND_PASS";
    second.type = "boolean";
    IDefineInfo surface;
    surface.name = "SURFACE_KIND";
    surface.type = "string";
    surface.options = std::vector<std::string>{"plain", "rough"};
    s.defines = {instancing, second, surface};
    s.attributes.resize(4);
    s.attributes[0] = {"a_position", gfx::Format::RGB32F, false, 0, false, 0, {}};
    for (int i = 0; i < 3; ++i) {
        s.attributes[1 + i] = {"a_matWorld" + std::to_string(i), gfx::Format::RGBA32F, false, 0, true,
                               static_cast<uint32_t>(1 + i), {"USE_INSTANCING"}};
    }
    s.blocks.resize(2);
    s.blocks[0].binding = 0;
    s.blocks[0].name = "Constants";
    s.blocks[0].members = {{"mainColor", gfx::Type::FLOAT4, 1}, {"tintColor", gfx::Type::FLOAT4, 1},
                           {"params", gfx::Type::FLOAT4, 1}};
    s.blocks[0].stageFlags = gfx::ShaderStageFlagBit::FRAGMENT;
    s.blocks[1].binding = 1;
    s.blocks[1].name = "Extra";
    s.blocks[1].members = {{"extras", gfx::Type::FLOAT4, 3}, {"xform", gfx::Type::MAT4, 1}};
    s.blocks[1].stageFlags = gfx::ShaderStageFlagBit::FRAGMENT;
    s.samplerTextures.resize(2);
    s.samplerTextures[0] = {2, "mainTexture", gfx::Type::SAMPLER2D, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}};
    s.samplerTextures[1] = {3, "envMap", gfx::Type::SAMPLER_CUBE, 1, gfx::ShaderStageFlagBit::FRAGMENT, {}};
    return s;
}

// Whether one of the captured log lines holds the text.
inline bool logged(const std::vector<std::string> &lines, const std::string &text) {
    for (const auto &line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

inline IPropertyInfo numbers(gfx::Type type, std::vector<float> value) {
    IPropertyInfo p;
    p.type = static_cast<int32_t>(type);
    p.value = PropertyValue(std::move(value));
    return p;
}

// Pass 0: blending, depth test off, a linear main colour and sampled textures. Pass 1: shares
// pass 0's properties, draws in the shadow phase, exists only with USE_SECOND_PASS.
inline ITechniqueInfo standinTechnique() {
    ITechniqueInfo t;
    t.passes.resize(2);
    IPassInfoFull &first = t.passes[0];
    first.program = STANDIN_PROGRAM;
    first.blendState.emplace().targets.emplace(1);
    (*first.blendState->targets)[0].blend = true;
    (*first.blendState->targets)[0].blendSrc = gfx::BlendFactor::SRC_ALPHA;
    first.depthStencilState.emplace().depthTest = false;
    first.priority = 200;
    IPropertyInfoMap props;
    props["mainColor"] = numbers(gfx::Type::FLOAT4, {1, 0.5F, 0.25F, 1});
    props["mainColor"].linear = true;
    props["tintColor"] = numbers(gfx::Type::FLOAT4, {0.5F, 0.5F, 0.5F, 0.5F});
    props["params"] = numbers(gfx::Type::FLOAT4, {2, 3, 4, 5});
    props["tintAlpha"].type = static_cast<int32_t>(gfx::Type::FLOAT);
    props["tintAlpha"].handleInfo = std::make_tuple(std::string("tintColor"), 3U, gfx::Type::FLOAT);
    props["mainTexture"].type = static_cast<int32_t>(gfx::Type::SAMPLER2D);
    props["mainTexture"].samplerHash = 0;
    props["envMap"].type = static_cast<int32_t>(gfx::Type::SAMPLER_CUBE);
    props["envMap"].samplerHash = 0;
    first.properties = props;
    IPassInfoFull &second = t.passes[1];
    second.program = STANDIN_PROGRAM;
    second.propertyIndex = 0;
    second.switch_ = "USE_SECOND_PASS";
    second.phase = "shadow-caster";
    second.properties = props;
    return t;
}

// The stand-in effect as an asset, and a material of it with the effect's defaults.
inline IntrusivePtr<EffectAsset> standinEffect() {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName("standin-effect");
    effect->shaders = {standinShader()};
    effect->techniques = {standinTechnique()};
    return effect;
}
inline IntrusivePtr<Material> standinMaterial(EffectAsset *effect) {
    IntrusivePtr<Material> material(new Material());
    IMaterialInfo info;
    info.effectAsset = effect;
    material->initialize(info);
    return material;
}

struct SceneDataDouble final : services::PipelineSceneData {
    bool hasLightProbes() const override { return false; }
    bool hasSkin() const override { return false; }
    bool hasPostSettings() const override { return false; }
    services::Model *getEnabledSkyboxModel() const override { return nullptr; }
    Pass *getOcclusionQueryPass() const override { return occlusionPass; }
    Pass *occlusionPass{nullptr};
};

struct NullBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

// The root over a device with the test runtime as its pipeline, and the program library with the
// stand-in program defined.
struct SceneRig {
    void start(gfx::Device *device, services::PipelineSceneData *sceneData) {
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        auto &s = services::renderServices();
        saved = s;
        s.createRenderGraphPipeline = [this] { return runtime = new ox::test::TestPipelineRuntime(); };
        s.newBatcher2d = [](Root *) { return new NullBatcher(); };
        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        ASSERT_TRUE(root->setRenderPipeline(nullptr));
        globalLayout = device->createDescriptorSetLayout({pipeline::globalDescriptorSetLayout.bindings});
        runtime->device = device;
        runtime->globalLayout = globalLayout.get();
        runtime->sceneData = sceneData;
        lib = std::make_unique<ProgramLib>();
        IShaderInfo shader = standinShader();
        ASSERT_NE(lib->define(shader), nullptr);
    }
    void stop() {
        lib.reset();
        root.reset();
        services::renderServices() = saved;
        globalLayout = nullptr;
    }

    services::RenderServices saved;
    std::unique_ptr<Root> root;
    ox::test::TestPipelineRuntime *runtime{nullptr};
    IntrusivePtr<gfx::DescriptorSetLayout> globalLayout;
    std::unique_ptr<ProgramLib> lib;
};

// Device capabilities a test runs with.
struct Caps {
    uint32_t uboAlignment{256};
    bool instancing{true};
};

class SceneFixture : public se::test::EngineTest {
protected:
    virtual Caps caps() const { return {}; }

    void SetUp() override {
        se::test::EngineTest::SetUp();
        device = new gfx::test::RecordingDevice();
        device->caps().uboOffsetAlignment = caps().uboAlignment;
        device->setFeature(static_cast<gfx::Feature>(1), caps().instancing);
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        rig.start(device, &sceneData);
    }
    void TearDown() override {
        rig.stop();
        device->destroy();
        delete device;
        se::test::EngineTest::TearDown();
    }

    IPassInfoFull description(size_t index = 0) const {
        IPassInfoFull info = standinTechnique().passes[index];
        info.passIndex = static_cast<int32_t>(index);
        return info;
    }
    IntrusivePtr<Pass> makePass(const IPassInfoFull &info) {
        IntrusivePtr<Pass> pass(new Pass(root.get()));
        EXPECT_TRUE(pass->initialize(info));
        return pass;
    }
    static std::vector<float> words(const Pass &pass, uint32_t binding) {
        const IBlockRef &b = pass.getBlocks().at(binding);
        return {b.data, b.data + b.count};
    }

    gfx::test::RecordingDevice *device{nullptr};
    SceneDataDouble sceneData;
    SceneRig rig;
    std::unique_ptr<Root> &root{rig.root};
    ox::test::TestPipelineRuntime *&runtime{rig.runtime};
    std::unique_ptr<ProgramLib> &lib{rig.lib};
};

} // namespace ox::scene::test
