// The factory over the realistic layout blob: modules, the one pipeline, and what a bad blob or
// a destroyed module leaves behind.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "UnlitShaderFixture.h"
#include "core/assets/EffectAsset.h"
#include "shading/programs/ProgramLib.h"
#include "shading/layouts/Define.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "gfx/support/RecordingDevice.h"
#include "support/CaptureStdout.h"

namespace ox::render {
namespace {

std::vector<unsigned char> blob(const char *name) {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FactoryTest : ::testing::Test {
    gfx::test::RecordingDevice device;
    std::unique_ptr<Pipeline> owned; // the root's part: it deletes the pipeline

    ~FactoryTest() override {
        if (owned) owned->destroy();
        owned.reset();
        Factory::destroyAll();
    }
};

TEST_F(FactoryTest, ModulesFindLayoutVerticesByPath) {
    RenderingModule *module = Factory::init(&device, blob("realistic.layoutgraph"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(getRenderingModule(), module);
    EXPECT_NE(getProgramLibrary(), nullptr);
    struct Case {
        uint32_t got;
        bool found;
    };
    const uint32_t deferred = module->getPassID("deferred");
    const uint32_t lighting = module->getSubpassID(deferred, "lighting");
    const Case cases[] = {
        {module->getPassID("default"), true},
        {deferred, true},
        {lighting, true},
        {module->getPhaseID(lighting, "default"), true},
        {module->getPhaseID(module->getPassID("default"), "reflect-map"), true},
        {module->getPassID("nope"), false},
        {module->getSubpassID(123456, "lighting"), false}, // a parent the graph does not hold
    };
    for (size_t i = 0; i != std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got != NULL_VERTEX, cases[i].found);
    }
}

// Script makes its module before any pipeline has activated (and filled the built-in tables):
// the model-local layout must still hold the local blocks, or no model can bind its transforms.
TEST_F(FactoryTest, AModuleMadeBeforeAnyPipelineStillGetsTheLocalLayout) {
    pipeline::localDescriptorSetLayout = {};
    pipeline::globalDescriptorSetLayout = {};
    ASSERT_NE(Factory::init(&device, blob("realistic.layoutgraph")), nullptr);
    const auto *library = static_cast<NativeProgramLibrary *>(getProgramLibrary());
    ASSERT_NE(library->localDescriptorSetLayout, nullptr);
    const auto &indices = library->localDescriptorSetLayout->getDescriptorIndices();
    const uint32_t local = pipeline::UBOLocal::DESCRIPTOR.binding;
    ASSERT_LT(local, indices.size());
    EXPECT_NE(indices[local], gfx::INVALID_BINDING);
}

// A refused blob is one error report, naming what the reader found wrong.
TEST_F(FactoryTest, ABadBlobKeepsTheActiveModule) {
    RenderingModule *good = Factory::init(&device, blob("realistic.layoutgraph"));
    const struct {
        const char *file;
        const char *why;
    } cases[] = {
        {"refused/kind_2.layoutgraph", "load graph failed: a vertex is neither a stage nor a phase"},
        {"refused/names_count_2_pow_31.layoutgraph", "load graph failed: a count is larger than the bytes left allow"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string out = ox::test::captureStdout([&] { EXPECT_EQ(Factory::init(&device, blob(c.file)), nullptr); });
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
        EXPECT_EQ(out.find("[ERROR] file "), out.rfind("[ERROR] file ")) << "one report: " << out;
        EXPECT_EQ(getRenderingModule(), good);
    }
}

TEST_F(FactoryTest, OnePipelineOnlyWithAModuleAndItLetsGoOfADestroyedOne) {
    const std::string none = ox::test::captureStdout([&] { EXPECT_EQ(Factory::createPipeline(), nullptr); });
    EXPECT_NE(none.find("no rendering module"), std::string::npos);

    RenderingModule *module = Factory::init(&device, blob("realistic.layoutgraph"));
    owned.reset(Factory::createPipeline());
    ASSERT_TRUE(owned);
    EXPECT_EQ(Factory::createPipeline(), owned.get());
    auto &native = static_cast<NativePipeline &>(*owned);
    auto *library = static_cast<NativeProgramLibrary *>(getProgramLibrary());
    EXPECT_EQ(native.layoutGraph, &library->layoutGraph);
    EXPECT_EQ(library->pipeline, owned.get());

    native.beginSetup();
    std::unique_ptr<BasicRenderPassBuilder> pass(native.addRenderPass(4, 4, "default"));
    Factory::destroy(module);
    EXPECT_EQ(getRenderingModule(), nullptr);
    EXPECT_EQ(native.layoutGraph, nullptr);
    const std::string out = ox::test::captureStdout([&] {
        EXPECT_EQ(pass->addQueue(), nullptr); // names the freed library no more
        native.render({});
        native.render({});
    });
    size_t reports = 0;
    for (size_t at = out.find("frames record nothing"); at != std::string::npos;
         at = out.find("frames record nothing", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1U);

    // The root deletes its pipeline: neither the factory nor the library keeps pointing at it.
    owned->destroy();
    owned.reset();
    Factory::init(&device, blob("realistic.layoutgraph"));
    owned.reset(Factory::createPipeline());
    auto *next = static_cast<NativeProgramLibrary *>(getProgramLibrary());
    ASSERT_EQ(next->pipeline, owned.get());
    owned->destroy();
    owned.reset();
    EXPECT_EQ(next->pipeline, nullptr);
    owned.reset(Factory::createPipeline());
    EXPECT_EQ(next->pipeline, owned.get());
}

// Effects loaded while a module is active register with its library, the one material passes
// then ask (with borrowed pass properties completed); with none active the classic library takes
// them. Exactly one library receives each effect.
TEST_F(FactoryTest, AnEffectLoadsIntoTheActiveModulesLibraryElseTheClassicOne) {
    ProgramLib classic; // installs the route effect loading takes
    const auto loadEffect = [](const std::string &program) {
        IntrusivePtr<EffectAsset> effect(new EffectAsset());
        effect->setName(program + "-effect");
        effect->shaders = {unlitShader(program)};
        IPassInfoFull first, borrowing;
        first.program = borrowing.program = program;
        first.properties = IPropertyInfoMap{{"mainColor", IPropertyInfo{}}};
        borrowing.phase = "reflect-map";
        borrowing.propertyIndex = 0;
        ITechniqueInfo technique;
        technique.passes = {first, borrowing};
        effect->techniques = {technique};
        ox::test::captureStdout([&] { effect->onLoaded(); });
        return effect;
    };

    RenderingModule *module = Factory::init(&device, blob("realistic.layoutgraph"));
    ASSERT_NE(module, nullptr);
    const auto graphEffect = loadEffect("graph-unlit");
    auto *library = static_cast<NativeProgramLibrary *>(getProgramLibrary());
    const uint32_t defaultPass = module->getPassID("default");
    EXPECT_NE(library->getProgramID(module->getPhaseID(defaultPass, "default"), "graph-unlit"), NULL_VERTEX);
    EXPECT_NE(library->getProgramID(module->getPhaseID(defaultPass, "reflect-map"), "graph-unlit"), NULL_VERTEX);
    EXPECT_TRUE(graphEffect->techniques[0].passes[1].properties.has_value());
    EXPECT_EQ(classic.getTemplate("graph-unlit"), nullptr);

    Factory::destroyAll();
    const auto classicEffect = loadEffect("classic-unlit");
    EXPECT_NE(classic.getTemplate("classic-unlit"), nullptr);
    EffectAsset::remove(graphEffect);
    EffectAsset::remove(classicEffect);
}

} // namespace
} // namespace ox::render
