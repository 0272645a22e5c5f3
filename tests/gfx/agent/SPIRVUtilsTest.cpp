#include "gfx/base/SPIRVUtils.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <string>
#include <vector>

#include "support/CaptureStdout.h"

namespace ox::gfx {
namespace {

constexpr const char *PREFIX = "#version 450\n#define OX_USE_METAL 1\n";
constexpr uint32_t SPIRV_MAGIC = 0x07230203;

class SPIRVUtilsTest : public testing::Test {
protected:
    void SetUp() override { utils.initialize(2); }
    void TearDown() override { utils.destroy(); }

    bool compile(ShaderStageFlagBit stage, const std::string &body) { return utils.compileGLSL(stage, PREFIX + body); }

    // The module's input variables in id order, each with its vector size (which tells the test's
    // inputs apart, as the module keeps no names) and its location.
    struct Input {
        uint32_t id;
        uint32_t components;
        uint32_t location;
    };
    std::vector<Input> inputs() const {
        const auto &words = utils.getOutput();
        std::map<uint32_t, uint32_t> vectorSize, pointee, location;
        std::map<uint32_t, uint32_t> inputType; // variable id -> pointer type id
        for (size_t pos = 5; pos < words.size() && (words[pos] >> 16) != 0; pos += words[pos] >> 16) {
            const uint32_t *w = &words[pos];
            switch (w[0] & 0xFFFF) {
            case 23: vectorSize[w[1]] = w[3]; break;                  // OpTypeVector
            case 32: pointee[w[1]] = w[3]; break;                     // OpTypePointer
            case 59: if (w[3] == 1) inputType[w[2]] = w[1]; break;    // OpVariable, Input
            case 71: if (w[2] == 30) location[w[1]] = w[3]; break;    // OpDecorate Location
            default: break;
            }
        }
        std::vector<Input> result;
        for (const auto &[id, type] : inputType) {
            if (location.count(id)) result.push_back({id, vectorSize[pointee[type]], location[id]});
        }
        return result;
    }

    SPIRVUtils utils;
};

TEST(SPIRVUtilsTargets, MinorVersionSelectsClientAndSpirvVersions) {
    struct Case {
        int minor;
        int32_t input, client, language;
    };
    const Case cases[] = {
        {0, 100, 0x400000, 0x10000}, {1, 110, 0x401000, 0x10300}, {2, 120, 0x402000, 0x10500},
        {3, 130, 0x402000, 0x10500}, {4, 140, 0x402000, 0x10500}, {5, 150, 0x400000, 0x10000},
    };
    for (const auto &c : cases) {
        SPIRVUtils utils;
        EXPECT_EQ(utils.getTargetClientVersion(), 0x400000);
        utils.initialize(c.minor);
        EXPECT_EQ(utils.getClientInputSemanticsVersion(), c.input) << c.minor;
        EXPECT_EQ(utils.getTargetClientVersion(), c.client) << c.minor;
        EXPECT_EQ(utils.getTargetLanguageVersion(), c.language) << c.minor;
        utils.destroy();
    }
}

// The preparation runs on its own thread beside compiles, and whatever is started is waited for
// before glslang's process state ends: by destroy (also at once after the start, while the tables
// are being made), which may be followed by a new start, and by the destructor of an instance
// never destroyed.
TEST(SPIRVUtilsPreparation, RunsBesideCompilesAndEndsBeforeTheProcessState) {
    const std::string emptyStage = std::string(PREFIX) + "void main() {}\n";
    for (int round = 0; round < 3; ++round) {
        SPIRVUtils utils;
        utils.prepareInBackground(emptyStage); // not initialised: nothing to prepare for
        utils.initialize(2);
        utils.prepareInBackground(emptyStage);
        utils.prepareInBackground(emptyStage); // once until destroy
        if (round != 1) {
            EXPECT_TRUE(utils.compileGLSL(ShaderStageFlagBit::FRAGMENT,
                                          std::string(PREFIX) + "layout(location = 0) out vec4 o;\n"
                                                                "void main() { o = vec4(1.0); }\n"))
                << round;
        }
        utils.destroy();
    }
    SPIRVUtils leftInitialised;
    leftInitialised.initialize(2);
    leftInitialised.prepareInBackground(emptyStage);
}

TEST_F(SPIRVUtilsTest, StageFixturesCompile) {
    struct Case {
        const char *name;
        ShaderStageFlagBit stage;
        const char *body;
    };
    const Case cases[] = {
        {"vertex with shared block", ShaderStageFlagBit::VERTEX,
         "layout(set = 0, binding = 0) uniform Camera { mat4 viewProj; vec4 tint; };\n"
         "layout(location = 0) in vec3 a_position;\n"
         "layout(location = 4) in vec2 a_uv;\n"
         "layout(location = 0) out vec2 v_uv;\n"
         "void main() { v_uv = a_uv; gl_Position = viewProj * vec4(a_position, 1.0); }\n"},
        {"fragment with the same block and a sampler", ShaderStageFlagBit::FRAGMENT,
         "layout(set = 0, binding = 0) uniform Camera { mat4 viewProj; vec4 tint; };\n"
         "layout(set = 1, binding = 1) uniform sampler2D mainTexture;\n"
         "layout(location = 0) in vec2 v_uv;\n"
         "layout(location = 0) out vec4 o_color;\n"
         "void main() {\n"
         "#ifdef OX_USE_METAL\n"
         "  o_color = texture(mainTexture, v_uv) * tint;\n"
         "#endif\n"
         "}\n"},
        {"fragment with subpass inputs", ShaderStageFlagBit::FRAGMENT,
         "layout(input_attachment_index = 0, set = 0, binding = 2) uniform subpassInput gbufferA;\n"
         "layout(input_attachment_index = 1, set = 0, binding = 3) uniform subpassInput gbufferB;\n"
         "layout(location = 0) out vec4 o_color;\n"
         "void main() { o_color = subpassLoad(gbufferA) + subpassLoad(gbufferB); }\n"},
        {"compute with local size", ShaderStageFlagBit::COMPUTE,
         "layout(local_size_x = 8, local_size_y = 8) in;\n"
         "layout(std430, set = 0, binding = 0) buffer Data { float values[]; };\n"
         "void main() { values[gl_GlobalInvocationID.x] *= 2.0; }\n"},
        {"compute without local size", ShaderStageFlagBit::COMPUTE,
         "layout(std430, set = 0, binding = 0) buffer Data { float values[]; };\n"
         "void main() { values[gl_GlobalInvocationID.x] += 1.0; }\n"},
    };
    for (const auto &c : cases) {
        std::string out;
        bool ok = false;
        out = ox::test::captureStdout([&] { ok = compile(c.stage, c.body); });
        EXPECT_TRUE(ok) << c.name << "\n" << out;
        ASSERT_GT(utils.getOutputSize(), 5U) << c.name;
        EXPECT_EQ(utils.getOutputData()[0], SPIRV_MAGIC) << c.name;
        EXPECT_EQ(utils.getOutputData()[1], 0x10500U) << c.name;
    }
}

TEST_F(SPIRVUtilsTest, BrokenSourceFailsWithGlslangLog) {
    std::string out = ox::test::captureStdout(
        [&] { EXPECT_FALSE(compile(ShaderStageFlagBit::FRAGMENT, "void main() { undeclaredThing = 1.0 }\n")); });
    EXPECT_EQ(utils.getOutputSize(), 0U);
    const auto lines = ox::test::splitLines(out);
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(ox::test::withoutTime(lines[0]).rfind("[ERROR]: [ERROR] file ", 0), 0U) << lines[0];
    EXPECT_EQ(ox::test::withoutTime(lines[1]), "[ERROR]: GLSL Parsing Failed:");
    EXPECT_NE(out.find("undeclaredThing"), std::string::npos) << out;

    // A later good compile works again after a failure.
    EXPECT_TRUE(compile(ShaderStageFlagBit::VERTEX, "void main() { gl_Position = vec4(0.0); }\n"));
}

TEST_F(SPIRVUtilsTest, LinkFailureIsReported) {
    // A vertex stage without main parses but does not link.
    std::string out = ox::test::captureStdout(
        [&] { EXPECT_FALSE(compile(ShaderStageFlagBit::VERTEX, "layout(location = 0) in vec4 a;\n")); });
    EXPECT_NE(out.find("GLSL Linking Failed:"), std::string::npos) << out;
    EXPECT_EQ(utils.getOutputSize(), 0U);
    std::vector<Attribute> attributes{{"a", Format::UNKNOWN, false, 0, false, 0}};
    utils.compressInputLocations(attributes); // nothing compiled: left alone
    EXPECT_EQ(attributes.size(), 1U);
}

// Input variables take the locations 0, 1, 2 in id order; each attribute follows the variable
// that had its location, and the module declares the same.
TEST_F(SPIRVUtilsTest, SparseInputsMoveToTheLowestLocations) {
    ASSERT_TRUE(compile(ShaderStageFlagBit::VERTEX,
                        "layout(location = 3) in vec4 a_color;\n"
                        "layout(location = 5) in vec3 a_position;\n"
                        "layout(location = 9) in vec2 a_weights;\n"
                        "void main() { gl_Position = vec4(a_position, 1.0) + a_color + a_weights.xyxy; }\n"));
    std::vector<Attribute> attributes{
        {"a_color", Format::UNKNOWN, false, 0, false, 3},      {"a_position", Format::UNKNOWN, false, 0, false, 5},
        {"a_colorAgain", Format::UNKNOWN, false, 0, false, 3}, // same location: only the first is kept
        {"a_missing", Format::UNKNOWN, false, 0, false, 7},    // no input variable there
        {"a_weights", Format::UNKNOWN, false, 1, true, 9},
    };
    utils.compressInputLocations(attributes);

    ASSERT_EQ(attributes.size(), 3U);
    EXPECT_EQ(attributes[0].name, "a_color");
    EXPECT_EQ(attributes[1].name, "a_position");
    EXPECT_EQ(attributes[2].name, "a_weights");
    EXPECT_TRUE(attributes[2].isInstanced);

    const std::vector<Input> declared = inputs();
    ASSERT_EQ(declared.size(), 3U);
    const std::map<uint32_t, const Attribute *> bySize{{4, &attributes[0]}, {3, &attributes[1]}, {2, &attributes[2]}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(declared[i].location, i) << "variable " << declared[i].id;
        ASSERT_EQ(bySize.count(declared[i].components), 1U);
        EXPECT_EQ(bySize.at(declared[i].components)->location, i) << bySize.at(declared[i].components)->name;
    }
}

TEST_F(SPIRVUtilsTest, InputThatIsNeverReadLosesItsAttribute) {
    // The size optimiser drops an input that the program never reads, so its attribute has no
    // variable left and is removed; the read ones take locations 0 and 1.
    ASSERT_TRUE(compile(ShaderStageFlagBit::VERTEX, "layout(location = 0) in vec4 a_unused;\n"
                                                    "layout(location = 3) in vec4 a_three;\n"
                                                    "layout(location = 5) in vec4 a_five;\n"
                                                    "void main() { gl_Position = a_three * a_five.x; }\n"));
    std::vector<Attribute> attributes{
        {"a_unused", Format::UNKNOWN, false, 0, false, 0},
        {"a_three", Format::UNKNOWN, false, 0, false, 3},
        {"a_five", Format::UNKNOWN, false, 0, false, 5},
    };
    utils.compressInputLocations(attributes);
    ASSERT_EQ(attributes.size(), 2U);
    EXPECT_EQ(attributes[0].name, "a_three");
    EXPECT_EQ(attributes[1].name, "a_five");
    EXPECT_EQ(attributes[0].location + attributes[1].location, 1U);
    EXPECT_NE(attributes[0].location, attributes[1].location);
}

} // namespace
} // namespace ox::gfx
