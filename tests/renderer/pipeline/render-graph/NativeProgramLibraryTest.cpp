// The program library over the realistic layout blob and a recording device: gfx layouts made
// once at set-up, the joint capacity, effects registered per pass and phase (and the records that
// are refused), variants cached by key with the pipeline's macros, the variant hash, pipeline
// layouts, and the getters' errors.

#include <gtest/gtest.h>

#include <boost/container/pmr/global_resource.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "UnlitShaderFixture.h"
#include "core/assets/EffectAsset.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/TestPipelineRuntime.h"

namespace ox::render {
namespace {

using gfx::ShaderStageFlagBit;

std::string realisticBlob() {
    std::ifstream in(std::string(OX_LAYOUT_FIXTURES) + "/realistic.layoutgraph", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Vertices of the realistic blob.
constexpr uint32_t DEFAULT_STAGE = 0;
constexpr uint32_t DEFAULT_PHASE = 1;
constexpr uint32_t REFLECT_PHASE = 2;
constexpr uint32_t LIGHTING_PHASE = 5;

IPassInfoFull passRecord(const char *program, std::optional<std::string> pass, std::optional<std::string> phase,
                         std::optional<std::string> subpass = std::nullopt) {
    IPassInfoFull record;
    record.program = program;
    record.pass = std::move(pass);
    record.phase = std::move(phase);
    record.subpass = std::move(subpass);
    return record;
}

struct ProgramLibraryTest : ::testing::Test {
    static void SetUpTestSuite() { pipeline::GlobalDSManager::setDescriptorSetLayout(); }

    ProgramLibraryTest() {
        device.caps().maxVertexUniformVectors = 256;
        const auto bytes = realisticBlob();
        BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
        load(archive, library.layoutGraph);
    }

    gfx::test::RecordingDevice device;
    NativeProgramLibrary library{Allocator()};
};

TEST_F(ProgramLibraryTest, InitMakesEachLayoutOnceWithItsDerivedBindingsOnly) {
    library.init(&device);
    // Four graph sets (the two pass sets, the subpass set and the forward phase set), the empty
    // layout and the local one.
    EXPECT_EQ(device.log().count("DescriptorSetLayout.doInit"), 4U + 2U);
    EXPECT_EQ(device.log().count("DescriptorSet.doInit"), 4U);
    // Three phases plus the empty pipeline layout.
    EXPECT_EQ(device.log().count("PipelineLayout.doInit"), 3U + 1U);

    const auto *pass = findDescriptorSet(library.layoutGraph, DEFAULT_STAGE, UpdateFrequency::PER_PASS);
    ASSERT_NE(pass->descriptorSetLayout, nullptr);
    EXPECT_NE(pass->descriptorSet, nullptr);
    // The blob's own six bindings are replaced, not followed by the derived six.
    ASSERT_EQ(pass->descriptorSetLayoutInfo.bindings.size(), 6U);
    EXPECT_EQ(pass->descriptorSetLayoutInfo.bindings[5].binding, 5U);

    const auto &phase = get(RenderPhaseTag{}, DEFAULT_PHASE, library.layoutGraph);
    ASSERT_NE(phase.pipelineLayout, nullptr);
    const auto &sets = phase.pipelineLayout->getSetLayouts();
    ASSERT_EQ(sets.size(), 4U);
    EXPECT_EQ(sets[0], pass->descriptorSetLayout.get());
    EXPECT_EQ(sets[2], library.emptyDescriptorSetLayout.get());
    EXPECT_NE(library.localDescriptorSetLayout, nullptr);
    EXPECT_NE(library.layoutGraph.constantMacros.find("#define OX_JOINT_UNIFORM_CAPACITY 72\n"), std::string::npos);
}

TEST(ProgramLibraryJoints, CapacitySaturatesAndStopsAtZero) {
    const std::pair<uint32_t, uint32_t> table[] = {{256, 72}, {200, 54}, {37, 0}, {38, 0}, {1000, 256}};
    for (const auto &[vectors, capacity] : table) EXPECT_EQ(jointUniformCapacity(vectors), capacity) << vectors;
}

struct RegisteredProgram : ProgramLibraryTest {
    RegisteredProgram() {
        library.init(&device);
        library.setPipeline(&runtime);
        effect.setName("unlit-effect");
        effect.shaders = {unlitShader("unlit"), unlitShader("other")};
        effect.shaders[1].descriptors.resize(1); // too few to register
        ITechniqueInfo technique;
        technique.passes = {
            passRecord("unlit", std::nullopt, std::nullopt),             // "/default/default"
            passRecord("unlit", "default", "reflect-map"),               // a second phase
            passRecord("unlit", "missing", std::nullopt),                // no such pass
            passRecord("unlit", "deferred", "default", "missing"),       // no such subpass
            passRecord("unlit", "deferred", "lighting"),                 // a stage, not a phase
            passRecord("absent", "default", "default"),                  // no such program
            passRecord("other", "default", "default"),                   // too few descriptor lists
            passRecord("unlit", "deferred", "default", "lighting"),      // under the subpass
        };
        effect.techniques = {technique};
        library.addEffect(&effect);
    }

    ox::test::TestPipelineRuntime runtime;
    EffectAsset effect;
};

TEST_F(RegisteredProgram, EffectsRegisterUnderTheirPhasesAndRefusedRecordsLeaveNothing) {
    EXPECT_EQ(library.getProgramID(DEFAULT_PHASE, "unlit"), 1U); // after the blob's own program
    EXPECT_EQ(library.getProgramID(REFLECT_PHASE, "unlit"), 0U);
    EXPECT_EQ(library.getProgramID(LIGHTING_PHASE, "unlit"), 0U);
    EXPECT_EQ(library.getProgramID(DEFAULT_PHASE, "other"), 0xFFFFFFFFU);
    EXPECT_EQ(library.programGroups.size(), 3U);
    EXPECT_EQ(get(RenderPhaseTag{}, DEFAULT_PHASE, library.layoutGraph).shaderPrograms.size(), 2U);

    // Registering again keeps the first registration.
    library.addEffect(&effect);
    EXPECT_EQ(get(RenderPhaseTag{}, DEFAULT_PHASE, library.layoutGraph).shaderPrograms.size(), 2U);

    const auto &info = library.getShaderInfo(DEFAULT_PHASE, "unlit");
    EXPECT_EQ(info.hash, 0xFFFFFFFFU);
    const auto block = [&](uint32_t set, const char *name) {
        for (const auto &b : info.blocks)
            if (b.set == set && b.name == name) return b;
        ADD_FAILURE() << name;
        return gfx::UniformBlock{};
    };
    // Uniform blocks flatten in the order pass (3), phase (1), instance (the built-in table), batch.
    uint32_t localBuffers = 0;
    for (const auto &b : pipeline::localDescriptorSetLayout.bindings) {
        if (b.descriptorType == gfx::DescriptorType::UNIFORM_BUFFER ||
            b.descriptorType == gfx::DescriptorType::DYNAMIC_UNIFORM_BUFFER) {
            localBuffers += b.count;
        }
    }
    EXPECT_EQ(block(0, "OXCamera").flattened, 1U);
    EXPECT_EQ(block(3, "OXForwardLight").flattened, 3U);
    EXPECT_EQ(block(2, "OXLocal").binding, pipeline::UBOLocal::LAYOUT.binding);
    EXPECT_EQ(block(2, "OXLocal").flattened, 4U + pipeline::UBOLocal::LAYOUT.binding);
    EXPECT_EQ(block(1, "Constants").flattened, 4U + localBuffers);
    // A pass-set sampler follows the pass set's three blocks: binding 4 flattens to 1.
    const auto env = std::find_if(info.samplerTextures.begin(), info.samplerTextures.end(),
                                  [](const auto &s) { return s.name == "ox_environment"; });
    ASSERT_NE(env, info.samplerTextures.end());
    EXPECT_EQ(env->flattened, 1U);
    EXPECT_EQ(library.getBlockSizes(DEFAULT_PHASE, "unlit").size(), info.blocks.size());

    // The program's material block took its set-1 binding, and its source its qualifiers.
    const auto &programInfo = library.getProgramInfo(DEFAULT_PHASE, "unlit");
    EXPECT_EQ(programInfo.blocks.at(0).binding, block(1, "Constants").binding);
    EXPECT_NE(programInfo.glsl4.frag.find("layout(set = 1, binding = 0) uniform Constants"), std::string::npos);
    EXPECT_EQ(programInfo.effectName, "unlit-effect");
}

TEST_F(RegisteredProgram, VariantsAreCachedByKeyAndTakeThePipelinesMacros) {
    MacroRecord defines{{"USE_TEXTURE", true}};
    auto *first = library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", defines);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", defines), first);
    EXPECT_EQ(device.log().count("Shader.doInit"), 1U);

    MacroRecord without{{"USE_TEXTURE", false}};
    auto *second = library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", without);
    EXPECT_NE(second, first);

    // A key already used returns its variant whatever the defines.
    const auto key = library.getKey(DEFAULT_PHASE, "unlit", defines);
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", without, &key), first);

    // The pipeline's macros override the caller's, and the caller sees them.
    runtime.macros["USE_TEXTURE"] = false;
    MacroRecord overridden{{"USE_TEXTURE", true}};
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", overridden), second);
    EXPECT_EQ(std::get<bool>(overridden.at("USE_TEXTURE")), false);

    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "absent", defines), nullptr);
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_STAGE, "unlit", defines), nullptr);
    EXPECT_EQ(library.getKey(DEFAULT_PHASE, "absent", defines), "");
}

// A pass's variant under the pipeline's macros, its own defines left as they are: the variant the
// merged defines give, found again without a new shader, and the other one once a macro changes.
TEST_F(RegisteredProgram, VariantsFoundForAPassTakeThePipelinesMacrosAndLeaveItsDefines) {
    const MacroRecord textured{{"USE_TEXTURE", true}};
    MacroRecord defines = textured;
    auto *first = library.findProgramVariant(&device, DEFAULT_PHASE, "unlit", defines);
    ASSERT_NE(first, nullptr);
    MacroRecord merged = defines;
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", merged), first);
    EXPECT_EQ(library.findProgramVariant(&device, DEFAULT_PHASE, "unlit", defines), first);
    EXPECT_EQ(device.log().count("Shader.doInit"), 1U);

    // A macro the pipeline sets between frames takes precedence; the pass's defines stay.
    runtime.macros["USE_TEXTURE"] = false;
    auto *plain = library.findProgramVariant(&device, DEFAULT_PHASE, "unlit", defines);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain, first);
    EXPECT_EQ(defines, textured);
    EXPECT_EQ(library.findProgramVariant(&device, DEFAULT_PHASE, "unlit", MacroRecord{{"USE_TEXTURE", true}}), plain);
    runtime.macros.erase("USE_TEXTURE");
    EXPECT_EQ(library.findProgramVariant(&device, DEFAULT_PHASE, "unlit", defines), first);
    EXPECT_EQ(device.log().count("Shader.doInit"), 2U);

    EXPECT_EQ(library.findProgramVariant(&device, DEFAULT_PHASE, "absent", defines), nullptr);
    EXPECT_EQ(library.findProgramVariant(&device, DEFAULT_STAGE, "unlit", defines), nullptr);
}

TEST_F(RegisteredProgram, TheVariantTextStartsWithBothMacroTextsAndItsHashMixesIt) {
    library.layoutGraph.constantMacros = "\xe9G"; // a byte above 127 mixes in as a negative number
    MacroRecord defines{{"USE_TEXTURE", true}};
    ASSERT_NE(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", defines), nullptr);
    const auto &info = library.getShaderInfo(DEFAULT_PHASE, "unlit");
    const auto &programInfo = library.getProgramInfo(DEFAULT_PHASE, "unlit");
    const auto text = "\xe9G" + programInfo.constantMacros + "\n#define USE_TEXTURE 1\n";
    ASSERT_EQ(info.stages.size(), 2U);
    EXPECT_EQ(info.stages[0].source, text + "#line 1\n" + programInfo.glsl4.vert);
    EXPECT_EQ(info.stages[1].stage, ShaderStageFlagBit::FRAGMENT);
    // Figures from an independent Python model of the mix, over the same text.
    ASSERT_EQ(text, "\xe9G\n#define USE_TEXTURE 1\n");
    EXPECT_EQ(info.hash, 0x1800E3B5U) << std::hex << info.hash;
}

TEST_F(RegisteredProgram, DefinesThatWouldInjectShaderTextAreRefused) {
    auto &program = library.programGroups.find(DEFAULT_PHASE)->second.programs.begin()->second;
    program.programInfo.defines.at(0).name = "USE_TEXTURE\n#define X";
    MacroRecord defines;
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", defines), nullptr);

    program.programInfo.defines.at(0).name = "LABEL";
    program.programInfo.defines.at(0).type = "string";
    program.programInfo.defines.at(0).options = std::vector<std::string>{"a"};
    MacroRecord broken{{"LABEL", std::string("a\nvoid main() {}")}};
    EXPECT_EQ(library.getProgramVariant(&device, DEFAULT_PHASE, "unlit", broken), nullptr);
    EXPECT_EQ(device.log().count("Shader.doInit"), 0U);
}

TEST_F(RegisteredProgram, PipelineLayoutsStackPassBatchInstanceAndPhaseSetsOnce) {
    const auto layout = library.getPipelineLayout(&device, DEFAULT_PHASE, "unlit");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(library.getPipelineLayout(&device, DEFAULT_PHASE, "unlit"), layout);
    const auto &sets = layout->getSetLayouts();
    ASSERT_EQ(sets.size(), 4U);
    EXPECT_EQ(sets[0], findDescriptorSet(library.layoutGraph, DEFAULT_STAGE, UpdateFrequency::PER_PASS)
                           ->descriptorSetLayout.get());
    EXPECT_EQ(sets[1], library.getMaterialDescriptorSetLayout(&device, DEFAULT_PHASE, "unlit").get());
    EXPECT_NE(sets[2], library.getLocalDescriptorSetLayout(&device, DEFAULT_PHASE, "unlit").get());
    EXPECT_EQ(sets[3], findDescriptorSet(library.layoutGraph, DEFAULT_PHASE, UpdateFrequency::PER_PHASE)
                           ->descriptorSetLayout.get());
    // Under the subpass, whose stage has a pass set but the phase none: three sets.
    EXPECT_EQ(library.getPipelineLayout(&device, LIGHTING_PHASE, "unlit")->getSetLayouts().size(), 3U);

    EXPECT_EQ(library.getPipelineLayout(&device, DEFAULT_PHASE, "absent"), library.emptyPipelineLayout);
    EXPECT_EQ(library.getMaterialDescriptorSetLayout(&device, DEFAULT_PHASE, "absent"),
              library.emptyDescriptorSetLayout);
}

TEST_F(RegisteredProgram, GettersRefuseUnknownProgramsAndPhases) {
    EXPECT_THROW(
        {
            try {
                library.getProgramInfo(DEFAULT_PHASE, "absent");
            } catch (const std::invalid_argument &e) {
                EXPECT_STREQ(e.what(), "program not found");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_THROW(library.getHandleMap(REFLECT_PHASE + 100, "unlit"), std::out_of_range);
    EXPECT_EQ(library.getDescriptorNameID("ox_environment"),
              findName(library.layoutGraph.descriptorIndex, "ox_environment")->value);
    EXPECT_EQ(library.getDescriptorNameID("nothing"), 0xFFFFFFFFU);
    EXPECT_EQ(view(library.getDescriptorName(library.getDescriptorNameID("OXCamera"))), "OXCamera");
    EXPECT_THROW(library.getDescriptorName(100000), std::out_of_range);
}

} // namespace
} // namespace ox::render
