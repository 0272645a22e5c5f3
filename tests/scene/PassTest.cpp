#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "SceneFixture.h"

namespace ox::scene::test {
namespace {

using gfx::Type;

std::vector<uint8_t> bytesOf(const Pass &pass) {
    ArrayBuffer *block = pass.getRootBlock();
    return {block->getData(), block->getData() + block->byteLength()};
}

class PassTest : public SceneFixture {};

TEST_F(PassTest, InitialisesStatesDefaultsAndCompilesFromItsDescription) {
    IntrusivePtr<Pass> pass = makePass(description());
    EXPECT_EQ(pass->getPriority(), 200);
    EXPECT_EQ(pass->getStage(), 100);
    EXPECT_EQ(pass->getPhase(), pipeline::getPhaseID("default"));
    EXPECT_EQ(pass->getPrimitive(), gfx::PrimitiveMode::TRIANGLE_LIST);
    ASSERT_EQ(pass->getBlendState()->targets.size(), 1U);
    EXPECT_EQ(pass->getBlendState()->targets[0].blend, 1U);
    EXPECT_EQ(pass->getBlendState()->targets[0].blendSrc, gfx::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(pass->getDepthStencilState()->depthTest, 0U);
    EXPECT_EQ(pass->getDepthStencilState()->depthWrite, 1U);
    EXPECT_TRUE(pass->isBlend());
    ASSERT_NE(pass->getShader(), nullptr);
    EXPECT_NE(pass->getDescriptorSet(), nullptr);
    EXPECT_EQ(pass->getHash(), Pass::getPassHash(pass));
    // Defaults: the properties' number lists (not squared), the types' defaults elsewhere.
    EXPECT_EQ(words(*pass, 0), (std::vector<float>{1, 0.5F, 0.25F, 1, 0.5F, 0.5F, 0.5F, 0.5F, 2, 3, 4, 5}));
    std::vector<float> extra(12, 0.0F);
    for (float v : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}) extra.push_back(v);
    EXPECT_EQ(words(*pass, 1), extra);
    EXPECT_TRUE(pass->isRootBufferDirty());
    EXPECT_EQ(pass->getSubpassOrPassID(), pass->getPassID()) << "no subpass";
}

TEST_F(PassTest, DescriptionsDecidePassIDPhaseTargetsAndOverrides) {
    IPassInfoFull info = description();
    info.pass = "default";
    EXPECT_EQ(makePass(info)->getPassID(), UNRESOLVED_ID);
    info.pass = "forward";
    EXPECT_EQ(makePass(info)->getPassID(), 0U);

    info = description();
    info.phase = "a-phase-nobody-used-before";
    const uint32_t fresh = makePass(info)->getPhase();
    EXPECT_NE(fresh, pipeline::getPhaseID("default"));
    EXPECT_EQ(fresh, pipeline::getPhaseID("a-phase-nobody-used-before"));

    info = description();
    info.blendState->targets->resize(3);
    (*info.blendState->targets)[2].blendDst = gfx::BlendFactor::ONE_MINUS_SRC_ALPHA;
    IntrusivePtr<Pass> three = makePass(info);
    ASSERT_EQ(three->getBlendState()->targets.size(), 3U);
    gfx::BlendTarget expected;
    EXPECT_EQ(three->getBlendState()->targets[1], expected) << "added targets start from the initial values";
    expected.blendDst = gfx::BlendFactor::ONE_MINUS_SRC_ALPHA;
    EXPECT_EQ(three->getBlendState()->targets[2], expected);

    info.blendState->targets->clear();
    IntrusivePtr<Pass> none = makePass(info);
    EXPECT_TRUE(none->getBlendState()->targets.empty());
    EXPECT_FALSE(none->isBlend());

    info = description();
    info.stateOverrides.emplace().priority = 7;
    EXPECT_EQ(makePass(info)->getPriority(), 7) << "overrides win over the description";
}

TEST_F(PassTest, AnUnknownProgramLeavesThePassUninitialised) {
    IPassInfoFull info = description();
    info.program = "no-such-program";
    IntrusivePtr<Pass> pass(new Pass(root.get()));
    bool ok = true;
    const auto lines = se::test::logLines([&] { ok = pass->initialize(info); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(logged(lines, "no-such-program")) << "an error line names it";
    EXPECT_EQ(pass->getDescriptorSet(), nullptr);
    EXPECT_EQ(pass->getShader(), nullptr);
    EXPECT_EQ(pass->getRootBlock(), nullptr);
    EXPECT_EQ(pass->getShaderVariant(), nullptr) << "cannot compile: no variant";
}

TEST_F(PassTest, HandlesDecodeOffsetAndRetypeAndLinkedPropertiesResolve) {
    IntrusivePtr<Pass> pass = makePass(description());
    EXPECT_EQ(pass->getHandle("nothing"), 0U);
    EXPECT_EQ(pass->getBinding("nothing"), -1);
    const uint32_t tint = pass->getHandle("tintColor");
    EXPECT_EQ(Pass::getTypeFromHandle(tint), static_cast<uint32_t>(Type::FLOAT4));
    EXPECT_EQ(Pass::getOffsetFromHandle(tint), 4U);
    const uint32_t shifted = pass->getHandle("tintColor", 1);
    EXPECT_EQ(Pass::getTypeFromHandle(shifted), static_cast<uint32_t>(Type::FLOAT3));
    EXPECT_EQ(Pass::getOffsetFromHandle(shifted), 5U);
    EXPECT_EQ(Pass::getBindingFromHandle(shifted), 0U);
    EXPECT_EQ(Pass::getCountFromHandle(shifted), 1U);
    const uint32_t retyped = pass->getHandle("tintColor", 2, Type::FLOAT2);
    EXPECT_EQ(Pass::getTypeFromHandle(retyped), static_cast<uint32_t>(Type::FLOAT2));
    EXPECT_EQ(Pass::getOffsetFromHandle(retyped), 6U);
    // "tintAlpha" links to the fourth float of tintColor.
    const uint32_t alpha = pass->getHandle("tintAlpha");
    EXPECT_EQ(alpha, pass->getHandle("tintColor", 3, Type::FLOAT));
    pass->setUniform(alpha, MaterialProperty(0.125F));
    EXPECT_EQ(words(*pass, 0)[7], 0.125F);
    EXPECT_EQ(pass->getBinding("envMap"), 3);
}

TEST_F(PassTest, UniformsRoundTripAndArraysKeepTheSlotsOfEmptyElements) {
    IntrusivePtr<Pass> pass = makePass(description());
    pass->setRootBufferDirty(false);
    const uint32_t main = pass->getHandle("mainColor");
    pass->setUniform(main, MaterialProperty(Vec4(1, 2, 3, 4)));
    EXPECT_TRUE(pass->isRootBufferDirty());
    EXPECT_EQ(std::get<Vec4>(pass->getUniform(main)), Vec4(1, 2, 3, 4));
    const uint32_t xform = pass->getHandle("xform");
    Mat4 m;
    m.m[13] = 9;
    pass->setUniform(xform, MaterialProperty(m));
    EXPECT_EQ(std::get<Mat4>(pass->getUniform(xform)).m[13], 9.0F);

    const uint32_t extras = pass->getHandle("extras");
    pass->setUniformArray(extras, {MaterialProperty(Vec4(1, 1, 1, 1)), MaterialProperty(), MaterialProperty(Vec4(3, 3, 3, 3))});
    const std::vector<float> w = words(*pass, 1);
    EXPECT_EQ(std::vector<float>(w.begin(), w.begin() + 12),
              (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 3, 3, 3, 3}));
}

// Handles arrive from script: each case must leave every byte of the pass as it was.
TEST_F(PassTest, HostileHandlesAndShortArraysTouchNothing) {
    IntrusivePtr<Pass> pass = makePass(description());
    const uint32_t float4 = static_cast<uint32_t>(Type::FLOAT4) << 26U;
    const uint32_t mat4 = static_cast<uint32_t>(Type::MAT4) << 26U;
    auto handle = [](uint32_t type, uint32_t binding, uint32_t offset) { return type | (binding << 20U) | offset; };
    struct Case {
        const char *name;
        uint32_t handle;
    };
    const Case cases[] = {
        {"binding without a block", handle(float4, 5, 0)},
        {"binding past the list", handle(float4, 63, 0)},
        {"sampler binding", handle(float4, 2, 0)},
        {"offset past the block", handle(float4, 0, 0xFFF)},
        {"vec4 hanging over the end", handle(float4, 0, 9)},
        {"mat4 hanging over the end", handle(mat4, 1, 13)},
    };
    const std::vector<uint8_t> before = bytesOf(*pass);
    for (const Case &c : cases) {
        pass->setUniform(c.handle, MaterialProperty(Vec4(7, 7, 7, 7)));
        pass->setUniform(c.handle, MaterialProperty(Mat4()));
        EXPECT_TRUE(std::holds_alternative<std::monostate>(pass->getUniform(c.handle))) << c.name;
        pass->setUniformArray(c.handle, MaterialPropertyList(3, MaterialProperty(Vec4(7, 7, 7, 7))));
        EXPECT_EQ(bytesOf(*pass), before) << c.name;
    }
    // An array reaching past its block writes nothing, not even its first elements.
    pass->setUniformArray(pass->getHandle("extras"), MaterialPropertyList(8, MaterialProperty(Vec4(7, 7, 7, 7))));
    EXPECT_EQ(bytesOf(*pass), before);
    // The last words that fit are still writable.
    pass->setUniform(handle(mat4, 1, 12), MaterialProperty(Mat4()));
    pass->setUniform(handle(float4, 0, 8), MaterialProperty(Vec4(6, 6, 6, 6)));
    EXPECT_EQ(words(*pass, 0)[11], 6.0F);
}

TEST_F(PassTest, UpdateUploadsTheHostCopyOnceAndNeedsADescriptorSet) {
    IntrusivePtr<Pass> pass = makePass(description());
    pass->setUniform(pass->getHandle("params"), MaterialProperty(Vec4(8, 8, 8, 8)));
    device->log().clear();
    pass->update();
    auto *rootBuffer = static_cast<gfx::test::RecordingBuffer *>(pass->getRootBuffer());
    EXPECT_EQ(rootBuffer->lastUpdate(), bytesOf(*pass));
    EXPECT_FALSE(pass->isRootBufferDirty());
    pass->update();
    EXPECT_EQ(device->log().count("Buffer.update"), 1U) << "clean passes upload nothing";
    EXPECT_EQ(device->log().count("DescriptorSet.update"), 1U) << "a set bound nothing new since is not updated again";

    IntrusivePtr<Pass> bare(new Pass(root.get()));
    bare->setRootBufferDirty(true);
    const auto lines = se::test::logLines([&] { bare->update(); });
    EXPECT_TRUE(logged(lines, "12006"));
    EXPECT_TRUE(bare->isRootBufferDirty());
}

TEST_F(PassTest, DynamicStatesMarkOnlyChanges) {
    IntrusivePtr<Pass> pass = makePass(description());
    const auto state = static_cast<gfx::DynamicStateFlagBit>(4);
    pass->setDynamicState(state, 0.0F);
    EXPECT_FALSE(pass->getDynamics().at(4).dirty);
    pass->setDynamicState(state, 2.0F);
    EXPECT_TRUE(pass->getDynamics().at(4).dirty);
    pass->setDynamicState(static_cast<gfx::DynamicStateFlagBit>(8), std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(pass->getDynamics().at(8).dirty);
}

// A variant of a blending pass leaves the transparency define in the pass, and no patch: a name
// the patches gave another value keeps the pass's own.
TEST_F(PassTest, VariantsKeepTheTransparencyDefineAndNotThePatches) {
    IPassInfoFull info = description(); // blending
    info.defines = {{"USE_SECOND_PASS", false}};
    IntrusivePtr<Pass> pass = makePass(info);
    const MacroRecord before = pass->getDefines();
    EXPECT_EQ(pass->getShaderVariant(), pass->getShader());
    EXPECT_EQ(pass->getDefines(), before) << "no patches: nothing changes";
    gfx::Shader *patched = pass->getShaderVariant({{"USE_SECOND_PASS", true}, {"SURFACE_KIND", std::string("rough")}});
    ASSERT_NE(patched, nullptr);
    EXPECT_NE(patched, pass->getShader());
    MacroRecord lasting = before;
    lasting["OX_IS_TRANSPARENCY_PASS"] = true;
    EXPECT_EQ(pass->getDefines(), lasting);
    MacroRecord expected = lasting;
    expected["USE_SECOND_PASS"] = true;
    expected["SURFACE_KIND"] = std::string("rough");
    EXPECT_EQ(lib->getGFXShader(device, STANDIN_PROGRAM, expected, runtime), patched);
}

TEST_F(PassTest, CompilingNeedsAPipeline) {
    IntrusivePtr<Pass> orphan(new Pass(nullptr));
    bool compiled = true;
    const auto lines = se::test::logLines([&] { compiled = orphan->tryCompile(); });
    EXPECT_FALSE(compiled);
    EXPECT_TRUE(lines.empty());
}

class InstancedBufferDouble final : public PassInstancedBuffer {
public:
    explicit InstancedBufferDouble(int *destroyed) : _destroyed(destroyed) {}
    void destroy() override { ++*_destroyed; }

private:
    int *_destroyed;
};

TEST_F(PassTest, InstancedBuffersAreMadeOncePerKeyAndDestroyedWithThePass) {
    IntrusivePtr<Pass> pass = makePass(description());
    EXPECT_EQ(pass->getInstancedBuffer(0), nullptr) << "no pipeline library installed";
    int destroyed = 0;
    setPassInstancedBufferFactory([&](Pass *) { return new InstancedBufferDouble(&destroyed); });
    PassInstancedBuffer *zero = pass->getInstancedBuffer(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(pass->getInstancedBuffer(0), zero);
    EXPECT_NE(pass->getInstancedBuffer(1), zero);
    pass->destroy();
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(pass->getInstancedBuffers().empty());
    setPassInstancedBufferFactory(nullptr);
}

TEST_F(PassTest, APassMadeFromATargetReadsItsBlocksAfterTheTargetIsGone) {
    IntrusivePtr<Pass> target = makePass(description());
    target->setUniform(target->getHandle("params"), MaterialProperty(Vec4(9, 8, 7, 6)));
    IntrusivePtr<Pass> derived(new Pass(root.get()));
    gfx::DepthStencilState ds;
    ds.stencilTestFront = 1;
    derived->initPassFromTarget(target, ds, 0);
    EXPECT_EQ(derived->getHash(), target->getHash());
    EXPECT_EQ(derived->getHandle("params"), 0U) << "no handle map of its own";
    EXPECT_EQ(derived->getDepthStencilState()->stencilTestFront, 1U);
    EXPECT_EQ(derived->getShader(), target->getShader());
    EXPECT_EQ(derived->getDescriptorSet(), target->getDescriptorSet());
    IntrusivePtr<Pass> other(new Pass(root.get()));
    other->initPassFromTarget(target, ds, 0x1234U);
    EXPECT_EQ(other->getHash(), target->getHash() ^ 0x1234U);
    target = nullptr;
    collectGarbage(); // a script buffer nobody holds is freed now
    const IBlockRef &block = derived->getBlocks().at(0);
    EXPECT_EQ((std::vector<float>(block.data + 8, block.data + 12)), (std::vector<float>{9, 8, 7, 6}));
}

// A pass refilled from its target every frame (as the 2D batcher does) follows whatever changed
// in between, on either side, and takes a new target's contents.
TEST_F(PassTest, APassRefilledFromATargetFollowsItsChanges) {
    IntrusivePtr<Pass> target = makePass(description());
    IntrusivePtr<Pass> derived(new Pass(root.get()));
    const gfx::DepthStencilState ds;
    derived->initPassFromTarget(target, ds, 0);
    target->getDefines()["LATER"] = true;
    target->setDynamicState(static_cast<gfx::DynamicStateFlagBit>(1U), 2.0F);
    derived->initPassFromTarget(target, ds, 0);
    EXPECT_EQ(derived->getDefines(), target->getDefines());
    EXPECT_EQ(derived->getDynamics(), target->getDynamics());
    derived->getDefines()["OWN"] = 1;
    derived->initPassFromTarget(target, ds, 0);
    EXPECT_EQ(derived->getDefines(), target->getDefines()) << "its own change is undone by the next refill";
    IPassInfoFull info = description();
    info.defines["OTHER"] = 3;
    IntrusivePtr<Pass> next = makePass(info);
    derived->initPassFromTarget(next, ds, 0);
    EXPECT_EQ(derived->getDefines(), next->getDefines());
}

TEST_F(PassTest, AFullDescriptionRebuildsAnEqualPass) {
    IPassInfoFull info = description();
    info.rasterizerState.emplace().cullMode = gfx::CullMode::FRONT;
    info.dynamicStates = static_cast<gfx::DynamicStateFlagBit>(3);
    IntrusivePtr<Pass> pass = makePass(info);
    IntrusivePtr<Pass> copy = makePass(pass->getPassInfoFull());
    EXPECT_EQ(copy->getHash(), pass->getHash());
    EXPECT_EQ(*copy->getRasterizerState(), *pass->getRasterizerState());
    EXPECT_EQ(*copy->getBlendState(), *pass->getBlendState());
    EXPECT_EQ(copy->getPriority(), pass->getPriority());
    EXPECT_EQ(copy->getPhaseString(), pass->getPhaseString());
}

// Block layouts for device alignments: starts are rounded up, the total is not.
struct Layout {
    uint32_t alignment;
    std::vector<std::vector<gfx::Uniform>> blocks;
    std::vector<uint32_t> starts;
    uint32_t total;
    uint32_t bufferSize;
};

class PassLayoutTest : public SceneFixture, public testing::WithParamInterface<Layout> {
protected:
    Caps caps() const override { return {GetParam().alignment, true}; }
};

TEST_P(PassLayoutTest, BlocksFollowEachOtherAtAlignedStarts) {
    const Layout &layout = GetParam();
    IShaderInfo shader = standinShader();
    shader.name = "layout";
    shader.hash = 77;
    shader.blocks.resize(layout.blocks.size());
    shader.samplerTextures.clear();
    for (size_t i = 0; i < layout.blocks.size(); ++i) {
        shader.blocks[i].binding = static_cast<uint32_t>(i);
        shader.blocks[i].name = "B" + std::to_string(i);
        shader.blocks[i].members = layout.blocks[i];
    }
    ASSERT_NE(lib->define(shader), nullptr);
    IPassInfoFull info;
    info.program = "layout";
    device->log().clear();
    IntrusivePtr<Pass> pass = makePass(info);
    ASSERT_NE(pass->getRootBlock(), nullptr);
    EXPECT_EQ(pass->getRootBlock()->byteLength(), layout.total);
    EXPECT_EQ(pass->getRootBuffer()->getSize(), layout.bufferSize);
    for (size_t i = 0; i < layout.starts.size(); ++i) {
        const IBlockRef &block = pass->getBlocks()[i];
        EXPECT_EQ(block.offset * 4, layout.starts[i]) << i;
        EXPECT_EQ(reinterpret_cast<uint8_t *>(block.data) - pass->getRootBlock()->getData(), layout.starts[i]) << i;
        const uint32_t range = (layout.starts.size() > i + 1 ? layout.starts[i + 1] : layout.bufferSize) - layout.starts[i];
        const std::string view = gfx::test::callText("Buffer.doInitView", {pass->getRootBuffer(), layout.starts[i], range});
        const auto records = device->log().records();
        EXPECT_EQ(std::count_if(records.begin(), records.end(), [&](const auto &r) { return r.text() == view; }), 1)
            << view;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, PassLayoutTest,
    testing::Values(Layout{256, {{{"m", Type::MAT4, 1}}, {{"f", Type::FLOAT, 25}}, {{"v", Type::FLOAT4, 1}}}, {0, 256, 512}, 528, 768},
                    Layout{64, {{{"m", Type::MAT4, 1}}, {{"f", Type::FLOAT, 25}}, {{"v", Type::FLOAT4, 1}}}, {0, 64, 192}, 208, 256},
                    Layout{256, {{{"a", Type::FLOAT4, 3}}, {{"b", Type::FLOAT4, 3}, {"x", Type::MAT4, 1}}}, {0, 256}, 368, 512}));

TEST_F(PassTest, ResetCopiesWholeDefaultsOnlyAndResetUniformKeepsWordsWithoutANumberList) {
    IShaderInfo shader = standinShader();
    shader.name = "defaults";
    shader.hash = 78;
    shader.blocks.resize(1);
    shader.blocks[0].members = {{"nine", Type::FLOAT, 9}, {"four", Type::FLOAT4, 1}, {"plain", Type::FLOAT4, 1}};
    shader.samplerTextures.clear();
    ASSERT_NE(lib->define(shader), nullptr);
    IPassInfoFull info;
    info.program = "defaults";
    IPropertyInfoMap props;
    props["nine"] = numbers(Type::FLOAT, {1, 2, 3, 4});
    std::vector<float> sixteen(16, 5.0F);
    props["four"] = numbers(Type::FLOAT4, sixteen);
    props["plain"].type = static_cast<int32_t>(Type::FLOAT4);
    info.properties = props;
    IntrusivePtr<Pass> pass = makePass(info);
    pass->setUniform(pass->getHandle("nine", 8, Type::FLOAT), MaterialProperty(42.0F));
    pass->setUniform(pass->getHandle("four"), MaterialProperty(Vec4(6, 6, 6, 6)));
    pass->resetUBOs();
    EXPECT_EQ(words(*pass, 0), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4, 42, 6, 6, 6, 6, 0, 0, 0, 0}));
    pass->setUniform(pass->getHandle("plain"), MaterialProperty(Vec4(3, 3, 3, 3)));
    pass->setRootBufferDirty(false);
    pass->resetUniform("plain");
    EXPECT_EQ(std::get<Vec4>(pass->getUniform(pass->getHandle("plain"))), Vec4(3, 3, 3, 3));
    EXPECT_TRUE(pass->isRootBufferDirty());
    pass->resetUniform("nope");
}

TEST_F(PassTest, TexturesWithoutASamplerDescriptionBindNothing) {
    IPassInfoFull info = description();
    (*info.properties)["mainTexture"].samplerHash.reset();
    IntrusivePtr<Pass> pass(new Pass(root.get()));
    std::vector<std::string> lines = se::test::logLines([&] { ASSERT_TRUE(pass->initialize(info)); });
    EXPECT_TRUE(logged(lines, "sampler hash could not be found!"));
    EXPECT_EQ(pass->getDescriptorSet()->getSampler(2, 0), nullptr);
    EXPECT_NE(pass->getDescriptorSet()->getSampler(3, 0), nullptr) << "the cube map has its sampler hash";
}

// Effects come from script: a block no handle can address, or blocks past the size limit, get
// no memory, and nothing reaches them.
TEST_F(PassTest, UnaddressableOrOversizedBlocksAreRefused) {
    struct Case {
        const char *name;
        uint32_t binding;
        uint32_t count;
        bool hasBlock;
    };
    const Case cases[] = {
        {"binding beyond six bits", 70, 1, false},
        {"a uniform array of 32 MiB", 0, 2U * 1024U * 1024U, false},
        {"an ordinary block", 0, 4, true},
    };
    uint32_t hash = 90;
    for (const Case &c : cases) {
        IShaderInfo shader = standinShader();
        shader.name = std::string("hostile-") + c.name;
        shader.hash = hash++;
        shader.blocks.resize(1);
        shader.blocks[0].binding = c.binding;
        shader.blocks[0].members = {{"values", Type::FLOAT4, c.count}};
        shader.samplerTextures.clear();
        ASSERT_NE(lib->define(shader), nullptr) << c.name;
        IPassInfoFull info;
        info.program = shader.name;
        IntrusivePtr<Pass> pass(new Pass(root.get()));
        se::test::logLines([&] { EXPECT_TRUE(pass->initialize(info)) << c.name; });
        const bool hasBlock = !pass->getBlocks().empty() && pass->getBlocks()[0].data != nullptr;
        EXPECT_EQ(hasBlock, c.hasBlock) << c.name;
        pass->setUniform(pass->getHandle("values"), MaterialProperty(Vec4(1, 2, 3, 4)));
        pass->setUniformArray(pass->getHandle("values"), MaterialPropertyList(4, MaterialProperty(Vec4(1, 1, 1, 1))));
        pass->update();
    }
}

// Instancing follows the device; a define that cannot be honoured is turned off.
class PassBatchingTest : public SceneFixture, public testing::WithParamInterface<bool> {
protected:
    Caps caps() const override { return {256, GetParam()}; }
};

TEST_P(PassBatchingTest, InstancingNeedsTheDeviceFeature) {
    IPassInfoFull info = description();
    info.defines = {{"USE_INSTANCING", std::string("true")}};
    IntrusivePtr<Pass> pass = makePass(info);
    EXPECT_EQ(pass->getBatchingScheme(), GetParam() ? 1U : 0U);
    if (!GetParam()) {
        EXPECT_EQ(pass->getDefines().at("USE_INSTANCING"), MacroValue(false));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PassBatchingTest, testing::Bool());

} // namespace
} // namespace ox::scene::test
