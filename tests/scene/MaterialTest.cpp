#include "SceneFixture.h"
#include "core/assets/Texture2D.h"
#include "scene/DrawBatch2D.h"
#include "scene/Material.h"
#include "scene/MaterialInstance.h"

namespace ox::scene::test {
namespace {

std::vector<float> floatsAt(const Pass &pass, const std::string &name, uint32_t count) {
    const uint32_t handle = pass.getHandle(name);
    const IBlockRef &block = pass.getBlocks().at(Pass::getBindingFromHandle(handle));
    const float *at = block.data + Pass::getOffsetFromHandle(handle);
    return {at, at + count};
}

class MaterialTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        effect = new EffectAsset();
        effect->setName("standin-effect");
        effect->shaders = {standinShader()};
        effect->techniques = {standinTechnique()};
    }
    void TearDown() override {
        effect = nullptr;
        SceneFixture::TearDown();
    }
    IntrusivePtr<Material> material(MacroRecord defines = {{"USE_SECOND_PASS", true}}) {
        IntrusivePtr<Material> m(new Material());
        IMaterialInfo info;
        info.effectAsset = effect;
        info.defines = std::move(defines);
        m->initialize(info);
        return m;
    }
    Pass &pass(const Material &m, size_t i) { return *(*m.getPasses())[i]; }

    IntrusivePtr<EffectAsset> effect;
};

TEST_F(MaterialTest, PassesFollowTheTechniqueAndTheSwitch) {
    struct Case {
        const char *name;
        MacroRecord defines;
        size_t passes;
    };
    const Case cases[] = {
        {"switch defined", {{"USE_SECOND_PASS", true}}, 2},
        {"switch defined false", {{"USE_SECOND_PASS", false}}, 2},
        {"switch absent", {}, 1},
    };
    for (const Case &c : cases) {
        IntrusivePtr<Material> m = material(c.defines);
        ASSERT_EQ(m->getPasses()->size(), c.passes) << c.name;
        EXPECT_EQ(m->getHash(), Material::getHashForMaterial(m)) << c.name;
    }
    IntrusivePtr<Material> m = material();
    EXPECT_EQ(pass(*m, 1).getPassIndex(), 1);
    EXPECT_EQ(pass(*m, 1).getPropertyIndex(), 0);
    EXPECT_EQ(pass(*m, 1).getPhase(), pipeline::getPhaseID("shadow-caster"));
    EXPECT_EQ(m->getHash(), pass(*m, 0).getHash() ^ pass(*m, 1).getHash());
    EXPECT_EQ(Material::getHashForMaterial(nullptr), 0U);
    EXPECT_TRUE(m->validate());
    effect->isDefault = true;
    EXPECT_FALSE(m->validate());
}

TEST_F(MaterialTest, InitializeIsRefusedWhilePassesExist) {
    IntrusivePtr<Material> m = material();
    int updates = 0;
    m->on<Material::PassesUpdated>([&](Material *) { ++updates; });
    const Material::SharedPassList shared = m->getPasses();
    scene::Pass *first = pass(*m, 0).getShader() ? &pass(*m, 0) : nullptr;
    IMaterialInfo info;
    info.effectAsset = effect;
    const auto lines = se::test::logLines([&] { m->initialize(info); });
    EXPECT_TRUE(logged(lines, "12005"));
    EXPECT_EQ(&pass(*m, 0), first);
    EXPECT_EQ(updates, 0);
    m->doDestroy();
    EXPECT_TRUE(shared->empty()) << "the shared list empties in place";
    EXPECT_EQ(updates, 1);
    m->initialize(info);
    EXPECT_EQ(shared->size(), 1U);
    EXPECT_EQ(m->getPasses(), shared);
    EXPECT_EQ(updates, 2);

    IntrusivePtr<Material> empty(new Material());
    IMaterialInfo missing;
    missing.effectName = "no-such-effect";
    empty->initialize(missing);
    EXPECT_TRUE(empty->getPasses()->empty());
    empty->initialize(info);
    EXPECT_EQ(empty->getPasses()->size(), 1U) << "no passes: initialize goes ahead";
}

TEST_F(MaterialTest, LinearColoursAreSquaredAndBadIndicesOrNamesWarn) {
    IntrusivePtr<Material> m = material();
    m->setPropertyColor("mainColor", Color(255, 255, 255, 128));
    const std::vector<float> got = floatsAt(pass(*m, 0), "mainColor", 4);
    EXPECT_EQ((std::vector<float>(got.begin(), got.begin() + 3)), (std::vector<float>{1, 1, 1}));
    EXPECT_FLOAT_EQ(got[3], 128.0F / 255.0F);
    m->setPropertyVec4("mainColor", Vec4(0.5F, 0.5F, 0.5F, 0.5F), 0);
    EXPECT_EQ(floatsAt(pass(*m, 0), "mainColor", 4), (std::vector<float>{0.25F, 0.25F, 0.25F, 0.5F}));
    m->setPropertyVec4("tintColor", Vec4(0.5F, 0.5F, 0.5F, 0.5F));
    EXPECT_EQ(floatsAt(pass(*m, 1), "tintColor", 4), (std::vector<float>{0.5F, 0.5F, 0.5F, 0.5F}));

    for (int32_t index : {5, -2, 2}) {
        const auto lines = se::test::logLines([&] { m->setPropertyFloat32("mainColor", 1.0F, index); });
        EXPECT_TRUE(logged(lines, "illegal pass index: " + std::to_string(index) + ".")) << index;
    }
    auto lines = se::test::logLines([&] { m->setPropertyFloat32("nothing", 1.0F); });
    EXPECT_TRUE(logged(lines, "illegal property name: nothing."));
    EXPECT_EQ(m->getProperty("nothing"), nullptr);
    lines = se::test::logLines([&] { EXPECT_EQ(m->getProperty("mainColor", 9), nullptr); });
    EXPECT_TRUE(logged(lines, "illegal pass index: 9."));
}

// Lists take their pass index as single values do: all passes, one pass, or a warning.
TEST_F(MaterialTest, ListsGoToThePassTheIndexNames) {
    const std::vector<float> initial{0.5F, 0.5F, 0.5F, 0.5F};
    const std::vector<float> written{0.5F, 0.25F, 1, 1};
    struct Case {
        int32_t passIdx;
        std::vector<float> pass0;
        std::vector<float> pass1;
        bool warned;
    };
    const Case cases[] = {
        {-1, written, written, false},
        {1, initial, written, false},
        {5, initial, initial, true},
        {-2, initial, initial, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.passIdx);
        IntrusivePtr<Material> m = material();
        const auto lines =
            se::test::logLines([&] { m->setPropertyVec4Array("tintColor", {Vec4(0.5F, 0.25F, 1, 1)}, c.passIdx); });
        EXPECT_EQ(logged(lines, "illegal pass index: " + std::to_string(c.passIdx) + "."), c.warned);
        EXPECT_EQ(floatsAt(pass(*m, 0), "tintColor", 4), c.pass0);
        EXPECT_EQ(floatsAt(pass(*m, 1), "tintColor", 4), c.pass1);
        EXPECT_EQ(m->getProperty("tintColor") != nullptr, !c.warned);
    }
}

TEST_F(MaterialTest, PassesSharingAPropertyIndexShareValuesAtTheNextUpdate) {
    IntrusivePtr<Material> m = material();
    m->setPropertyVec4("params", Vec4(7, 7, 7, 7), 0);
    EXPECT_EQ(floatsAt(pass(*m, 1), "params", 4), (std::vector<float>{2, 3, 4, 5})) << "not yet";
    ASSERT_NE(m->getProperty("params", 1), nullptr) << "pass 1 reads pass 0's table";
    m->update();
    EXPECT_EQ(floatsAt(pass(*m, 1), "params", 4), (std::vector<float>{7, 7, 7, 7}));
    m->resetUniforms();
    EXPECT_EQ(floatsAt(pass(*m, 0), "params", 4), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_NE(m->getProperty("params"), nullptr) << "the tables keep their values";
    m->setPropertyNull("params");
    EXPECT_EQ(floatsAt(pass(*m, 0), "params", 4), (std::vector<float>{2, 3, 4, 5}));
}

TEST_F(MaterialTest, MergesWriteOnePerPassOrPerListEntryAndMissingTechniquesHaveNoPasses) {
    IntrusivePtr<Material> m(new Material());
    IMaterialInfo info;
    info.effectAsset = effect;
    info.defines = MacroRecord{{"SURFACE_KIND", std::string("rough")}};
    m->fillInfo(info);
    ASSERT_EQ(m->_defines.size(), 2U);
    EXPECT_EQ(m->_defines[1].count("SURFACE_KIND"), 1U);
    IntrusivePtr<Material> listed(new Material());
    info.defines = std::vector<MacroRecord>{{{"SURFACE_KIND", std::string("plain")}}};
    IPassStates states;
    states.priority = 3;
    info.states = states;
    listed->fillInfo(info);
    EXPECT_EQ(listed->_defines.size(), 1U);
    ASSERT_EQ(listed->_states.size(), 2U);
    EXPECT_EQ(listed->_states[1].priority, 3);

    IntrusivePtr<Material> far(new Material());
    info.technique = 5;
    far->initialize(info);
    EXPECT_TRUE(far->getPasses()->empty());
    EXPECT_TRUE(far->_propsInternal.empty());
}

TEST_F(MaterialTest, APassWhoseProgramIsUnknownIsLeftOut) {
    effect->techniques[0].passes[0].program = "no-such-program";
    IntrusivePtr<Material> m = material();
    ASSERT_EQ(m->getPasses()->size(), 1U);
    EXPECT_EQ(pass(*m, 0).getPassIndex(), 1) << "the second description still has its own index";
    EXPECT_NE(pass(*m, 0).getDescriptorSet(), nullptr);
}

TEST_F(MaterialTest, TexturesBindOnlyWithAGfxTextureOfSomeSize) {
    IntrusivePtr<Material> m = material();
    IntrusivePtr<Texture2D> empty(new Texture2D());
    const auto lines = se::test::logLines([&] { m->setPropertyTextureBase("mainTexture", empty); });
    EXPECT_TRUE(logged(lines, "::bindTexture failed, texture is nullptr"));
    EXPECT_NE(m->getProperty("mainTexture"), nullptr) << "stored all the same: the pass knows the name";

    gfx::TextureInfo texInfo;
    texInfo.format = gfx::Format::RGBA8;
    texInfo.width = 4;
    texInfo.height = 4;
    IntrusivePtr<gfx::Texture> texture(device->createTexture(texInfo));
    m->setPropertyGFXTexture("mainTexture", texture, 0);
    EXPECT_EQ(pass(*m, 0).getDescriptorSet()->getTexture(2, 0), texture.get());
    m->setPropertyGFXTexture("mainTexture", nullptr, 0);
    EXPECT_EQ(pass(*m, 0).getDescriptorSet()->getTexture(2, 0), nullptr);
    m->setPropertyGFXTextureArray("envMap", std::vector<gfx::Texture *>(100000, texture.get()));
    EXPECT_EQ(pass(*m, 0).getDescriptorSet()->getTexture(3, 0), texture.get()) << "only the declared element";
}

TEST_F(MaterialTest, AssetsRefuseShaderAndStateChanges) {
    IntrusivePtr<Material> m = material();
    m->setName("crate");
    const uint32_t hash = m->getHash();
    auto lines = se::test::logLines([&] { m->recompileShaders({{"SURFACE_KIND", std::string("rough")}}); });
    EXPECT_TRUE(logged(lines, "Shaders in material asset 'crate' cannot be modified at runtime"));
    IPassStates states;
    states.priority = 1;
    lines = se::test::logLines([&] { m->overridePipelineStates(states); });
    EXPECT_TRUE(logged(lines, "Pipeline states in material asset 'crate' cannot be modified at runtime"));
    EXPECT_EQ(Material::getHashForMaterial(m), hash);

    IntrusivePtr<Material> fallback(new Material());
    fallback->initDefault(std::optional<std::string>("uuid-1"));
    EXPECT_TRUE(fallback->getPasses()->empty()) << "no builtin-unlit effect registered";
    EXPECT_FALSE(fallback->validate());
}

class MaterialInstanceTest : public MaterialTest {
protected:
    IntrusivePtr<MaterialInstance> instance(Material *parent, int32_t subModel = 3) {
        IntrusivePtr<MaterialInstance> mi(new MaterialInstance({parent, subModel}));
        mi->setRebuildPSOCallback([this](int32_t index, Material *target) { rebuilds.emplace_back(index, target); });
        return mi;
    }
    std::vector<std::pair<int32_t, Material *>> rebuilds;
};

TEST_F(MaterialInstanceTest, InstancesStartFromTheParentsCurrentValuesWithoutInstancing) {
    IntrusivePtr<Material> parent = material({{"USE_SECOND_PASS", true}, {"USE_INSTANCING", true}});
    parent->setPropertyVec4("params", Vec4(9, 9, 9, 9));
    gfx::TextureInfo texInfo;
    texInfo.format = gfx::Format::RGBA8;
    texInfo.width = texInfo.height = 2;
    IntrusivePtr<gfx::Texture> texture(device->createTexture(texInfo));
    pass(*parent, 0).bindTexture(2, texture, 0);
    IntrusivePtr<MaterialInstance> mi = instance(parent);
    EXPECT_EQ(mi->getParent(), parent.get());
    ASSERT_EQ(mi->getPasses()->size(), 2U);
    auto *first = dynamic_cast<PassInstance *>(&pass(*mi, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), &pass(*parent, 0));
    EXPECT_EQ(first->getOwner(), mi.get());
    EXPECT_EQ(floatsAt(*first, "params", 4), (std::vector<float>{9, 9, 9, 9}));
    EXPECT_EQ(first->getDescriptorSet()->getTexture(2, 0), texture.get());
    EXPECT_EQ(first->getDefines().at("USE_INSTANCING"), MacroValue(false));
    EXPECT_EQ(first->getBatchingScheme(), 0U);
    EXPECT_TRUE(mi->destroy());
}

TEST_F(MaterialInstanceTest, DefineOverridesRecompileOnlyOnChangeAndNotify) {
    IntrusivePtr<MaterialInstance> mi = instance(material());
    const MacroRecord current = pass(*mi, 0).getDefines();
    mi->recompileShaders(current);
    EXPECT_TRUE(rebuilds.empty()) << "nothing changed";
    mi->recompileShaders({{"SURFACE_KIND", std::string("rough")}}, 5);
    EXPECT_TRUE(rebuilds.empty()) << "no pass 5";
    gfx::Shader *before = pass(*mi, 1).getShader();
    mi->recompileShaders({{"SURFACE_KIND", std::string("rough")}}, 1);
    ASSERT_EQ(rebuilds.size(), 1U);
    EXPECT_EQ(rebuilds[0], std::make_pair(3, static_cast<Material *>(mi.get())));
    EXPECT_NE(pass(*mi, 1).getShader(), before);
    EXPECT_EQ(pass(*mi, 0).getDefines().count("SURFACE_KIND"), 0U);
    EXPECT_EQ(mi->getHash(), Material::getHashForMaterial(mi));
}

TEST_F(MaterialInstanceTest, StateOverridesAccumulateAndStayInRange) {
    IntrusivePtr<MaterialInstance> mi = instance(material());
    IPassStates first;
    first.priority = 11;
    mi->overridePipelineStates(first);
    IPassStates second;
    second.rasterizerState.emplace().cullMode = gfx::CullMode::NONE;
    mi->overridePipelineStates(second, 0);
    EXPECT_EQ(pass(*mi, 0).getPriority(), 11) << "the first override stays";
    EXPECT_EQ(pass(*mi, 0).getRasterizerState()->cullMode, gfx::CullMode::NONE);
    EXPECT_EQ(pass(*mi, 0).getDepthStencilState()->depthTest, 0U) << "the description's states come back first";
    EXPECT_EQ(pass(*mi, 1).getPriority(), 11);
    EXPECT_EQ(rebuilds.size(), 3U);
    EXPECT_EQ(mi->getHash(), pass(*mi, 0).getHash() ^ pass(*mi, 1).getHash());

    const size_t stored = mi->_states.size();
    for (int32_t index : {2, 7, -5, INT32_MAX}) mi->overridePipelineStates(first, index);
    EXPECT_EQ(mi->_states.size(), stored) << "out-of-range indices grow nothing";
    EXPECT_EQ(rebuilds.size(), 3U);

    pass(*mi, 0).beginChangeStatesSilently();
    second.priority = 99;
    mi->overridePipelineStates(second, 0);
    pass(*mi, 0).endChangeStatesSilently();
    EXPECT_EQ(rebuilds.size(), 3U) << "silent";
    EXPECT_EQ(mi->getHash(), pass(*mi, 0).getHash() ^ pass(*mi, 1).getHash()) << "the hashes still follow";
}

TEST_F(MaterialInstanceTest, PassesOutlivingTheirInstanceReportToNoOne) {
    IntrusivePtr<Pass> kept;
    {
        IntrusivePtr<MaterialInstance> mi = instance(material());
        kept = &pass(*mi, 0);
    }
    auto *orphan = static_cast<PassInstance *>(kept.get());
    EXPECT_EQ(orphan->getOwner(), nullptr);
    IPassStates states;
    states.priority = 4;
    orphan->overridePipelineStates(standinTechnique().passes[0], states);
    EXPECT_EQ(orphan->getPriority(), 4);
    EXPECT_TRUE(rebuilds.empty());
}

TEST_F(MaterialTest, DrawBatchesOwnCopiesOfTheMaterialPasses) {
    IntrusivePtr<Material> two = material();
    IntrusivePtr<Material> one = material({});
    IntrusivePtr<Material> none(new Material());
    IntrusivePtr<DrawBatch2D> batch(new DrawBatch2D());
    batch->fillPass(none, nullptr, 0);
    EXPECT_TRUE(batch->getPasses().empty());

    gfx::DepthStencilState stencil;
    stencil.stencilTestFront = 1;
    batch->fillPass(two, &stencil, 0x55U);
    ASSERT_EQ(batch->getPasses().size(), 2U);
    ASSERT_EQ(batch->getShaders().size(), 2U);
    EXPECT_EQ(batch->getPasses()[0]->getHash(), pass(*two, 0).getHash() ^ 0x55U);
    EXPECT_EQ(batch->getPasses()[0]->getDepthStencilState()->stencilTestFront, 1U);
    IntrusivePtr<DrawBatch2D> other(new DrawBatch2D());
    other->fillPass(two, nullptr, 0x66U);
    EXPECT_NE(other->getPasses()[0]->getHash(), batch->getPasses()[0]->getHash());
    EXPECT_EQ(*other->getPasses()[0]->getDepthStencilState(), *pass(*two, 0).getDepthStencilState());

    Pass *reused = batch->getPasses()[0];
    Pass *surplus = batch->getPasses()[1];
    const std::vector<IMacroPatch> patches{{"SURFACE_KIND", std::string("rough")}};
    batch->fillPass(one, nullptr, 0, &patches);
    ASSERT_EQ(batch->getPasses().size(), 2U) << "the second pass of the earlier material stays";
    EXPECT_EQ(batch->getPasses()[0].get(), reused);
    EXPECT_EQ(batch->getPasses()[1].get(), surplus);
    ASSERT_EQ(batch->getShaders().size(), 1U) << "one shader: one draw";
    EXPECT_EQ(batch->getShaders()[0].get(), pass(*one, 0).getShaderVariant(patches));
    const gfx::Shader *shader = batch->getShaders()[0];
    batch->fillPass(none, nullptr, 0);
    EXPECT_EQ(batch->getPasses().size(), 2U) << "a material without passes leaves the batch as it was";
    ASSERT_EQ(batch->getShaders().size(), 1U);
    EXPECT_EQ(batch->getShaders()[0].get(), shader);
    batch->fillPass(two, nullptr, 0);

    gfx::InputAssemblerInfo iaInfo;
    IntrusivePtr<gfx::InputAssembler> ia(device->createInputAssembler(iaInfo));
    gfx::DrawInfo draw;
    draw.vertexCount = 12;
    ia->setDrawInfo(draw);
    batch->setInputAssembler(ia);
    batch->setVisFlags(1);
    EXPECT_EQ(batch->getDrawInfo().vertexCount, 12U);
    batch->clear();
    EXPECT_EQ(batch->getInputAssembler(), nullptr);
    EXPECT_EQ(batch->getVisFlags(), DrawBatch2D::DEFAULT_VIS_FLAGS);
    EXPECT_EQ(batch->getPasses().size(), 2U);
    EXPECT_EQ(batch->getDrawInfo().vertexCount, 12U);
}

} // namespace
} // namespace ox::scene::test
