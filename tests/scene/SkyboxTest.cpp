#include <map>

#include "SceneFixture.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/TextureCube.h"
#include "scene/Ambient.h"
#include "scene/MaterialInstance.h"
#include "scene/Model.h"
#include "scene/Skybox.h"

namespace ox::scene::test {
namespace {

constexpr uint32_t ENVIRONMENT_BINDING = 5;
constexpr uint32_t DIFFUSE_BINDING = 7;

struct RecordingGlobalSet final : pipeline::GlobalDSManager {
    void bindSampler(uint32_t binding, gfx::Sampler *sampler) override { samplers[binding] = sampler; }
    void bindTexture(uint32_t binding, gfx::Texture *texture) override { textures[binding] = texture; }
    void update() override { ++updates; }
    std::map<uint32_t, gfx::Sampler *> samplers;
    std::map<uint32_t, gfx::Texture *> textures;
    int updates{0};
};

struct ModeSceneData final : services::PipelineSceneData {
    bool hasLightProbes() const override { return false; }
    bool hasSkin() const override { return false; }
    bool hasPostSettings() const override { return false; }
    services::Model *getEnabledSkyboxModel() const override { return nullptr; }
    bool isHDR() const override { return hdr; }
    void setHDR(bool value) override { hdr = value; }
    Ambient *getAmbient() override { return &ambient; }
    bool hdr{false};
    Ambient ambient;
};

IntrusivePtr<TextureCube> cube(bool rgbe = false, uint32_t levels = 1) {
    IntrusivePtr<TextureCube> map(new TextureCube());
    map->reset({4, 4, std::nullopt, levels, std::nullopt, std::nullopt});
    map->isRGBE = rgbe;
    return map;
}

class SkyboxTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        builtins = std::make_unique<BuiltinResMgr>();
        ASSERT_TRUE(builtins->initBuiltinRes());
        defaultCube = dynamic_cast<TextureCube *>(builtins->getAsset("default-cube-texture"));
        ASSERT_TRUE(defaultCube);
        effect = new EffectAsset(); // stands in for the engine's sky effect
        effect->setName("pipeline/skybox");
        effect->shaders = {standinShader()};
        effect->techniques = {standinTechnique()};
        EffectAsset::registerAsset(effect);
        runtime->sceneData = &modes;
        runtime->globalSet = &globalSet;
    }
    void TearDown() override {
        skybox.reset();
        EffectAsset::remove(effect);
        effect = nullptr;
        builtins.reset();
        SceneFixture::TearDown();
    }
    int32_t macroInt(const char *name) const {
        const auto it = runtime->macros.find(name);
        return it != runtime->macros.end() && std::holds_alternative<int32_t>(it->second)
                   ? std::get<int32_t>(it->second)
                   : -100;
    }
    bool macroBool(const char *name) const { return std::get<bool>(runtime->macros.at(name)); }

    std::unique_ptr<BuiltinResMgr> builtins;
    TextureCube *defaultCube{nullptr};
    IntrusivePtr<EffectAsset> effect;
    ModeSceneData modes;
    RecordingGlobalSet globalSet;
    std::unique_ptr<Skybox> skybox{std::make_unique<Skybox>()};
    IntrusivePtr<SkyboxInfo> info{new SkyboxInfo()};
};

TEST_F(SkyboxTest, ActivationWithoutMapsUsesTheDefaultCube) {
    defaultCube->isRGBE = true;
    info->setEnabled(true);
    info->activate(skybox.get());
    EXPECT_EQ(globalSet.textures[ENVIRONMENT_BINDING], defaultCube->getGFXTexture());
    EXPECT_EQ(globalSet.textures[DIFFUSE_BINDING], defaultCube->getGFXTexture());
    EXPECT_NE(globalSet.samplers[ENVIRONMENT_BINDING], nullptr);
    EXPECT_GT(globalSet.updates, 0);
    EXPECT_EQ(macroInt("OX_USE_IBL"), 0);
    EXPECT_EQ(macroInt("OX_USE_DIFFUSEMAP"), 0);
    EXPECT_TRUE(macroBool("OX_USE_HDR"));
    EXPECT_TRUE(modes.hdr);
    EXPECT_EQ(skybox->getEnvmap(), defaultCube);

    ASSERT_TRUE(skybox->getMaterial());
    const auto &passes = skybox->getMaterial()->getParent()->getPasses();
    ASSERT_TRUE(passes && !passes->empty());
    EXPECT_EQ(std::get<bool>((*passes)[0]->getDefines().at("USE_RGBE_CUBEMAP")), true);
    ASSERT_TRUE(skybox->getModel());
    EXPECT_EQ(skybox->getModel()->getSubModels().size(), 1U); // the box
    defaultCube->isRGBE = false;
}

TEST_F(SkyboxTest, LightingMacrosFollowTheMapsAndFlags) {
    struct Case {
        bool useIBL;
        bool rgbe;
        bool useDiffuseMap;
        bool diffuse;
        int32_t ibl;
        int32_t diffuseMacro;
    };
    const Case cases[] = {
        {true, true, true, true, 2, 2},   {true, false, true, true, 1, 1},  {true, true, false, true, 2, 0},
        {true, true, true, false, 2, 0},  {false, true, true, true, 0, 0},
    };
    skybox->activate();
    for (const Case &c : cases) {
        IntrusivePtr<TextureCube> env = cube(c.rgbe);
        IntrusivePtr<TextureCube> diffuse = cube();
        skybox->setUseIBL(c.useIBL);
        skybox->setUseDiffuseMap(c.useDiffuseMap); // clears the diffuse maps
        skybox->setEnvMaps(nullptr, env);
        if (c.diffuse) skybox->setDiffuseMap(diffuse);
        EXPECT_EQ(macroInt("OX_USE_IBL"), c.ibl) << c.useIBL << c.rgbe << c.useDiffuseMap << c.diffuse;
        EXPECT_EQ(macroInt("OX_USE_DIFFUSEMAP"), c.diffuseMacro) << c.useIBL << c.rgbe << c.useDiffuseMap << c.diffuse;
    }
}

TEST_F(SkyboxTest, MacrosOfAnotherTypeAreLeftAndOnlyChangesAfterActivationNotify) {
    runtime->macros["OX_USE_IBL"] = true;
    const int before = runtime->stateChanges;
    skybox->setUseIBL(true); // not activated: no notification
    EXPECT_EQ(runtime->stateChanges, before);
    EXPECT_TRUE(macroBool("OX_USE_IBL"));
    skybox->activate();
    const int afterActivation = runtime->stateChanges;
    skybox->updatePipeline(); // nothing changed
    EXPECT_EQ(runtime->stateChanges, afterActivation);
    skybox->setUseDiffuseMap(true);
    skybox->setDiffuseMap(cube());
    EXPECT_EQ(macroInt("OX_USE_DIFFUSEMAP"), 1);
    EXPECT_EQ(runtime->stateChanges, afterActivation + 1);
    EXPECT_TRUE(macroBool("OX_USE_IBL"));
}

TEST_F(SkyboxTest, AReflectionMapWinsBindingFiveAndTheConvolutionMacro) {
    skybox->activate();
    IntrusivePtr<TextureCube> env = cube(false, 3);
    IntrusivePtr<TextureCube> reflection = cube();
    reflection->_mipmapMode = TextureCube::MIPMAP_MODE_BAKED_ATLAS;
    skybox->setEnvmap(env);
    EXPECT_EQ(modes.ambient.mipmapCount, 3);
    EXPECT_EQ(globalSet.textures[ENVIRONMENT_BINDING], env->getGFXTexture());
    EXPECT_FALSE(macroBool("OX_IBL_CONVOLUTED"));
    skybox->setReflectionMaps(nullptr, reflection);
    EXPECT_EQ(globalSet.textures[ENVIRONMENT_BINDING], reflection->getGFXTexture());
    EXPECT_TRUE(macroBool("OX_IBL_CONVOLUTED"));
}

TEST_F(SkyboxTest, LightingTypeNeedsAnEnvironmentMap) {
    info->activate(skybox.get());
    const auto lines = se::test::logLines([&] { info->setEnvLightingType(EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION); });
    EXPECT_TRUE(logged(lines, "15001"));
    EXPECT_EQ(info->getEnvLightingType(), EnvironmentLightingType::HEMISPHERE_DIFFUSE);
    EXPECT_FALSE(skybox->isUseIBL());

    IntrusivePtr<TextureCube> env = cube(true);
    info->setEnvmap(env);
    info->setEnvLightingType(EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION);
    EXPECT_TRUE(skybox->isUseIBL() && skybox->isUseDiffuseMap());
    info->setDiffuseMap(cube());
    EXPECT_EQ(macroInt("OX_USE_DIFFUSEMAP"), 2);
    info->setEnvmap(cube(true)); // drops the runtime object's diffuse maps
    EXPECT_EQ(skybox->getDiffuseMap(), nullptr);
    EXPECT_EQ(macroInt("OX_USE_DIFFUSEMAP"), 0);

    const auto cleared = se::test::logLines([&] { info->setEnvmap(nullptr); });
    EXPECT_TRUE(logged(cleared, "15001"));
    EXPECT_EQ(info->getEnvLightingType(), EnvironmentLightingType::HEMISPHERE_DIFFUSE);
    EXPECT_EQ(macroInt("OX_USE_IBL"), 0);
}

TEST_F(SkyboxTest, SwitchingToHDRReadsAndAppliesTheHDRSlots) {
    info->_useHDR = false;
    IntrusivePtr<TextureCube> hdrEnv = cube(true);
    IntrusivePtr<TextureCube> ldrDiffuse = cube();
    info->_envmapHDR = hdrEnv;
    info->activate(skybox.get());
    info->setDiffuseMap(ldrDiffuse); // LDR mode: the LDR slot
    EXPECT_EQ(info->_diffuseMapLDR, ldrDiffuse);
    EXPECT_EQ(info->getDiffuseMap(), ldrDiffuse.get());
    EXPECT_EQ(info->_diffuseMapHDR, nullptr);

    info->setUseHDR(true);
    EXPECT_TRUE(modes.hdr);
    EXPECT_EQ(info->getEnvmap(), hdrEnv.get());
    EXPECT_EQ(skybox->getEnvmap(), hdrEnv.get());
    EXPECT_EQ(globalSet.textures[ENVIRONMENT_BINDING], hdrEnv->getGFXTexture());
    EXPECT_TRUE(macroBool("OX_USE_HDR"));
}

TEST_F(SkyboxTest, DiffuseLightingAfterAModeSwitchKeepsFallsBackOrWarns) {
    struct Case {
        bool hdrDiffuse;  // the HDR mode has a diffuse map
        bool placeholder; // which is a built-in placeholder
        const char *warning;
        EnvironmentLightingType after;
    };
    const Case cases[] = {
        {false, false, "15000", EnvironmentLightingType::AUTOGEN_HEMISPHERE_DIFFUSE_WITH_REFLECTION},
        {true, true, "15002", EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION},
        {true, false, nullptr, EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION},
    };
    for (const Case &c : cases) {
        Skybox runtimeSky;
        IntrusivePtr<SkyboxInfo> settings(new SkyboxInfo());
        IntrusivePtr<TextureCube> env = cube();
        IntrusivePtr<TextureCube> hdrDiffuse = cube();
        hdrDiffuse->isDefault = c.placeholder;
        settings->_useHDR = false;
        settings->_envmapLDR = env;
        settings->_envmapHDR = env;
        settings->_diffuseMapLDR = cube();
        if (c.hdrDiffuse) settings->_diffuseMapHDR = hdrDiffuse;
        settings->_envLightingType = EnvironmentLightingType::DIFFUSEMAP_WITH_REFLECTION;
        settings->activate(&runtimeSky);
        const auto lines = se::test::logLines([&] { settings->setUseHDR(true); });
        for (const char *id : {"15000", "15002"}) {
            EXPECT_EQ(logged(lines, id), c.warning && std::string(c.warning) == id) << id << " " << c.hdrDiffuse;
        }
        EXPECT_EQ(settings->getEnvLightingType(), c.after) << c.hdrDiffuse;
        if (c.hdrDiffuse) {
            EXPECT_EQ(runtimeSky.getDiffuseMap(), hdrDiffuse.get());
            EXPECT_EQ(globalSet.textures[DIFFUSE_BINDING], hdrDiffuse->getGFXTexture());
            EXPECT_EQ(macroInt("OX_USE_DIFFUSEMAP"), 1);
        }
    }
}

} // namespace
} // namespace ox::scene::test

namespace ox::scene::test {
namespace {

// Without a root pipeline the skybox keeps its settings and maps but publishes nothing.
TEST(SkyboxWithoutPipeline, KeepsItsMaps) {
    Skybox sky;
    IntrusivePtr<SkyboxInfo> settings(new SkyboxInfo());
    settings->activate(&sky);
    IntrusivePtr<TextureCube> env(new TextureCube());
    settings->setEnvmap(env);
    settings->setEnvLightingType(EnvironmentLightingType::AUTOGEN_HEMISPHERE_DIFFUSE_WITH_REFLECTION);
    EXPECT_EQ(sky.getEnvmap(), env.get()); // the LDR slot: no pipeline reads as LDR
    EXPECT_TRUE(sky.isUseIBL());
}

} // namespace
} // namespace ox::scene::test
