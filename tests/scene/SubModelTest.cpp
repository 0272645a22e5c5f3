#include <algorithm>
#include <cstring>

#include "SceneFixture.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::scene::test {
namespace {

using gfx::Format;

// Counts the argument-less compilations the sub-model asks for.
class CountingPass final : public Pass {
public:
    using Pass::Pass;
    using Pass::tryCompile;
    bool tryCompile() override {
        ++compiles;
        return Pass::tryCompile();
    }
    int compiles{0};
};

gfx::Attribute attribute(const std::string &name, Format format, bool instanced, bool normalized = false) {
    gfx::Attribute a;
    a.name = name;
    a.format = format;
    a.isInstanced = instanced;
    a.isNormalized = normalized;
    a.stream = 3;
    a.location = 7;
    return a;
}

class SubModelTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        subMesh = new RenderingSubMesh({}, {attribute("a_position", Format::RGB32F, false)},
                                       gfx::PrimitiveMode::TRIANGLE_LIST);
    }
    void TearDown() override {
        subMesh = nullptr;
        SceneFixture::TearDown();
    }
    SharedPassArray passes(size_t count) {
        auto list = std::make_shared<std::vector<IntrusivePtr<Pass>>>();
        for (size_t i = 0; i < count; ++i) {
            IntrusivePtr<CountingPass> pass(new CountingPass(root.get()));
            EXPECT_TRUE(pass->initialize(description()));
            pass->compiles = 0;
            list->push_back(pass.get());
        }
        return list;
    }
    IntrusivePtr<SubModel> initialized(size_t passCount = 1, std::vector<IMacroPatch> patches = {}) {
        IntrusivePtr<SubModel> sub(new SubModel());
        EXPECT_TRUE(sub->initialize(subMesh, passes(passCount), patches));
        return sub;
    }
    static int compiles(const SubModel &sub) {
        int total = 0;
        for (const auto &pass : *sub.getPasses()) total += static_cast<CountingPass *>(pass.get())->compiles;
        return total;
    }
    // Runs script with `view` bound to the script object of a typed array.
    static se::test::ScriptResult withView(const TypedArray &view, const std::string &source) {
        se::Object *object = nullptr;
        std::visit(
            [&](const auto &v) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) object = v.getScriptObject();
            },
            view);
        EXPECT_NE(object, nullptr);
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("view", se::Value(object));
        return se::test::runScript(source);
    }

    IntrusivePtr<RenderingSubMesh> subMesh;
};

TEST_F(SubModelTest, IdsCountUpFromOneCounter) {
    IntrusivePtr<SubModel> a(new SubModel());
    IntrusivePtr<SubModel> b(new SubModel());
    EXPECT_EQ(b->getId(), a->getId() + 1);
}

TEST_F(SubModelTest, InitializeBuildsSetsAndOneShaderPerPass) {
    gfx::DrawInfo draw;
    draw.indexCount = 6;
    subMesh->setDrawInfo(draw);
    IntrusivePtr<SubModel> sub = initialized(2, {{"USE_SECOND_PASS", true}, {"SURFACE_KIND", std::string("rough")}});
    EXPECT_EQ(sub->getDevice(), device);
    ASSERT_NE(sub->getInputAssembler(), nullptr);
    EXPECT_NE(sub->getDescriptorSet(), nullptr);
    EXPECT_EQ(sub->getWorldBoundDescriptorSet(), nullptr) << "no occlusion-query pass";
    EXPECT_EQ(sub->getPatches().front().name, "SURFACE_KIND") << "patches are sorted by name";
    ASSERT_EQ(sub->getShaders().size(), 2U);
    EXPECT_EQ(sub->getShader(0), sub->getPass(0)->getShaderVariant(sub->getPatches()));
    EXPECT_NE(sub->getShader(0), sub->getPass(0)->getShader());
    EXPECT_EQ(sub->getShader(2), nullptr);
    EXPECT_EQ(sub->getPass(2), nullptr);
    EXPECT_EQ(sub->getPriority(), 128U);
    sub->onGeometryChanged();
    EXPECT_EQ(sub->getInputAssembler()->getDrawInfo().indexCount, 6U);

    IntrusivePtr<Pass> occlusion = makePass(description());
    sceneData.occlusionPass = occlusion;
    EXPECT_NE(initialized()->getWorldBoundDescriptorSet(), nullptr);
    sceneData.occlusionPass = nullptr;

    device->log().clear();
    sub->update();
    EXPECT_EQ(device->log().count("Buffer.update"), 2U) << "each pass's first upload";
    EXPECT_EQ(device->log().count("DescriptorSet.update"), 2U) << "each pass's set; nothing bound to the sub-model's yet";
    // Only a set whose bindings changed since its last update goes to the device again.
    IntrusivePtr<gfx::Buffer> block = device->createBuffer(
        {gfx::BufferUsageBit::UNIFORM, gfx::MemoryUsageBit::DEVICE, 64, 64});
    sub->getDescriptorSet()->bindBuffer(0, block, 0);
    device->log().clear();
    sub->update();
    sub->update();
    EXPECT_EQ(device->log().count("DescriptorSet.update"), 1U);
    const std::vector<std::string> onSet = device->log().namesFor(sub->getDescriptorSet());
    EXPECT_EQ(std::count(onSet.begin(), onSet.end(), "DescriptorSet.update"), 1);
    sub->destroy();
    EXPECT_EQ(sub->getInputAssembler(), nullptr);
    EXPECT_EQ(sub->getDescriptorSet(), nullptr);
    EXPECT_TRUE(sub->getShaders().empty());
    EXPECT_EQ(sub->getPasses(), nullptr);
    sub->update();
}

TEST_F(SubModelTest, PassListsOutsideOneToEightAreRefused) {
    IntrusivePtr<SubModel> sub(new SubModel());
    bool ok = true;
    auto lines = se::test::logLines([&] { ok = sub->initialize(subMesh, passes(0), {}); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(logged(lines, "12004"));
    EXPECT_FALSE(sub->initialize(subMesh, nullptr, {}));
    EXPECT_EQ(sub->getInputAssembler(), nullptr);

    sub = initialized(2);
    gfx::DescriptorSet *before = sub->getDescriptorSet();
    const SharedPassArray kept = sub->getPasses();
    for (size_t count : {size_t{0}, size_t{9}}) {
        lines = se::test::logLines([&] { sub->setPasses(passes(count)); });
        EXPECT_TRUE(logged(lines, "12004")) << count;
        EXPECT_EQ(sub->getPasses(), kept) << count;
        EXPECT_EQ(sub->getShaders().size(), 2U) << count;
    }
    sub->setPasses(nullptr);
    EXPECT_EQ(sub->getPasses(), kept);

    const SharedPassArray eight = passes(8);
    sub->setPasses(eight);
    EXPECT_EQ(sub->getPasses(), eight);
    EXPECT_EQ(sub->getShaders().size(), 8U);
    EXPECT_NE(sub->getDescriptorSet(), before) << "a new local set for the new first pass";

    IntrusivePtr<SubModel> bare(new SubModel());
    bare->setPasses(eight);
    EXPECT_EQ(bare->getShaders().size(), 8U);
    EXPECT_EQ(bare->getDescriptorSet(), nullptr) << "no set is made where there was none";
    bare->setShaders({nullptr});
    EXPECT_EQ(bare->getShaders().size(), 1U) << "script's list is kept as given";
    EXPECT_EQ(bare->getShader(1), nullptr) << "a pass past the list has no shader";
}

TEST_F(SubModelTest, PatchesRecompileOnlyWhenTheSortedListsDiffer) {
    EXPECT_FALSE((IMacroPatch{"A", int32_t{1}} == IMacroPatch{"A", true}));
    EXPECT_TRUE((IMacroPatch{"A", {}} == IMacroPatch{"A", {}}));
    EXPECT_TRUE(IMacroPatch::compare({"AB", {}}, {"B", {}}));
    EXPECT_TRUE(IMacroPatch::compare({"A", {}}, {"AB", {}}));
    EXPECT_TRUE(IMacroPatch::compare({"Z", {}}, {"\xC3\xA9", {}})) << "bytes compare unsigned";

    IntrusivePtr<SubModel> sub = initialized(2, {{"SURFACE_KIND", std::string("rough")}, {"USE_SECOND_PASS", true}});
    sub->onMacroPatchesStateChanged({{"USE_SECOND_PASS", true}, {"SURFACE_KIND", std::string("rough")}});
    EXPECT_EQ(compiles(*sub), 0);
    sub->onMacroPatchesStateChanged({{"USE_SECOND_PASS", false}});
    EXPECT_EQ(compiles(*sub), 2);
    sub->onMacroPatchesStateChanged({});
    EXPECT_EQ(compiles(*sub), 4);
    EXPECT_TRUE(sub->getPatches().empty());
    EXPECT_EQ(sub->getShader(0), sub->getPass(0)->getShader());
    sub->onMacroPatchesStateChanged({});
    EXPECT_EQ(compiles(*sub), 4) << "both empty";
}

TEST_F(SubModelTest, PipelineMacrosRecompileOnceAChange) {
    IntrusivePtr<SubModel> sub = initialized(1);
    runtime->macros = {{"OX_USE_HDR", true}};
    sub->onPipelineStateChanged();
    EXPECT_EQ(compiles(*sub), 1);
    EXPECT_EQ(sub->getPipelineMacros(), runtime->macros);
    sub->onPipelineStateChanged();
    EXPECT_EQ(compiles(*sub), 1) << "unchanged record";
    runtime->macros["OX_USE_HDR"] = int32_t{1};
    sub->onPipelineStateChanged();
    EXPECT_EQ(compiles(*sub), 2) << "an int 1 is not a true";
}

// Shadows turned on or given another kind while models are in a scene: the shadow kind is a
// pipeline macro their shaders are compiled with, so their sub-models must take the new one.
TEST_F(SubModelTest, AShadowKindChangedWhileDrawingReachesTheSubModelsMacros) {
    services::renderServices().newRenderScene = [] { return new RenderScene(); }; // the rig restores it
    auto *renderScene = static_cast<RenderScene *>(root->createScene({"shadowed"}));
    ASSERT_NE(renderScene, nullptr);
    IntrusivePtr<EffectAsset> effect = standinEffect();
    IntrusivePtr<Material> material = standinMaterial(effect);
    IntrusivePtr<Model> model(new Model());
    model->initialize();
    model->initSubModel(0, subMesh, material);
    renderScene->addModel(model);
    const auto shadowKind = [&] {
        const MacroRecord &macros = model->subModels.at(0)->getPipelineMacros();
        const auto it = macros.find("OX_SHADOW_TYPE");
        return it != macros.end() && std::holds_alternative<int32_t>(it->second) ? std::get<int32_t>(it->second)
                                                                                : -1;
    };

    Shadows shadows;
    IntrusivePtr<ShadowsInfo> info(new ShadowsInfo());
    info->activate(&shadows);
    EXPECT_EQ(shadowKind(), 0);
    info->setType(ShadowType::SHADOW_MAP);
    info->setEnabled(true);
    EXPECT_EQ(shadowKind(), 2);
    info->setType(ShadowType::PLANAR);
    EXPECT_EQ(shadowKind(), 1);
    info->setEnabled(false);
    EXPECT_EQ(shadowKind(), 0);
    shadows.destroy();
    model->destroy();
}

TEST_F(SubModelTest, InstancedAttributesPackBackToBackWithScriptViews) {
    IntrusivePtr<SubModel> sub = initialized();
    // A format number outside the table (script writes attributes too) takes no room and no view.
    sub->updateInstancedAttributes({attribute("A", Format::RGBA32F, true), attribute("B", Format::RGBA32F, false),
                                    attribute("bogus", static_cast<Format>(0xFFFFFF), true),
                                    attribute("C", Format::RGBA8, true, true)});
    const InstancedAttributeBlock &block = sub->getInstancedAttributeBlock();
    EXPECT_EQ(block.buffer.byteLength(), 20U);
    ASSERT_EQ(block.views.size(), 2U);
    ASSERT_EQ(block.attributes.size(), 2U);
    EXPECT_EQ(block.attributes[1].name, "C");
    EXPECT_TRUE(block.attributes[1].isNormalized);
    EXPECT_FALSE(block.attributes[1].isInstanced);
    EXPECT_EQ(block.attributes[1].stream, 0U);
    EXPECT_EQ(block.attributes[1].location, 7U);
    const auto *a = std::get_if<Float32Array>(&block.views[0]);
    const auto *c = std::get_if<Uint8Array>(&block.views[1]);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a->byteOffset(), 0U);
    EXPECT_EQ(a->length(), 4U);
    EXPECT_EQ(c->byteOffset(), 16U);
    EXPECT_EQ(c->length(), 4U);
    // Script sees the same bytes: a write through its view lands in the block.
    auto r = withView(block.views[1], "view[2] = 200; view.constructor.name + ':' + view.byteOffset + ':' + view.length");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.toString(), "Uint8Array:16:4");
    EXPECT_EQ(block.buffer.data()[18], 200);
    r = withView(block.views[0], "view[1] = 2.5; view.constructor.name + ':' + view.length");
    EXPECT_EQ(r.value.toString(), "Float32Array:4");
    float second = 0;
    std::memcpy(&second, block.buffer.data() + 4, 4);
    EXPECT_EQ(second, 2.5F);
    EXPECT_EQ(sub->getInstancedWorldMatrixIndex(), -1);

    sub->updateInstancedAttributes({attribute("B", Format::RGBA32F, false)});
    EXPECT_EQ(sub->getInstancedAttributeBlock().buffer.byteLength(), 0U);
    EXPECT_TRUE(sub->getInstancedAttributeBlock().views.empty());
    EXPECT_EQ(sub->getInstancedAttributeIndex("A"), -1);
}

TEST_F(SubModelTest, ViewKindsFollowTheFormatAndStayInsideTheirBytes) {
    struct Case {
        Format format;
        size_t kind; // index of the alternative of TypedArray
        uint32_t length;
    };
    const Case cases[] = {
        {Format::RG16I, 2, 2},    // signed 16-bit, 2 elements
        {Format::RGB8, 4, 3},     // unsigned 8-bit, 3 elements
        {Format::RG16F, 5, 2},    // half floats: unsigned 16-bit over their own 4 bytes
        {Format::RGBA16F, 5, 4},  // 8 bytes, not 16
        {Format::RGBA32F, 7, 4},
    };
    IntrusivePtr<ArrayBuffer> bytes(new ArrayBuffer(64U));
    for (const Case &c : cases) {
        const gfx::FormatInfo &info = gfx::GFX_FORMAT_INFOS[static_cast<size_t>(c.format)];
        TypedArray view = getTypedArrayConstructor(info, bytes, 0, info.count);
        EXPECT_EQ(view.index(), c.kind) << info.name;
        EXPECT_EQ(getTypedArrayLength(view), c.length) << info.name;
        EXPECT_LE(getTypedArrayLength(view) * getTypedArrayBytesPerElement(view), info.size) << info.name;
    }
    // A float view that would leave the buffer is empty.
    const gfx::FormatInfo &rgba32 = gfx::GFX_FORMAT_INFOS[static_cast<size_t>(Format::RGBA32F)];
    EXPECT_EQ(getTypedArrayConstructor(rgba32, bytes, 56, 4).index(), 0U);
    EXPECT_EQ(getTypedArrayConstructor(rgba32, nullptr, 0, 4).index(), 0U);
}

TEST_F(SubModelTest, WorldMatrixAndSHGoIntoThreeFloatViewsOnly) {
    IntrusivePtr<SubModel> sub = initialized();
    sub->updateInstancedAttributes({attribute("a_tint", Format::RGBA8, true), attribute("a_matWorld0", Format::RGBA32F, true),
                                    attribute("a_matWorld1", Format::RGBA32F, true),
                                    attribute("a_matWorld2", Format::RGBA32F, true),
                                    attribute("a_sh_linear_const_r", Format::RGBA32F, true),
                                    attribute("a_sh_linear_const_g", Format::RGBA32F, true)});
    EXPECT_EQ(sub->getInstancedWorldMatrixIndex(), 1);
    EXPECT_EQ(sub->getInstancedSHIndex(), 4);
    Mat4 m;
    m.m[12] = 5;
    m.m[13] = 6;
    m.m[14] = 7;
    sub->updateInstancedWorldMatrix(m, 1);
    auto floats = [&](size_t view) {
        const auto &v = std::get<Float32Array>(sub->getInstancedAttributeBlock().views[view]);
        return std::vector<float>(v.data(), v.data() + 4);
    };
    EXPECT_EQ(floats(1), (std::vector<float>{1, 0, 0, 5}));
    EXPECT_EQ(floats(2), (std::vector<float>{0, 1, 0, 6}));
    EXPECT_EQ(floats(3), (std::vector<float>{0, 0, 1, 7}));

    const auto &bytes = sub->getInstancedAttributeBlock().buffer;
    const std::vector<uint8_t> before(bytes.data(), bytes.data() + bytes.byteLength());
    auto unchanged = [&] { return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.byteLength()) == before; };
    // Index 0 starts at a byte view; 4 has only two views after it; the others are out of range.
    for (int32_t index : {0, 4, 5, 6, -4, 1000, INT32_MAX}) {
        sub->updateInstancedWorldMatrix(Mat4(), index);
        EXPECT_TRUE(unchanged()) << index;
    }
    std::vector<float> sh(12);
    for (size_t i = 0; i < sh.size(); ++i) sh[i] = static_cast<float>(i);
    IntrusivePtr<ArrayBuffer> shBytes(new ArrayBuffer(reinterpret_cast<const uint8_t *>(sh.data()), 48));
    Float32Array full(shBytes, 0, 48);
    Float32Array eight(shBytes, 0, 32);
    Float32Array lying(shBytes, 16, 48); // claims bytes past its buffer
    for (int32_t index : {-1, -2, -3}) sub->updateInstancedSH(full, index);
    sub->updateInstancedSH(eight, 1);
    sub->updateInstancedSH(lying, 1);
    EXPECT_TRUE(unchanged());
    sub->updateInstancedSH(full, 1);
    EXPECT_EQ(floats(1), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(floats(3), (std::vector<float>{8, 9, 10, 11}));
}

TEST_F(SubModelTest, SetInstancedAttributeFillsEveryViewOfTheNameAndNeverPastIt) {
    IntrusivePtr<SubModel> sub = initialized();
    sub->updateInstancedAttributes({attribute("a_color", Format::RGBA8, true), attribute("a_pad", Format::RGBA32F, true),
                                    attribute("a_color", Format::RGBA32F, true), attribute("a_tail", Format::R32F, true)});
    const std::vector<float> values{0.5F, 2, 3, 300, 77, 88};
    IntrusivePtr<ArrayBuffer> source(new ArrayBuffer(reinterpret_cast<const uint8_t *>(values.data()), 24));
    TypedArray value{std::in_place_type<Float32Array>, source.get(), 0U, 24U};
    sub->setInstancedAttribute("a_color", value);
    const auto &views = sub->getInstancedAttributeBlock().views;
    const auto &u8 = std::get<Uint8Array>(views[0]);
    EXPECT_EQ((std::vector<uint8_t>(u8.data(), u8.data() + 4)), (std::vector<uint8_t>{0, 2, 3, 44})) << "converted";
    const auto &f32 = std::get<Float32Array>(views[2]);
    EXPECT_EQ((std::vector<float>(f32.data(), f32.data() + 4)), (std::vector<float>{0.5F, 2, 3, 300}));
    EXPECT_EQ(std::get<Float32Array>(views[3]).data()[0], 0.0F) << "the value's surplus is cut";
    sub->setInstancedAttribute("a_missing", value);
}

class SubModelWithoutInstancingTest : public SubModelTest {
protected:
    Caps caps() const override { return {256, false}; }
};

TEST_F(SubModelWithoutInstancingTest, TheBlockStaysAndBothIndicesAreUnset) {
    IntrusivePtr<SubModel> sub = initialized();
    sub->setInstancedWorldMatrixIndex(3);
    sub->updateInstancedAttributes({attribute("a_matWorld0", Format::RGBA32F, true)});
    EXPECT_EQ(sub->getInstancedWorldMatrixIndex(), -1);
    EXPECT_EQ(sub->getInstancedSHIndex(), -1);
    EXPECT_TRUE(sub->getInstancedAttributeBlock().views.empty());
}

} // namespace
} // namespace ox::scene::test
