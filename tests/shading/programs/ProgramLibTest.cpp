#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "application/ApplicationManager.h"
#include "core/Root.h"
#include "core/assets/EffectAsset.h"
#include "shading/programs/ProgramLib.h"
#include "gfx/base/SPIRVUtils.h"
#include "gfx/empty/EmptyDevice.h"
#include "shading/layouts/Define.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/TestPipelineRuntime.h"
#include "support/TempDir.h"
#include "support/CaptureStdout.h"
#include "support/StubApplication.h"

namespace ox {
namespace {

// GLSL 4.50 bodies; the library puts the macro lines in front and the test adds "#version 450".
constexpr const char *UNLIT_VERT = R"(
layout(location = 0) in vec3 a_position;
#if USE_COLOR
layout(location = 1) in vec4 a_color;
layout(location = 0) out vec4 v_color;
#endif
layout(set = 2, binding = 0) uniform OXLocal { mat4 ox_matWorld; };
void main() {
#if USE_COLOR
  v_color = a_color;
#endif
  gl_Position = ox_matWorld * vec4(a_position, float(TINT_LEVEL + CC_EFFECT_USED_VERTEX_UNIFORM_VECTORS));
}
)";
constexpr const char *UNLIT_FRAG = R"(
layout(set = 1, binding = 0) uniform Constants { vec4 mainColor; };
layout(set = 1, binding = 1) uniform sampler2D mainTexture;
#if USE_COLOR
layout(location = 0) in vec4 v_color;
#endif
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = mainColor * texture(mainTexture, vec2(0.5));
#if USE_COLOR
  fragColor *= v_color;
#endif
}
)";

IShaderInfo unlitShader(uint32_t hash = 1001) {
    IShaderInfo s;
    s.name = "builtin-unlit|unlit-vs:vert|unlit-fs:frag";
    s.hash = hash;
    s.glsl4 = {UNLIT_VERT, UNLIT_FRAG, std::nullopt};
    s.builtins.locals.blocks = {{"OXLocal", {}}, {"OXNoSuchBlock", {}}};
    s.builtins.globals.blocks = {{"OXGlobal", {}}};
    s.builtins.globals.samplerTextures = {{"ox_environment", {}}};
    s.builtins.statistics = {{"CC_EFFECT_USED_VERTEX_UNIFORM_VECTORS", 4}};
    IDefineInfo useColor;
    useColor.name = "USE_COLOR";
    useColor.type = "boolean";
    IDefineInfo tint;
    tint.name = "TINT_LEVEL";
    tint.type = "number";
    tint.range = std::vector<int32_t>{0, 3};
    s.defines = {useColor, tint};
    s.attributes.resize(2);
    s.attributes[0].name = "a_position";
    s.attributes[0].format = gfx::Format::RGB32F;
    s.attributes[0].stream = 5; // the library always uses stream 0
    s.attributes[1].name = "a_color";
    s.attributes[1].format = gfx::Format::RGBA32F;
    s.attributes[1].location = 1;
    s.attributes[1].defines = {"USE_COLOR"};
    s.blocks.resize(1);
    s.blocks[0].binding = 0;
    s.blocks[0].name = "Constants";
    s.blocks[0].members = {{"mainColor", gfx::Type::FLOAT4, 1}};
    s.blocks[0].stageFlags = gfx::ShaderStageFlagBit::FRAGMENT;
    s.samplerTextures.resize(1);
    s.samplerTextures[0].binding = 1;
    s.samplerTextures[0].name = "mainTexture";
    s.samplerTextures[0].type = gfx::Type::SAMPLER2D;
    s.samplerTextures[0].count = 1;
    s.samplerTextures[0].stageFlags = gfx::ShaderStageFlagBit::FRAGMENT;
    return s;
}

class ProgramLibTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.initialize(gfx::DeviceInfo{}));
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        lib = std::make_unique<ProgramLib>();
        runtime.device = &device;
        globalLayout = device.createDescriptorSetLayout({pipeline::globalDescriptorSetLayout.bindings});
        runtime.globalLayout = globalLayout.get();
        runtime.macros = {{"OX_USE_HDR", true}};
        runtime.constantMacros = "#define OX_PLATFORM_LINUX 1\n";
    }
    void TearDown() override {
        lib.reset();
        globalLayout = nullptr;
        device.destroy();
    }
    gfx::Shader *variant(MacroRecord defines) {
        return lib->getGFXShader(&device, unlit.name, defines, &runtime);
    }

    gfx::EmptyDevice device;
    IntrusivePtr<gfx::DescriptorSetLayout> globalLayout;
    ox::test::TestPipelineRuntime runtime;
    std::unique_ptr<ProgramLib> lib;
    IShaderInfo unlit = unlitShader();
};

TEST_F(ProgramLibTest, DefineBuildsOneTemplateInfoPerHash) {
    EXPECT_EQ(ProgramLib::getInstance(), lib.get());
    std::string out;
    IProgramInfo *tmpl = nullptr;
    out = ox::test::captureStdout([&] { tmpl = lib->define(unlit); });
    ASSERT_NE(tmpl, nullptr);
    EXPECT_NE(out.find("builtin UBO 'OXNoSuchBlock' not available !"), std::string::npos);
    EXPECT_EQ(lib->define(unlit), tmpl) << "same name and hash: nothing copied";
    EXPECT_TRUE(lib->hasProgram(unlit.name));
    EXPECT_EQ(lib->getTemplate("other"), nullptr);

    ITemplateInfo *info = lib->getTemplateInfo(unlit.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->samplerStartBinding, 1);
    EXPECT_EQ(info->blockSizes, std::vector<int32_t>{16});
    ASSERT_EQ(info->bindings.size(), 2U);
    EXPECT_EQ(info->bindings[1].descriptorType, gfx::DescriptorType::SAMPLER_TEXTURE);
    ASSERT_EQ(info->shaderInfo.blocks.size(), 2U);
    EXPECT_EQ(info->shaderInfo.blocks[0].name, "OXLocal") << "local built-ins go in front";
    EXPECT_EQ(info->shaderInfo.blocks[1].set, pipeline::materialSet);
    EXPECT_EQ(info->gfxAttributes[0].stream, 0U);
    EXPECT_EQ(info->handleMap.count("mainColor"), 1U);

    gfx::DescriptorSetLayout *local = lib->getDescriptorSetLayout(&device, unlit.name, true);
    gfx::DescriptorSetLayout *material = lib->getDescriptorSetLayout(&device, unlit.name);
    EXPECT_NE(local, nullptr);
    EXPECT_NE(material, local);
    EXPECT_EQ(lib->getDescriptorSetLayout(&device, unlit.name, true), local);

    IShaderInfo changed = unlitShader(2002);
    EXPECT_EQ(lib->define(changed), tmpl) << "a new hash overwrites the template in place";
    EXPECT_EQ(tmpl->hash, 2002U);
    EXPECT_NE(lib->getTemplateInfo(unlit.name), info);
}

// A mistake in an effect's text is reported at its line in that text, whatever the library put
// before it, with the shader and the stage named.
TEST_F(ProgramLibTest, CompileErrorsCountLinesInTheEffectsOwnText) {
    IShaderInfo typo = unlitShader(3003);
    typo.name = "typo|unlit-vs:vert|typo-fs:frag";
    typo.glsl4.frag = "layout(location = 0) out vec4 o;\n\nvoid main() { o = vec4(nll); }\n";
    ASSERT_NE(lib->define(typo), nullptr);
    MacroRecord defines{{"USE_COLOR", true}};
    gfx::Shader *shader = lib->getGFXShader(&device, typo.name, defines, &runtime);
    ASSERT_NE(shader, nullptr);
    gfx::SPIRVUtils utils;
    utils.initialize(2);
    const std::string log = test::captureStdout([&] {
        EXPECT_FALSE(utils.compileGLSL(gfx::ShaderStageFlagBit::FRAGMENT, "#version 450\n" + shader->getStages()[1].source,
                                       shader->getName()));
    });
    utils.destroy();
    EXPECT_NE(log.find("GLSL Parsing Failed: " + shader->getName() + ", fragment stage"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: 0:3: 'nll' : undeclared identifier"), std::string::npos) << log;
}

TEST_F(ProgramLibTest, VariantsAreCachedPerKeyAndCompile) {
    ASSERT_NE(lib->define(unlit), nullptr);
    MacroRecord plainDefines;
    gfx::Shader *plain = lib->getGFXShader(&device, unlit.name, plainDefines, &runtime);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plainDefines.count("OX_USE_HDR"), 1U) << "the pipeline's macros are merged into the defines";
    EXPECT_EQ(variant({}), plain);
    gfx::Shader *colored = variant({{"USE_COLOR", true}, {"TINT_LEVEL", int32_t{2}}});
    ASSERT_NE(colored, nullptr);
    EXPECT_NE(colored, plain);
    EXPECT_EQ(variant({{"USE_COLOR", std::string("false")}}), plain) << "\"false\" writes the same 0 line";
    EXPECT_EQ(colored->getName(), unlit.name + "|USE_COLOR1|TINT_LEVEL2");
    EXPECT_EQ(colored->getAttributes().size(), 2U);
    EXPECT_EQ(plain->getAttributes().size(), 1U);

    ITemplateInfo *info = lib->getTemplateInfo(unlit.name);
    ASSERT_NE(info->pipelineLayout, nullptr);
    EXPECT_EQ(info->shaderInfo.blocks.front().name, "OXGlobal") << "global built-ins merged with the first variant";
    EXPECT_EQ(info->shaderInfo.samplerTextures.front().name, "ox_environment");

    gfx::SPIRVUtils utils;
    utils.initialize(2);
    for (gfx::Shader *shader : {plain, colored}) {
        const auto &stages = shader->getStages();
        ASSERT_EQ(stages.size(), 2U);
        EXPECT_EQ(stages[0].source.rfind("#define OX_PLATFORM_LINUX 1\n#define CC_EFFECT_USED_VERTEX_UNIFORM_VECTORS 4\n\n#define USE_COLOR ", 0), 0U);
        for (const auto &stage : stages) {
            EXPECT_TRUE(utils.compileGLSL(stage.stage, "#version 450\n" + stage.source)) << shader->getName();
        }
    }
    // The material block as the compiler sees it, checked with an independent reflector.
    ASSERT_TRUE(utils.compileGLSL(gfx::ShaderStageFlagBit::FRAGMENT, "#version 450\n" + colored->getStages()[1].source));
    const ox::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir.file("unlit-frag.spv");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(utils.getOutputData()),
               static_cast<std::streamsize>(utils.getOutputSize() * sizeof(uint32_t)));
    utils.destroy();
    std::string reflection;
    if (FILE *pipe = popen(("spirv-cross " + path + " --reflect").c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) reflection.append(buffer, n);
        pclose(pipe);
    }
    // The compiler strips names: compare the block size, sets and bindings with the template info.
    std::erase_if(reflection, [](char c) { return c == ' ' || c == '\n'; });
    const std::string ubo = "\"block_size\":" + std::to_string(info->blockSizes[0]) + ",\"set\":1,\"binding\":0";
    EXPECT_NE(reflection.find(ubo), std::string::npos) << reflection;
    EXPECT_NE(reflection.find("\"type\":\"sampler2D\""), std::string::npos);
    EXPECT_NE(reflection.find("\"set\":1,\"binding\":" + std::to_string(info->bindings[1].binding)), std::string::npos);
}

TEST_F(ProgramLibTest, APrecomputedKeyFindsTheSameVariant) {
    ASSERT_NE(lib->define(unlit), nullptr);
    MacroRecord defines{{"USE_COLOR", true}, {"TINT_LEVEL", int32_t{1}}};
    gfx::Shader *built = variant(defines);
    ASSERT_NE(built, nullptr);
    std::string key = lib->getKey(unlit.name, defines);
    MacroRecord unused;
    EXPECT_EQ(lib->getGFXShader(&device, unlit.name, unused, &runtime, &key), built)
        << "the key alone picks the cached variant";
    EXPECT_EQ(unused.count("OX_USE_HDR"), 1U) << "the pipeline's macros are still merged";
    EXPECT_EQ(lib->getGFXShader(&device, "missing", unused, &runtime, &key), nullptr) << "unknown program";
    std::string otherKey = lib->getKey(unlit.name, {{"TINT_LEVEL", int32_t{2}}});
    MacroRecord tint2{{"TINT_LEVEL", int32_t{2}}};
    gfx::Shader *fresh = lib->getGFXShader(&device, unlit.name, tint2, &runtime, &otherKey);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, built);
    EXPECT_EQ(variant({{"TINT_LEVEL", int32_t{2}}}), fresh) << "built under the given key";
}

TEST_F(ProgramLibTest, DestroyByDefinesMatchesWholeSegments) {
    IShaderInfo shader = unlitShader();
    shader.defines[1].range = std::vector<int32_t>{0, 15};
    ASSERT_NE(lib->define(shader), nullptr);
    gfx::Shader *one = variant({{"TINT_LEVEL", int32_t{1}}});
    gfx::Shader *ten = variant({{"TINT_LEVEL", int32_t{10}}});
    ASSERT_NE(one, ten);
    lib->destroyShaderByDefines({});
    lib->destroyShaderByDefines({{"USE_COLOR", true}});
    EXPECT_EQ(variant({{"TINT_LEVEL", int32_t{10}}}), ten) << "nothing matched, nothing destroyed";
    lib->destroyShaderByDefines({{"TINT_LEVEL", int32_t{1}}});
    EXPECT_EQ(variant({{"TINT_LEVEL", int32_t{10}}}), ten) << "TINT_LEVEL1 spares TINT_LEVEL10";
    EXPECT_NE(variant({{"TINT_LEVEL", int32_t{1}}}), nullptr);
}

// A define the macros cannot be made of is one report, whether found at define or at a variant.
TEST_F(ProgramLibTest, BadProgramsBuildNothing) {
    IShaderInfo broken = unlitShader();
    broken.defines[1].range.reset();
    IProgramInfo *tmpl = reinterpret_cast<IProgramInfo *>(1);
    const std::string out = ox::test::captureStdout([&] { tmpl = lib->define(broken); });
    EXPECT_EQ(tmpl, nullptr);
    EXPECT_NE(out.find("Attempted to access the value of an uninitialized optional object."), std::string::npos);
    EXPECT_EQ(out.find("[ERROR] file "), out.rfind("[ERROR] file ")) << "one report: " << out;
    EXPECT_FALSE(lib->hasProgram(broken.name));

    IShaderInfo noOptions = unlitShader(1002);
    noOptions.name = "no-options|unlit-vs:vert|unlit-fs:frag";
    IDefineInfo mode;
    mode.name = "MODE";
    mode.type = "string";
    mode.options = std::vector<std::string>{};
    noOptions.defines.push_back(mode);
    ASSERT_NE(lib->define(noOptions), nullptr);
    MacroRecord modeAbsent;
    const std::string variantOut = ox::test::captureStdout(
        [&] { EXPECT_EQ(lib->getGFXShader(&device, noOptions.name, modeAbsent, &runtime), nullptr); });
    EXPECT_NE(variantOut.find("uninitialized optional object. define: MODE"), std::string::npos) << variantOut;
    EXPECT_EQ(variantOut.find("[ERROR] file "), variantOut.rfind("[ERROR] file ")) << "one report: " << variantOut;
    MacroRecord defines;
    EXPECT_EQ(lib->getGFXShader(&device, broken.name, defines, &runtime), nullptr);
    EXPECT_EQ(lib->getTemplateInfo("missing"), nullptr);
    EXPECT_EQ(lib->getDescriptorSetLayout(&device, "missing"), nullptr);
    EXPECT_EQ(getDeviceShaderVersion(&device), std::string("glsl4"));
}

TEST(ProgramLibLifetime, InstanceFollowsTheObject) {
    EXPECT_EQ(ProgramLib::getInstance(), nullptr);
    {
        ProgramLib lib;
        EXPECT_EQ(ProgramLib::getInstance(), &lib);
    }
    EXPECT_EQ(ProgramLib::getInstance(), nullptr);
}

struct NullBatcher final : services::Batcher2d {
    bool initialize() override { return true; }
    void update() override {}
    void uploadBuffers() override {}
    void reset() override {}
};

// Effects loaded with a started engine: the library defines their shaders and builds the
// variants their combinations name on the root's device and pipeline.
class EffectLoadingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.initialize(gfx::DeviceInfo{}));
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        auto &s = services::renderServices();
        saved = s;
        s.createRenderGraphPipeline = [this] { return runtime = new ox::test::TestPipelineRuntime(); };
        s.newBatcher2d = [](Root *) { return new NullBatcher(); };
        root = std::make_unique<Root>(&device);
        root->initialize(nullptr);
        ASSERT_TRUE(root->setRenderPipeline(nullptr));
        globalLayout = device.createDescriptorSetLayout({pipeline::globalDescriptorSetLayout.bindings});
        runtime->device = &device;
        runtime->globalLayout = globalLayout.get();
        runtime->macros = {{"OX_USE_HDR", true}};
        runtime->constantMacros = "#define OX_PLATFORM_LINUX 1\n";
        lib = std::make_unique<ProgramLib>();
        ApplicationManager::getInstance()->createApplication<test::SchedulerApplication>(0, nullptr);
    }
    void TearDown() override {
        ApplicationManager::getInstance()->releaseAllApplications();
        EffectAsset::remove("builtin-unlit");
        OXObject::deferredDestroy(); // what a frame's end does with destroyed effects
        lib.reset();
        root.reset();
        services::renderServices() = saved;
        globalLayout = nullptr;
        device.destroy();
    }

    gfx::EmptyDevice device;
    services::RenderServices saved;
    std::unique_ptr<Root> root;
    ox::test::TestPipelineRuntime *runtime{nullptr};
    IntrusivePtr<gfx::DescriptorSetLayout> globalLayout;
    std::unique_ptr<ProgramLib> lib;
};

TEST_F(EffectLoadingTest, LoadingDefinesAndPrecompilesTheCombinations) {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName("builtin-unlit");
    effect->shaders = {unlitShader()};
    effect->techniques.resize(1);
    effect->techniques[0].passes.resize(1);
    effect->techniques[0].passes[0].program = effect->shaders[0].name;
    effect->combinations = {IPreCompileInfo{{"USE_COLOR", std::vector<bool>{true, false}},
                                            {"TINT_LEVEL", std::vector<int32_t>{0, 1, 2}}}};
    effect->onLoaded();
    IProgramInfo *tmpl = lib->getTemplate(effect->shaders[0].name);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(tmpl->effectName, "builtin-unlit");
    EXPECT_EQ(EffectAsset::get("builtin-unlit"), effect.get());

    // Variants built from now on carry a marker line; the precompiled ones were built before it.
    runtime->constantMacros = "#define OX_MARK 1\n";
    gfx::SPIRVUtils utils;
    utils.initialize(2);
    std::vector<gfx::Shader *> seen;
    for (bool color : {true, false}) {
        for (int32_t tint : {0, 1, 2}) {
            MacroRecord defines{{"USE_COLOR", color}, {"TINT_LEVEL", tint}};
            gfx::Shader *shader = lib->getGFXShader(&device, tmpl->name, defines, runtime);
            ASSERT_NE(shader, nullptr);
            EXPECT_EQ(std::find(seen.begin(), seen.end(), shader), seen.end());
            seen.push_back(shader);
            for (const auto &stage : shader->getStages()) {
                EXPECT_EQ(stage.source.find("OX_MARK"), std::string::npos) << shader->getName() << " was precompiled";
                EXPECT_TRUE(utils.compileGLSL(stage.stage, "#version 450\n" + stage.source)) << shader->getName();
            }
        }
    }
    utils.destroy();
    MacroRecord other{{"TINT_LEVEL", int32_t{3}}};
    gfx::Shader *late = lib->getGFXShader(&device, tmpl->name, other, runtime);
    ASSERT_NE(late, nullptr);
    EXPECT_NE(late->getStages()[0].source.find("OX_MARK"), std::string::npos) << "not in the combinations";
    EXPECT_TRUE(effect->destroy());
    EXPECT_EQ(EffectAsset::get("builtin-unlit"), nullptr);
}

TEST_F(EffectLoadingTest, TheLibraryIsTheEffectsOnlyWhileItLives) {
    EXPECT_NE(EffectAsset::getProgramLibrary(), nullptr);
    lib.reset();
    EXPECT_EQ(EffectAsset::getProgramLibrary(), nullptr);
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName("builtin-unlit");
    effect->shaders = {unlitShader()};
    effect->combinations = {IPreCompileInfo{{"USE_COLOR", std::vector<bool>{true}}}};
    const std::string out = ox::test::captureStdout([&] { effect->onLoaded(); });
    EXPECT_NE(out.find("no program library"), std::string::npos) << out;
    lib = std::make_unique<ProgramLib>();
    EXPECT_FALSE(lib->hasProgram(effect->shaders[0].name));
    lib->registerEffect(nullptr);
    lib->registerEffect(effect.get());
    EXPECT_TRUE(lib->hasProgram(effect->shaders[0].name));
}

} // namespace
} // namespace ox

namespace ox {
namespace {

TEST(ProgramLibVersion, ShaderVersionFollowsTheDeviceApi) {
    gfx::test::RecordingDevice device;
    const std::vector<std::pair<uint32_t, std::string>> cases{{0, "glsl4"}, {1, "glsl1"}, {2, "glsl3"}, {3, "glsl4"},
                                                              {5, "glsl4"}, {6, "glsl1"}, {7, "glsl3"}, {8, "glsl4"}};
    for (const auto &[api, version] : cases) {
        device.setGfxAPI(static_cast<gfx::API>(api));
        EXPECT_EQ(getDeviceShaderVersion(&device), version) << api;
    }
    EXPECT_EQ(getDeviceShaderVersion(nullptr), std::string("glsl4"));
}

} // namespace
} // namespace ox
