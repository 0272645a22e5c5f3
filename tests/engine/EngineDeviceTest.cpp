// The graphics device the engine makes, used as the pipelines use it: shaders with blocks in
// each of the four descriptor sets.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/PlatformFixture.h"
#include "engine/Engine.h"
#include "engine/internal/FrameClock.h"
#include "gfx/metal/MTLDrawFixture.h"

namespace ox::test {
namespace {

using namespace gfx; // NOLINT: the test speaks the gfx API throughout
using gfx::test::Objects;

constexpr uint32_t SIZE = 4;

const char *const FULL_QUAD_VERTEX = R"(
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

std::string colorFragment(uint32_t set) {
    return "layout(location = 0) out vec4 o_color;\n"
           "layout(set = " + std::to_string(set) + ", binding = 0) uniform Color { vec4 u_color; };\n"
           "void main() { o_color = u_color; }\n";
}

class EngineDeviceTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
        ox::test::captureStdout([&] { ASSERT_EQ(engine->init(), 0); });
    }
    void TearDown() override {
        engine.reset();
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        PlatformTest::TearDown();
    }

    // Clears an RGBA8 target to black and draws a quad over it whose colour comes from a block
    // in the given set; the first texel afterwards.
    std::array<uint8_t, 4> drawWithBlockInSet(Device *device, uint32_t set, const std::array<float, 4> &color) {
        Objects objects;
        const std::vector<Attribute> attributes{{"a_position", Format::RG32F, false, 0, false, 0}};
        ShaderInfo shaderInfo;
        shaderInfo.name = "block in set " + std::to_string(set);
        shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, FULL_QUAD_VERTEX},
                             {ShaderStageFlagBit::FRAGMENT, colorFragment(set)}};
        shaderInfo.attributes = attributes;
        shaderInfo.blocks = {{set, 0, "Color", {{"u_color", Type::FLOAT4, 1}}, 1}};
        Shader *shader = gfx::test::makeShader(device, objects, shaderInfo);
        Texture *target = gfx::test::makeTexture(device, objects, Format::RGBA8, SIZE, SIZE,
                                                 TextureUsageBit::COLOR_ATTACHMENT);
        RenderPassInfo passInfo;
        passInfo.colorAttachments = {gfx::test::colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
        RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
        Framebuffer *framebuffer = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {target}}));

        const std::array<float, 8> quad{-1, -1, 1, -1, -1, 1, 1, 1};
        Buffer *vertices = gfx::test::hostBuffer(device, objects, BufferUsageBit::VERTEX, sizeof(quad), 8, quad.data());
        Buffer *uniforms = gfx::test::hostBuffer(device, objects, BufferUsageBit::UNIFORM, sizeof(color), 16, color.data());
        InputAssembler *ia = objects.keep(device->createInputAssembler(InputAssemblerInfo{attributes, {vertices}}));

        // The sets below the block's stay empty, as the pipelines' unused sets do.
        std::vector<DescriptorSetLayout *> setLayouts;
        for (uint32_t s = 0; s < set; ++s) {
            setLayouts.push_back(objects.keep(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{})));
        }
        DescriptorSetLayoutBinding binding;
        binding.binding = 0;
        binding.descriptorType = DescriptorType::UNIFORM_BUFFER;
        binding.count = 1;
        binding.stageFlags = ShaderStageFlagBit::FRAGMENT;
        setLayouts.push_back(objects.keep(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}})));
        PipelineLayout *layout = objects.keep(device->createPipelineLayout(PipelineLayoutInfo{setLayouts}));
        DescriptorSet *descriptors = objects.keep(device->createDescriptorSet(DescriptorSetInfo{setLayouts.back()}));
        descriptors->bindBuffer(0, uniforms, 0);
        descriptors->update();

        PipelineStateInfo psInfo;
        psInfo.shader = shader;
        psInfo.pipelineLayout = layout;
        psInfo.renderPass = pass;
        psInfo.inputState.attributes = attributes;
        psInfo.primitive = PrimitiveMode::TRIANGLE_STRIP;
        psInfo.rasterizerState.cullMode = CullMode::NONE;
        psInfo.depthStencilState.depthTest = 0;
        PipelineState *pipeline = objects.keep(device->createPipelineState(psInfo));

        const Color clear{0, 0, 0, 1};
        gfx::test::runFrame(device, [&](CommandBuffer *cb) {
            cb->beginRenderPass(pass, framebuffer, Rect{0, 0, SIZE, SIZE}, &clear, 1, 0, nullptr, 0);
            cb->bindPipelineState(pipeline);
            cb->bindDescriptorSet(set, descriptors);
            cb->bindInputAssembler(ia);
            DrawInfo draw;
            draw.vertexCount = 4;
            cb->draw(draw);
            cb->endRenderPass();
        });
        const std::vector<uint8_t> texels = gfx::test::readTexels(device, target);
        if (texels.size() < 4) return {};
        return {texels[0], texels[1], texels[2], texels[3]};
    }

    std::shared_ptr<Engine> engine;
};

TEST_F(EngineDeviceTest, BlocksInEachOfTheFourSetsReachTheShader) {
    Device *device = Device::getInstance();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->getDeviceName(), "Metal");
    struct Case {
        uint32_t set;
        std::array<float, 4> color;
        std::array<uint8_t, 4> texel;
    };
    const Case cases[] = {{0, {1, 0, 0, 1}, {255, 0, 0, 255}},
                          {1, {0, 1, 0, 1}, {0, 255, 0, 255}},
                          {2, {0, 0, 1, 1}, {0, 0, 255, 255}},
                          {3, {1, 1, 0, 1}, {255, 255, 0, 255}}};
    for (const Case &c : cases) {
        std::array<uint8_t, 4> texel{};
        const std::string out = ox::test::captureStdout([&] { texel = drawWithBlockInSet(device, c.set, c.color); });
        EXPECT_EQ(texel, c.texel) << "set " << c.set << "\n" << out;
        EXPECT_EQ(out.find("beyond"), std::string::npos) << out;
    }
}

} // namespace
} // namespace ox::test
