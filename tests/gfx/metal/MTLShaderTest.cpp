#include "MTLDeviceFixture.h"

#include "gfx/base/SPIRVUtils.h"
#include "gfx/metal/MTLShader.h"

#include <memory>
#include <set>

namespace ox::gfx::test {
namespace {

using SS = ShaderStageFlagBit;

const char *const PLAIN_VERTEX = R"(
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

const char *const TWO_BLOCK_FRAGMENT = R"(
layout(set = 0, binding = 0) uniform Tint { vec4 u_tint; };
layout(set = 1, binding = 0) uniform Scale { vec4 u_scale; };
layout(location = 0) out vec4 o_color;
void main() { o_color = u_tint * u_scale; }
)";

const char *const SHARED_BLOCK_VERTEX = R"(
layout(set = 0, binding = 0) uniform Tint { vec4 u_tint; };
layout(location = 0) in vec2 a_position;
layout(location = 0) out vec4 v_color;
void main() { v_color = u_tint; gl_Position = vec4(a_position, 0.0, 1.0); }
)";

const char *const SHARED_BLOCK_FRAGMENT = R"(
layout(set = 0, binding = 0) uniform Tint { vec4 u_tint; };
layout(set = 0, binding = 1) uniform sampler2D u_texture;
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color * u_tint * texture(u_texture, vec2(0.5)); }
)";

class MTLShaderTest : public MTLDeviceTest {
protected:
    OXMTLShader *make(std::vector<ShaderStage> stages) {
        ShaderInfo info;
        info.name = "test shader";
        info.stages = std::move(stages);
        UniformBlock tint;
        tint.name = "Tint";
        info.blocks = {tint};
        UniformSamplerTexture texture;
        texture.binding = 1;
        texture.name = "u_texture";
        info.samplerTextures = {texture};
        info.attributes = {{"a_position", Format::RG32F, false, 0, false, 0}};
        return keep<OXMTLShader>(device->createShader(info));
    }
};

// Compiles one stage and translates it on its own record.
bool translateStage(SS stage, const std::string &glsl, OXMTLGPUShader &gpu, OXMTLStageTranslation &out,
                    const OXMTLSubpassSlots *slots = nullptr) {
    SPIRVUtils *spirv = SPIRVUtils::getInstance();
    spirv->initialize(2);
    if (!spirv->compileGLSL(stage, "#version 450\n" + glsl)) return false;
    return mu::spirv2MSL(spirv->getOutputData(), spirv->getOutputSize(), stage, gpu, slots, 31, 16, out);
}

TEST_F(MTLShaderTest, BuffersTakeIndicesFromZeroAndVertexStreamsFromThirty) {
    OXMTLShader *shader = make({{SS::VERTEX, PLAIN_VERTEX}, {SS::FRAGMENT, TWO_BLOCK_FRAGMENT}});
    std::string log;
    OXMTLGPUShader *gpu = nullptr;
    log = ox::test::captureStdout([&] { gpu = shader->gpuShader(nullptr); });
    ASSERT_NE(gpu, nullptr) << log;
    EXPECT_NE(log.find("[INFO]: test shader compile succeed."), std::string::npos) << log;
    ASSERT_NE(shader->vertexFunction(), nullptr);
    ASSERT_NE(shader->fragmentFunction(), nullptr);
    EXPECT_EQ(shader->fragmentFunction()->name(), "main0");

    const auto &tint = gpu->bufferBindings.at(metalBindingKey(0, 0));
    const auto &scale = gpu->bufferBindings.at(metalBindingKey(1, 0));
    EXPECT_EQ(tint.mappedBinding, 0U);
    EXPECT_EQ(scale.mappedBinding, 1U);
    EXPECT_EQ(tint.stages, SS::FRAGMENT);
    EXPECT_EQ(tint.size, 16U);
    EXPECT_EQ(gpu->fragmentOutputs.size(), 1U);
    EXPECT_EQ(gpu->fragmentOutputs[0].location, 0U);

    for (uint32_t s = 0; s < 31; ++s) EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::VERTEX, s), 30 - s);
    EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::FRAGMENT, 0), 30U);
    EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::FRAGMENT, 28), 2U);
    log = ox::test::captureStdout([&] {
        EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::FRAGMENT, 29), 0U);
        EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::COMPUTE, 0), 0U);
    });
    EXPECT_NE(log.find("invalid shader stage 32"), std::string::npos) << log;

    // The Metal text is a smoke check only: the fragment entry point reads buffer 1.
    EXPECT_NE(shader->library(SS::FRAGMENT)->source().find("[[buffer(1)]]"), std::string::npos);
    // The record stays for the life of the shader, whatever pass asks later.
    EXPECT_EQ(shader->gpuShader(nullptr), gpu);
}

TEST_F(MTLShaderTest, StagesShareTheIndicesOfOneBinding) {
    OXMTLShader *shader = make({{SS::VERTEX, SHARED_BLOCK_VERTEX}, {SS::FRAGMENT, SHARED_BLOCK_FRAGMENT}});
    OXMTLGPUShader *gpu = nullptr;
    const std::string log = ox::test::captureStdout([&] { gpu = shader->gpuShader(nullptr); });
    ASSERT_NE(gpu, nullptr) << log;
    ASSERT_EQ(gpu->bufferBindings.size(), 1U);
    const auto &tint = gpu->bufferBindings.at(metalBindingKey(0, 0));
    EXPECT_EQ(tint.mappedBinding, 0U);
    EXPECT_EQ(tint.stages, SS::VERTEX | SS::FRAGMENT);
    EXPECT_EQ(tint.name, "Tint");
    ASSERT_EQ(gpu->textureBindings.size(), 1U);
    const auto &texture = gpu->textureBindings.at(0);
    EXPECT_EQ(texture.name, "u_texture");
    EXPECT_EQ(texture.binding, 1U);
    EXPECT_EQ(texture.samplerIndex, 0U);
    EXPECT_EQ(texture.stages, SS::FRAGMENT);
    EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::VERTEX, 0), 30U);
    EXPECT_EQ(shader->getAvailableBufferBindingIndex(SS::VERTEX, 29), 1U);
}

TEST_F(MTLShaderTest, SubpassInputsShiftTexturesAndSlotsRenumberOutputs) {
    const char *glsl = R"(
layout(input_attachment_index = 0, set = 0, binding = 0) uniform subpassInput u_albedo;
layout(input_attachment_index = 1, set = 0, binding = 1) uniform subpassInput u_normal;
layout(set = 0, binding = 2) uniform sampler2D u_lut;
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_extra;
void main() {
    o_color = subpassLoad(u_albedo) + subpassLoad(u_normal) + texture(u_lut, vec2(0.5));
    o_extra = vec4(1.0);
}
)";
    OXMTLGPUShader gpu;
    OXMTLStageTranslation out;
    const OXMTLSubpassSlots slots{{3, 1}, {2, 0}};
    ASSERT_TRUE(translateStage(SS::FRAGMENT, glsl, gpu, out, &slots));
    ASSERT_EQ(gpu.textureBindings.size(), 1U);
    EXPECT_EQ(gpu.textureBindings.begin()->first, 2U);
    EXPECT_EQ(gpu.textureBindings.begin()->second.samplerIndex, 0U);
    EXPECT_EQ(gpu.subpassInputNames.size(), 2U);
    // Outputs 0 and 1 move to slots 2 and 0.
    ASSERT_EQ(gpu.fragmentOutputs.size(), 2U);
    std::set<uint32_t> outputSlots;
    for (const auto &output : gpu.fragmentOutputs) outputSlots.insert(output.location);
    EXPECT_EQ(outputSlots, (std::set<uint32_t>{0, 2}));
    // The layer gets the texture's indices, and the SPIR-V it runs writes the renumbered slots.
    bool lutBound = false;
    for (const mtl::ResourceBinding &b : out.bindings) {
        if (b.binding == 2) lutBound = b.texture == 2 && b.sampler == 0;
    }
    EXPECT_TRUE(lutBound);
    {
        uint32_t locations = 0;
        for (size_t i = 5; i < out.spirv.size(); i += out.spirv[i] >> 16) {
            if ((out.spirv[i] & 0xFFFF) == 71 && out.spirv[i + 2] == 30) locations |= 1U << out.spirv[i + 3];
        }
        EXPECT_EQ(locations, (1U << 2) | 1U);
    }
    EXPECT_NE(out.msl.find("[[color(3)]]"), std::string::npos) << out.msl;
}

TEST_F(MTLShaderTest, ComputeKeepsItsWorkGroupSize) {
    OXMTLShader *shader = make({{SS::COMPUTE, R"(
layout(local_size_x = 8, local_size_y = 4) in;
layout(std430, set = 0, binding = 0) buffer Out { uint values[]; };
void main() { values[gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x] = gl_LocalInvocationIndex; }
)"}});
    OXMTLGPUShader *gpu = nullptr;
    const std::string log = ox::test::captureStdout([&] { gpu = shader->gpuShader(nullptr); });
    ASSERT_NE(gpu, nullptr) << log;
    EXPECT_EQ(gpu->workGroupSize, (std::array<uint32_t, 3>{8, 4, 1}));
    EXPECT_EQ(gpu->bufferBindings.at(metalBindingKey(0, 0)).mappedBinding, 0U);
    EXPECT_NE(shader->computeFunction(), nullptr);
}

// A shader that failed stays failed, said once: every pipeline state made with it asks for it.
TEST_F(MTLShaderTest, FailuresLeaveNoRecord) {
    std::string many = "layout(location = 0) out vec4 o_color;\n";
    std::string sum = "vec4(0.0)";
    for (int i = 0; i < 17; ++i) {
        many += "layout(set = 0, binding = " + std::to_string(i) + ") uniform sampler2D t" + std::to_string(i) + ";\n";
        sum += " + texture(t" + std::to_string(i) + ", vec2(0.5))";
    }
    many += "void main() { o_color = " + sum + "; }\n";
    struct Case {
        const char *name;
        std::vector<ShaderStage> stages;
        const char *message;
    };
    const Case cases[] = {
        {"seventeen textures", {{SS::FRAGMENT, many}}, "Should not use more than 16 entries in the sampler state"},
        {"GLSL error", {{SS::VERTEX, "void main() { undefined(); }"}}, "[ERROR]"},
        {"geometry stage", {{SS::GEOMETRY, "void main() {}"}}, "Shader type not supported yet!"},
        {"a NUL in the source", {{SS::FRAGMENT, std::string("void main() {}\0#error garbage", 29)}},
         "GLSL source refused: test shader, fragment stage: it holds a NUL character"},
    };
    for (const Case &c : cases) {
        OXMTLShader *shader = make(c.stages);
        OXMTLGPUShader *gpu = reinterpret_cast<OXMTLGPUShader *>(1);
        const std::string log = ox::test::captureStdout([&] { gpu = shader->gpuShader(nullptr); });
        EXPECT_EQ(gpu, nullptr) << c.name;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
        // Every pipeline state of the shader asks again: still no record, and nothing more said.
        const std::string again = ox::test::captureStdout([&] { gpu = shader->gpuShader(nullptr); });
        EXPECT_EQ(gpu, nullptr) << c.name;
        EXPECT_EQ(again, "") << c.name;
    }
    // Truncated SPIR-V is reported, never thrown across.
    OXMTLGPUShader record;
    OXMTLStageTranslation out;
    const uint32_t junk[] = {0x07230203, 0x00010000, 0, 100, 0, 0x00040047};
    std::string log = ox::test::captureStdout(
        [&] { EXPECT_FALSE(mu::spirv2MSL(junk, std::size(junk), SS::VERTEX, record, nullptr, 31, 16, out)); });
    EXPECT_NE(log.find("Compile to MSL failed."), std::string::npos) << log;
}

} // namespace
} // namespace ox::gfx::test
