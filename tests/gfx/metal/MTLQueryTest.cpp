// Occlusion queries through the gfx API onto the Metal device, directly and through the device
// agent: a quad in view gives a non-zero result, one outside clip space zero.

#include "MTLDrawFixture.h"

#include <array>
#include <utility>

namespace ox::gfx::test {
namespace {

constexpr uint32_t QUERY_TARGET_SIZE = 8;
constexpr uint32_t VISIBLE = 0, CLIPPED = 6; // first vertex of each quad

const char *const QUERY_VERTEX = R"(
layout(location = 0) in vec2 a_position;
void main() {
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char *const QUERY_FRAGMENT = R"(
layout(location = 0) out vec4 o_color;
void main() {
    o_color = vec4(1.0);
}
)";

// A render pass over a small target and a pipeline drawing two quads: one covering the target,
// one beyond clip space.
class QueryScene {
public:
    explicit QueryScene(Device *device) : _device(device) {
        const std::vector<Attribute> attributes{{"a_position", Format::RG32F, false, 0, false, 0}};
        ShaderInfo shaderInfo;
        shaderInfo.name = "flat";
        shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, QUERY_VERTEX}, {ShaderStageFlagBit::FRAGMENT, QUERY_FRAGMENT}};
        shaderInfo.attributes = attributes;
        Shader *shader = makeShader(device, _objects, shaderInfo);
        Texture *target = makeTexture(device, _objects, Format::RGBA8, QUERY_TARGET_SIZE, QUERY_TARGET_SIZE, TextureUsageBit::COLOR_ATTACHMENT);
        RenderPassInfo passInfo;
        passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
        _pass = _objects.keep(device->createRenderPass(passInfo));
        _framebuffer = _objects.keep(device->createFramebuffer(FramebufferInfo{_pass, {target}}));
        const std::array<float, 24> vertices{-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1,
                                             2,  2,  3, 2,  2,  3, 2,  3, 3, 2,  3, 3};
        Buffer *vertexBuffer = hostBuffer(device, _objects, BufferUsageBit::VERTEX, sizeof(vertices), 8, vertices.data());
        _ia = _objects.keep(device->createInputAssembler(InputAssemblerInfo{attributes, {vertexBuffer}}));
        PipelineLayout *layout = _objects.keep(device->createPipelineLayout(PipelineLayoutInfo{}));
        PipelineStateInfo psInfo;
        psInfo.shader = shader;
        psInfo.pipelineLayout = layout;
        psInfo.renderPass = _pass;
        psInfo.inputState.attributes = attributes;
        psInfo.rasterizerState.cullMode = CullMode::NONE;
        psInfo.depthStencilState.depthTest = 0;
        _pipeline = _objects.keep(device->createPipelineState(psInfo));
    }

    // One frame: each (id, first vertex) pair is a query around one quad's draw, all in one pass.
    // `outside` is a query begun and ended before the pass.
    void frame(const std::vector<std::pair<uint32_t, uint32_t>> &queries, uint32_t outside = 0) {
        QueryPool *pool = _device->getQueryPool();
        const Color clear{0, 0, 0, 1};
        runFrame(_device, [&](CommandBuffer *cb) {
            cb->resetQueryPool(pool);
            if (outside != 0) {
                cb->beginQuery(pool, outside);
                cb->endQuery(pool, outside);
            }
            cb->beginRenderPass(_pass, _framebuffer, Rect{0, 0, QUERY_TARGET_SIZE, QUERY_TARGET_SIZE}, &clear, 1, 0, nullptr, 0);
            cb->bindPipelineState(_pipeline);
            cb->bindInputAssembler(_ia);
            for (auto [id, firstVertex] : queries) {
                cb->beginQuery(pool, id);
                DrawInfo draw;
                draw.vertexCount = 6;
                draw.firstVertex = firstVertex;
                cb->draw(draw);
                cb->endQuery(pool, id);
            }
            cb->endRenderPass();
            cb->completeQueryPool(pool);
        });
    }

private:
    Device *_device;
    Objects _objects;
    RenderPass *_pass{nullptr};
    Framebuffer *_framebuffer{nullptr};
    InputAssembler *_ia{nullptr};
    PipelineState *_pipeline{nullptr};
};

// An id used for two queries reports the sum of both; a query outside a pass reports nothing;
// the next frame's results replace the last frame's.
TEST_F(MTLDeviceTest, OcclusionQueriesTellDrawnFromClippedQuads) {
    QueryScene scene(device);
    QueryPool *pool = device->getQueryPool();
    device->getQueryPoolResults(pool); // as at every frame start: before any query, nothing to wait for
    scene.frame({{1, VISIBLE}, {2, CLIPPED}, {3, CLIPPED}, {3, VISIBLE}}, 9);
    device->getQueryPoolResults(pool);
    EXPECT_NE(pool->getResult(1), 0U);
    EXPECT_EQ(pool->getResult(2), 0U);
    EXPECT_EQ(pool->getResult(3), pool->getResult(1));
    EXPECT_FALSE(pool->hasResult(9));

    scene.frame({{2, VISIBLE}, {1, CLIPPED}});
    device->getQueryPoolResults(pool);
    EXPECT_EQ(pool->getResult(1), 0U);
    EXPECT_NE(pool->getResult(2), 0U);
    EXPECT_FALSE(pool->hasResult(3));
}

// Through the device agent, getQueryPoolResults reports without waiting what the render thread
// collected by then, so a frame's results show one frame later.
TEST_F(MTLDeviceAgentTest, QueryResultsReachTheAgentPoolAFrameLater) {
    EXPECT_TRUE(agent->getCapabilities().supportQuery);
    {
        QueryScene scene(agent);
        QueryPool *pool = agent->getQueryPool();
        agent->getQueryPoolResults(pool);
        scene.frame({{1, VISIBLE}, {2, CLIPPED}});
        agent->getQueryPoolResults(pool);
        drainRenderThread(agent);
        scene.frame({{1, CLIPPED}, {2, VISIBLE}});
        agent->getQueryPoolResults(pool);
        EXPECT_NE(pool->getResult(1), 0U);
        EXPECT_EQ(pool->getResult(2), 0U);
        drainRenderThread(agent);
    }
}

} // namespace
} // namespace ox::gfx::test
