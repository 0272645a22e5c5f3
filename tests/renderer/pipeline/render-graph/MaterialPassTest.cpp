// Material passes while a rendering module is active: their pass, subpass and phase IDs come from
// the layout graph, and their program data, variants, layouts and hash from its program library.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "UnlitShaderFixture.h"
#include "core/assets/EffectAsset.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "scene/PassInstance.h"
#include "scene/SceneFixture.h"

namespace ox::scene::test {
namespace {

// Vertices of the realistic blob: stage "default" with phases "default" and "reflect-map",
// stage "deferred" with subpass "lighting" and its phase "default".
constexpr uint32_t DEFAULT_STAGE = 0;
constexpr uint32_t DEFAULT_PHASE = 1;
constexpr uint32_t REFLECT_PHASE = 2;
constexpr uint32_t DEFERRED_STAGE = 3;
constexpr uint32_t LIGHTING_SUBPASS = 4;
constexpr uint32_t LIGHTING_PHASE = 5;

std::vector<unsigned char> realisticBlob() {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/realistic.layoutgraph", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

IPassInfoFull unlitPass(std::optional<std::string> pass, std::optional<std::string> phase,
                        std::optional<std::string> subpass = std::nullopt) {
    IPassInfoFull info;
    info.program = "unlit";
    info.pass = std::move(pass);
    info.phase = std::move(phase);
    info.subpass = std::move(subpass);
    info.properties.emplace();
    (*info.properties)["mainColor"] = numbers(gfx::Type::FLOAT4, {0.25F, 0.5F, 0.75F, 1.0F});
    (*info.properties)["mainTexture"].type = static_cast<int32_t>(gfx::Type::SAMPLER2D);
    (*info.properties)["mainTexture"].samplerHash = 0;
    return info;
}

class MaterialPassTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_NE(render::Factory::init(device, realisticBlob()), nullptr);
        effect.setName("unlit-effect");
        effect.shaders = {render::unlitShader("unlit")};
        ITechniqueInfo technique;
        technique.passes = {unlitPass(std::nullopt, std::nullopt), unlitPass("default", "reflect-map"),
                            unlitPass("deferred", "default", "lighting")};
        effect.techniques = {technique};
        library()->addEffect(&effect);
    }
    void TearDown() override {
        render::Factory::destroyAll();
        SceneFixture::TearDown();
    }
    static render::NativeProgramLibrary *library() {
        return static_cast<render::NativeProgramLibrary *>(render::getProgramLibrary());
    }

    EffectAsset effect;
};

TEST_F(MaterialPassTest, ResolvesItsIDsAndTakesEverythingFromTheGraphLibrary) {
    IntrusivePtr<Pass> pass = makePass(unlitPass(std::nullopt, std::nullopt));
    EXPECT_EQ(pass->getPassID(), DEFAULT_STAGE);
    EXPECT_EQ(pass->getSubpassID(), UNRESOLVED_ID);
    EXPECT_EQ(pass->getPhaseID(), DEFAULT_PHASE);
    EXPECT_EQ(pass->getShaderInfo(), &library()->getProgramInfo(DEFAULT_PHASE, "unlit"));

    // Only the material set's block gets host memory: one vec4, holding the property's value.
    ASSERT_NE(pass->getRootBlock(), nullptr);
    EXPECT_EQ(pass->getRootBlock()->byteLength(), 16U);
    const uint32_t color = pass->getHandle("mainColor");
    EXPECT_EQ(color, library()->getHandleMap(DEFAULT_PHASE, "unlit").at("mainColor"));
    EXPECT_EQ(std::get<Vec4>(pass->getUniform(color)), Vec4(0.25F, 0.5F, 0.75F, 1.0F));
    // The material set's sampler list (not the program's flat one, which is empty) is reset.
    const int32_t texture = pass->getBinding("mainTexture");
    ASSERT_GE(texture, 0);
    EXPECT_NE(pass->getDescriptorSet()->getSampler(texture, 0), nullptr);

    MacroRecord defines = pass->getDefines();
    ASSERT_NE(pass->getShader(), nullptr);
    EXPECT_EQ(pass->getShader(), library()->getProgramVariant(device, DEFAULT_PHASE, "unlit", defines)->getShader());
    EXPECT_EQ(pass->getPipelineLayout(), library()->getPipelineLayout(device, DEFAULT_PHASE, "unlit"));
    EXPECT_EQ(pass->getLocalSetLayout(), library()->localDescriptorSetLayout.get());
    EXPECT_EQ(pass->getHash(), Pass::getPassHash(pass));

    IntrusivePtr<Pass> lighting = makePass(unlitPass("deferred", "default", "lighting"));
    EXPECT_EQ(lighting->getPassID(), DEFERRED_STAGE);
    EXPECT_EQ(lighting->getSubpassID(), LIGHTING_SUBPASS);
    EXPECT_EQ(lighting->getSubpassOrPassID(), LIGHTING_SUBPASS);
    EXPECT_EQ(lighting->getPhaseID(), LIGHTING_PHASE);
    ASSERT_NE(lighting->getShader(), nullptr);
}

TEST_F(MaterialPassTest, ThePhaseEntersTheHashAndVariantsComeFromTheGraphLibrary) {
    IntrusivePtr<Pass> main = makePass(unlitPass(std::nullopt, std::nullopt));
    IntrusivePtr<Pass> reflect = makePass(unlitPass("default", "reflect-map"));
    EXPECT_EQ(reflect->getPhaseID(), REFLECT_PHASE);
    // Same states and variant key; only the phase differs.
    EXPECT_NE(main->getHash(), reflect->getHash());

    const MacroRecord before = main->getDefines();
    gfx::Shader *textured = main->getShaderVariant({{"USE_TEXTURE", true}});
    ASSERT_NE(textured, nullptr);
    EXPECT_NE(textured, main->getShader());
    MacroRecord defines{{"USE_TEXTURE", true}};
    EXPECT_EQ(textured, library()->getProgramVariant(device, DEFAULT_PHASE, "unlit", defines)->getShader());
    EXPECT_EQ(main->getDefines(), before);
}

TEST_F(MaterialPassTest, UnresolvedNamesStopInitialisationWithTheirError) {
    struct Case {
        IPassInfoFull info;
        const char *error;
        uint32_t passID;
    };
    const Case cases[] = {
        {unlitPass("missing", std::nullopt), "Invalid pass ID", UNRESOLVED_ID},
        {unlitPass("deferred", "default", "missing"), "Invalid subpass ID", DEFERRED_STAGE},
        {unlitPass("default", "missing"), "Invalid phase ID", DEFAULT_STAGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        IntrusivePtr<Pass> pass(new Pass(root.get()));
        bool ok = true;
        const auto lines = se::test::logLines([&] { ok = pass->initialize(c.info); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(logged(lines, c.error));
        EXPECT_EQ(pass->getPassID(), c.passID);
        EXPECT_EQ(pass->getDescriptorSet(), nullptr);
        EXPECT_EQ(pass->getShader(), nullptr);
    }
}

TEST_F(MaterialPassTest, AFailedVariantKeepsTheCompiledShader) {
    IntrusivePtr<Pass> pass = makePass(unlitPass(std::nullopt, std::nullopt));
    gfx::Shader *compiled = pass->getShader();
    const uint32_t hash = pass->getHash();
    ASSERT_NE(compiled, nullptr);
    // A define whose name would inject shader text is refused by the library.
    pass->getDefines()["USE_TEXTURE\n#define X"] = true;
    auto &program = library()->programGroups.find(DEFAULT_PHASE)->second.programs.find("unlit")->second;
    program.programInfo.defines.at(0).name = "USE_TEXTURE\n#define X";
    bool ok = true;
    const auto lines = se::test::logLines([&] { ok = pass->tryCompile(); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(logged(lines, "create shader unlit failed"));
    EXPECT_EQ(pass->getShader(), compiled);
    EXPECT_EQ(pass->getHash(), hash);
}

TEST_F(MaterialPassTest, AnInstanceKeepsTheParentsIDsAndCopiesItsMaterialTextures) {
    IntrusivePtr<Pass> parent = makePass(unlitPass("deferred", "default", "lighting"));
    const IPassInfoFull full = parent->getPassInfoFull();
    EXPECT_EQ(full.passID, DEFERRED_STAGE);
    EXPECT_EQ(full.subpassID, LIGHTING_SUBPASS);
    EXPECT_EQ(full.phaseID, LIGHTING_PHASE);

    const int32_t binding = parent->getBinding("mainTexture");
    ASSERT_GE(binding, 0);
    IntrusivePtr<gfx::Texture> texture(device->createTexture(gfx::TextureInfo{}));
    parent->bindTexture(binding, texture);
    IntrusivePtr<PassInstance> instance(new PassInstance(parent, nullptr));
    EXPECT_EQ(instance->getPassID(), DEFERRED_STAGE);
    EXPECT_EQ(instance->getSubpassID(), LIGHTING_SUBPASS);
    EXPECT_EQ(instance->getPhaseID(), LIGHTING_PHASE);
    EXPECT_EQ(instance->getDescriptorSet()->getTexture(binding, 0), texture.get());
    EXPECT_EQ(instance->getShader(), parent->getShader());
}

} // namespace
} // namespace ox::scene::test
