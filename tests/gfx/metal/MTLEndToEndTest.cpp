// Whole frames through the gfx API onto the Metal device, directly and through the device agent
// on its render thread: a textured, indexed, instanced quad and a compute pass.

#include "MTLDrawFixture.h"

#include <array>
#include <functional>

namespace ox::gfx::test {
namespace {

constexpr uint32_t END_TO_END_TARGET_SIZE = 8;

const char *const QUAD_VERTEX = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec2 a_offset;
layout(location = 0) out vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_position + a_offset, 0.0, 1.0);
}
)";

const char *const QUAD_FRAGMENT = R"(
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(set = 0, binding = 0) uniform Params { vec4 u_tint; };
layout(set = 0, binding = 1) uniform sampler2D u_texture;
void main() {
    o_color = texture(u_texture, v_uv) * u_tint;
}
)";

const char *const COUNT_COMPUTE = R"(
layout(local_size_x = 4) in;
layout(set = 0, binding = 0, std430) buffer Data { uint values[]; };
void main() {
    values[gl_GlobalInvocationID.x] += gl_GlobalInvocationID.x + 1u;
}
)";

// 2 x 2 texels: red, green / blue, white.
const std::vector<uint8_t> TEXELS{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

DescriptorSetLayoutBinding layoutBinding(uint32_t binding, DescriptorType type, ShaderStageFlagBit stages) {
    DescriptorSetLayoutBinding b;
    b.binding = binding;
    b.descriptorType = type;
    b.count = 1;
    b.stageFlags = stages;
    return b;
}

// Draws the quad twice (two instances) into an 8 x 8 target and returns its texels. The draw
// starts at vertex 4 and instance 1: the leading vertices and instance lie off the target.
std::vector<uint8_t> drawTexturedQuads(Device *device) {
    Objects objects;
    const std::vector<Attribute> attributes{{"a_position", Format::RG32F, false, 0, false, 0},
                                            {"a_uv", Format::RG32F, false, 0, false, 1},
                                            {"a_offset", Format::RG32F, false, 1, true, 2}};
    ShaderInfo shaderInfo;
    shaderInfo.name = "textured quad";
    shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, QUAD_VERTEX}, {ShaderStageFlagBit::FRAGMENT, QUAD_FRAGMENT}};
    shaderInfo.attributes = attributes;
    shaderInfo.blocks = {{0, 0, "Params", {{"u_tint", Type::FLOAT4, 1}}, 1}};
    shaderInfo.samplerTextures = {{0, 1, "u_texture", Type::SAMPLER2D, 1}};
    Shader *shader = makeShader(device, objects, shaderInfo);

    Texture *target = makeTexture(device, objects, Format::RGBA8, END_TO_END_TARGET_SIZE, END_TO_END_TARGET_SIZE, TextureUsageBit::COLOR_ATTACHMENT);
    Texture *texture = makeTexture(device, objects, Format::RGBA8, 2, 2, TextureUsageBit::SAMPLED | TextureUsageBit::TRANSFER_DST);
    uploadTexels(device, texture, TEXELS);

    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    Framebuffer *framebuffer = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {target}}));

    // Four vertices nobody should read, then the quad over the lower-left quarter of clip space.
    const std::array<float, 32> vertices{9, 9, 0, 0, 9, 9, 0, 0, 9, 9, 0, 0, 9, 9, 0, 0,
                                         -1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 1, 1, -1, -1, 0, 1};
    const std::array<float, 6> offsets{5, 5, 0, 0, 1, 1};
    const std::array<uint16_t, 6> indices{0, 1, 2, 0, 2, 3};
    const std::array<float, 4> tint{0.5F, 1, 1, 1};
    Buffer *vertexBuffer = hostBuffer(device, objects, BufferUsageBit::VERTEX, sizeof(vertices), 16, vertices.data());
    Buffer *instanceBuffer = hostBuffer(device, objects, BufferUsageBit::VERTEX, sizeof(offsets), 8, offsets.data());
    Buffer *indexBuffer = hostBuffer(device, objects, BufferUsageBit::INDEX, sizeof(indices), 2, indices.data());
    Buffer *uniforms = hostBuffer(device, objects, BufferUsageBit::UNIFORM, sizeof(tint), 16, tint.data());
    InputAssembler *ia = objects.keep(
        device->createInputAssembler(InputAssemblerInfo{attributes, {vertexBuffer, instanceBuffer}, indexBuffer}));

    DescriptorSetLayout *setLayout = objects.keep(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{
        {layoutBinding(0, DescriptorType::UNIFORM_BUFFER, ShaderStageFlagBit::FRAGMENT),
         layoutBinding(1, DescriptorType::SAMPLER_TEXTURE, ShaderStageFlagBit::FRAGMENT)}}));
    PipelineLayout *pipelineLayout = objects.keep(device->createPipelineLayout(PipelineLayoutInfo{{setLayout}}));
    DescriptorSet *set = objects.keep(device->createDescriptorSet(DescriptorSetInfo{setLayout}));
    set->bindBuffer(0, uniforms, 0);
    set->bindTexture(1, texture, 0);
    SamplerInfo nearest;
    nearest.minFilter = nearest.magFilter = Filter::POINT;
    nearest.mipFilter = Filter::NONE;
    set->bindSampler(1, device->getSampler(nearest), 0);
    set->update();

    PipelineStateInfo psInfo;
    psInfo.shader = shader;
    psInfo.pipelineLayout = pipelineLayout;
    psInfo.renderPass = pass;
    psInfo.inputState.attributes = attributes;
    psInfo.rasterizerState.cullMode = CullMode::NONE;
    psInfo.depthStencilState.depthTest = 0;
    PipelineState *pipeline = objects.keep(device->createPipelineState(psInfo));

    const Color clear{0, 0, 0, 1};
    runFrame(device, [&](CommandBuffer *cb) {
        cb->beginRenderPass(pass, framebuffer, Rect{0, 0, END_TO_END_TARGET_SIZE, END_TO_END_TARGET_SIZE}, &clear, 1, 0, nullptr, 0);
        cb->bindPipelineState(pipeline);
        cb->bindDescriptorSet(0, set);
        cb->bindInputAssembler(ia);
        DrawInfo draw;
        draw.indexCount = 6;
        draw.vertexOffset = 4;
        draw.instanceCount = 2;
        draw.firstInstance = 1;
        cb->draw(draw);
        cb->endRenderPass();
    });
    return readTexels(device, target);
}

// The quad's texel at each pixel: instance 1 covers the lower-left quarter (offset 0, 0),
// instance 2 the upper-right one (offset 1, 1); everything else keeps the clear colour.
std::vector<uint8_t> expectedQuads() {
    std::vector<uint8_t> image(END_TO_END_TARGET_SIZE * END_TO_END_TARGET_SIZE * 4);
    for (uint32_t y = 0; y < END_TO_END_TARGET_SIZE; ++y) {
        for (uint32_t x = 0; x < END_TO_END_TARGET_SIZE; ++x) {
            uint8_t *p = &image[(y * END_TO_END_TARGET_SIZE + x) * 4];
            const bool lowerLeft = x < 4 && y >= 4;
            const bool upperRight = x >= 4 && y < 4;
            if (!lowerLeft && !upperRight) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
                continue;
            }
            const uint32_t u = (x % 4) / 2, v = (y % 4) / 2;
            std::memcpy(p, &TEXELS[(v * 2 + u) * 4], 4);
            p[0] = static_cast<uint8_t>((p[0] + 1) / 2); // tint 0.5 on red
        }
    }
    return image;
}

void expectNear(const std::vector<uint8_t> &actual, const std::vector<uint8_t> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_LE(std::abs(int{actual[i]} - int{expected[i]}), 1)
            << "byte " << i << " (pixel " << i / 4 % END_TO_END_TARGET_SIZE << ", " << i / 4 / END_TO_END_TARGET_SIZE << ")";
    }
}

// Adds x + 1 to element x of a storage buffer in two dispatches of one bound pipeline.
std::vector<uint32_t> runComputePasses(Device *device) {
    Objects objects;
    ShaderInfo shaderInfo;
    shaderInfo.name = "count";
    shaderInfo.stages = {{ShaderStageFlagBit::COMPUTE, COUNT_COMPUTE}};
    shaderInfo.buffers = {{0, 0, "Data", 1}};
    Shader *shader = makeShader(device, objects, shaderInfo);
    const std::array<uint32_t, 8> zeros{};
    Buffer *data = hostBuffer(device, objects, BufferUsageBit::STORAGE, sizeof(zeros), 4, zeros.data());
    DescriptorSetLayout *setLayout = objects.keep(device->createDescriptorSetLayout(
        DescriptorSetLayoutInfo{{layoutBinding(0, DescriptorType::STORAGE_BUFFER, ShaderStageFlagBit::COMPUTE)}}));
    PipelineLayout *pipelineLayout = objects.keep(device->createPipelineLayout(PipelineLayoutInfo{{setLayout}}));
    DescriptorSet *set = objects.keep(device->createDescriptorSet(DescriptorSetInfo{setLayout}));
    set->bindBuffer(0, data, 0);
    set->update();
    PipelineStateInfo psInfo;
    psInfo.shader = shader;
    psInfo.pipelineLayout = pipelineLayout;
    psInfo.bindPoint = PipelineBindPoint::COMPUTE;
    PipelineState *pipeline = objects.keep(device->createPipelineState(psInfo));

    runFrame(device, [&](CommandBuffer *cb) {
        cb->bindPipelineState(pipeline);
        cb->bindDescriptorSet(0, set);
        cb->dispatch(DispatchInfo{2, 1, 1});
        cb->dispatch(DispatchInfo{2, 1, 1});
    });
    const std::vector<uint8_t> bytes = readBufferSlice(device, data);
    std::vector<uint32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

const std::vector<uint32_t> COUNTED_TWICE{2, 4, 6, 8, 10, 12, 14, 16};

TEST_F(MTLDeviceTest, TexturedIndexedInstancedQuadsLandWhereTheyAreDrawn) {
    expectNear(drawTexturedQuads(device), expectedQuads());
    EXPECT_EQ(device->getNumDrawCalls(), 1U);
    EXPECT_EQ(device->getNumInstances(), 2U);
    EXPECT_EQ(device->getNumTris(), 4U);
}

// A second dispatch opens a new compute encoder with the pipeline still bound.
TEST_F(MTLDeviceTest, EveryDispatchOfABoundComputePipelineRuns) { EXPECT_EQ(runComputePasses(device), COUNTED_TWICE); }

TEST_F(MTLDeviceAgentTest, TheSameFramesGiveTheSamePixelsAndValues) {
    expectNear(drawTexturedQuads(agent), expectedQuads());
    EXPECT_EQ(runComputePasses(agent), COUNTED_TWICE);
}

} // namespace
} // namespace ox::gfx::test
