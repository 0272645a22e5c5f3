// The command buffer's passes, encoder state and submissions, checked by pixels and by the
// Metal layer's command log.

#include "MTLDrawFixture.h"

#include "gfx/metal/MTLCommandBuffer.h"
#include "gfx/metal/MTLPipelineState.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace ox::gfx::test {
namespace {

constexpr uint32_t SIZE = 8;

const char *const FLAT_VERTEX = R"(
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.5, 1.0); }
)";
const char *const FLAT_FRAGMENT = R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

const std::vector<Attribute> POSITION{{"a_position", Format::RG32F, false, 0, false, 0}};

Shader *flatShader(Device *device, Objects &objects, const char *fragment = FLAT_FRAGMENT,
                   std::vector<UniformInputAttachment> inputs = {}) {
    ShaderInfo info;
    info.name = "flat";
    info.stages = {{ShaderStageFlagBit::VERTEX, FLAT_VERTEX}, {ShaderStageFlagBit::FRAGMENT, fragment}};
    info.attributes = POSITION;
    info.subpassInputs = std::move(inputs);
    return makeShader(device, objects, info);
}

// Triangles from x, y pairs; the default one covers the whole target.
InputAssembler *positions(Device *device, Objects &objects, const std::vector<float> &xy = {-1, -1, 3, -1, -1, 3}) {
    Buffer *vertices = hostBuffer(device, objects, BufferUsageBit::VERTEX,
                                  static_cast<uint32_t>(xy.size() * sizeof(float)), 8, xy.data());
    return objects.keep(device->createInputAssembler(InputAssemblerInfo{POSITION, {vertices}}));
}

// An RGBA8 target of SIZE x SIZE with a pass that clears it and its framebuffer.
struct ClearedTarget {
    Texture *texture;
    RenderPass *pass;
    Framebuffer *framebuffer;
};
ClearedTarget clearedTarget(Device *device, Objects &objects) {
    Texture *texture = makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, TextureUsageBit::COLOR_ATTACHMENT);
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    return {texture, pass, objects.keep(device->createFramebuffer(FramebufferInfo{pass, {texture}}))};
}

PipelineStateInfo flatPipelineInfo(Shader *shader, RenderPass *pass, uint32_t subpass = 0) {
    PipelineStateInfo info;
    info.shader = shader;
    info.renderPass = pass;
    info.subpass = subpass;
    info.inputState.attributes = POSITION;
    info.rasterizerState.cullMode = CullMode::NONE;
    return info;
}

std::array<uint8_t, 4> rgba(const Color &c) {
    auto byte = [](float v) { return static_cast<uint8_t>(v * 255.F + 0.5F); };
    return {byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
}

// Whether every pixel of an 8 x 8 image inside area has one colour and every other pixel another.
void expectImage(const std::vector<uint8_t> &image, const Rect &area, const Color &inside, const Color &outside,
                 const char *what) {
    ASSERT_EQ(image.size(), SIZE * SIZE * 4) << what;
    for (int32_t y = 0; y < static_cast<int32_t>(SIZE); ++y) {
        for (int32_t x = 0; x < static_cast<int32_t>(SIZE); ++x) {
            const bool in = x >= area.x && y >= area.y && x < area.x + static_cast<int32_t>(area.width) &&
                            y < area.y + static_cast<int32_t>(area.height);
            const std::array<uint8_t, 4> want = rgba(in ? inside : outside);
            const uint8_t *p = &image[(y * SIZE + x) * 4];
            ASSERT_TRUE(std::equal(want.begin(), want.end(), p))
                << what << " at " << x << ", " << y << ": " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]} << " " << int{p[3]};
        }
    }
}

TEST_F(MTLDeviceTest, PartialClearsClearEachClearedAttachmentWithItsOwnColour) {
    Objects objects;
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
    Texture *targets[] = {makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, TextureUsageBit::COLOR_ATTACHMENT),
                          makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, TextureUsageBit::COLOR_ATTACHMENT)};
    auto pass = [&](LoadOp first, LoadOp second) {
        RenderPassInfo info;
        info.colorAttachments = {colorAttachment(Format::RGBA8, first), colorAttachment(Format::RGBA8, second)};
        RenderPass *p = objects.keep(device->createRenderPass(info));
        return std::make_pair(p, objects.keep(device->createFramebuffer(FramebufferInfo{p, {targets[0], targets[1]}})));
    };
    struct Case {
        const char *name;
        LoadOp first, second;
        Rect area;
        Color clear[2];
        Color expected[2]; // inside the area, per attachment
    };
    const Case cases[] = {
        {"first cleared, second loaded", LoadOp::CLEAR, LoadOp::LOAD, {2, 2, 4, 4}, {blue, white}, {blue, green}},
        {"first loaded, second cleared", LoadOp::LOAD, LoadOp::CLEAR, {0, 4, 8, 4}, {blue, white}, {red, white}},
        {"both cleared", LoadOp::CLEAR, LoadOp::CLEAR, {5, 0, 3, 8}, {white, blue}, {white, blue}},
    };
    const auto [firstPass, firstFramebuffer] = pass(LoadOp::CLEAR, LoadOp::CLEAR);
    for (const Case &c : cases) {
        const auto [partialPass, partialFramebuffer] = pass(c.first, c.second);
        const Color initial[] = {red, green};
        runFrame(device, [&](CommandBuffer *cb) {
            // The first pass on a target clears it whole; the second one covers part of it.
            cb->beginRenderPass(firstPass, firstFramebuffer, Rect{0, 0, SIZE, SIZE}, initial, 1, 0, nullptr, 0);
            cb->endRenderPass();
            cb->beginRenderPass(partialPass, partialFramebuffer, c.area, c.clear, 1, 0, nullptr, 0);
            cb->endRenderPass();
        });
        expectImage(readTexels(device, targets[0]), c.area, c.expected[0], red, c.name);
        expectImage(readTexels(device, targets[1]), c.area, c.expected[1], green, c.name);
    }
}

size_t countCalls(const std::vector<mtl::testing::LoggedCommand> &log, const char *call) {
    return std::count_if(log.begin(), log.end(), [&](const auto &entry) { return entry.call == call; });
}
const mtl::testing::LoggedCommand *findCall(const std::vector<mtl::testing::LoggedCommand> &log, const char *call) {
    auto it = std::find_if(log.begin(), log.end(), [&](const auto &entry) { return entry.call == call; });
    return it == log.end() ? nullptr : &*it;
}

TEST_F(MTLDeviceTest, EncoderStateReachesMetalOnceAndDepthClampingReachesIt) {
    Objects objects;
    mtl::testing::setCommandLogEnabled(true);
    Texture *target = makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, TextureUsageBit::COLOR_ATTACHMENT);
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    passInfo.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    Texture *depth = makeTexture(device, objects, Format::DEPTH_STENCIL, SIZE, SIZE, TextureUsageBit::DEPTH_STENCIL_ATTACHMENT);
    Framebuffer *framebuffer = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {target}, depth}));
    InputAssembler *ia = positions(device, objects);
    PipelineStateInfo psInfo = flatPipelineInfo(flatShader(device, objects), pass);
    psInfo.rasterizerState.isDepthClip = 0;
    auto *pipeline = static_cast<OXMTLPipelineState *>(objects.keep(device->createPipelineState(psInfo)));
    psInfo.inputState.attributes = {{"a_unknown", Format::RG32F, false, 0, false, 0}};
    PipelineState *unbuildable = objects.keep(device->createPipelineState(psInfo));

    mtl::Ref<mtl::CommandBuffer> recorded;
    const Color clear{0, 0, 0, 1};
    const Viewport full{0, 0, SIZE, SIZE, 0, 1};
    runFrame(device, [&](CommandBuffer *cb) {
        recorded = static_cast<OXMTLCommandBuffer *>(cb)->getMTLCommandBuffer();
        cb->beginRenderPass(pass, framebuffer, Rect{0, 0, SIZE, SIZE}, &clear, 1, 0, nullptr, 0);
        for (int i = 0; i < 2; ++i) {
            cb->bindPipelineState(pipeline);
            cb->bindInputAssembler(ia);
            cb->setViewport(full);
            cb->setScissor(Rect{6, 6, 10, 10}); // cut to the target
            cb->setDepthBias(1.F, 0.F, 1.F + 1e-8F);
            cb->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        }
        // Draws meant for a pipeline that cannot be built are dropped, not drawn with the last one.
        ox::test::captureStdout([&] { cb->bindPipelineState(unbuildable); });
        cb->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        cb->endRenderPass();
    });
    mtl::testing::setCommandLogEnabled(false);
    EXPECT_TRUE(pipeline->isReady());
    ASSERT_NE(pipeline->gpuPipelineState()->mtlDepthStencilState, nullptr);
    const auto log = mtl::testing::commandLog(recorded.get());
    const mtl::testing::LoggedCommand *clip = findCall(log, "setDepthClipMode");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->args, (std::vector<uint64_t>{static_cast<uint64_t>(mtl::DepthClipMode::Clamp)}));
    for (const char *call : {"setDepthClipMode", "setRenderPipelineState", "setViewport", "setDepthBias",
                             "setDepthStencilState", "setCullMode"}) {
        EXPECT_EQ(countCalls(log, call), 1U) << call;
    }
    EXPECT_EQ(countCalls(log, "setScissorRect"), 2U); // the pass's own, then the cut one
    const mtl::testing::LoggedCommand *scissor = nullptr;
    for (const auto &entry : log) {
        if (entry.call == "setScissorRect") scissor = &entry;
    }
    EXPECT_EQ(scissor->args, (std::vector<uint64_t>{6, 6, 2, 2}));
    EXPECT_EQ(countCalls(log, "drawPrimitives"), 2U);
    EXPECT_EQ(device->getNumTris(), 2U);
}

// A pass with a depth attachment only (a shadow map) takes its size from the depth texture.
TEST_F(MTLDeviceTest, DepthOnlyPassesScissorToTheDepthTexture) {
    Objects objects;
    mtl::testing::setCommandLogEnabled(true);
    RenderPassInfo passInfo;
    passInfo.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    Texture *depth = makeTexture(device, objects, Format::DEPTH_STENCIL, SIZE, SIZE, TextureUsageBit::DEPTH_STENCIL_ATTACHMENT);
    Framebuffer *framebuffer = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {}, depth}));
    mtl::Ref<mtl::CommandBuffer> recorded;
    runFrame(device, [&](CommandBuffer *cb) {
        recorded = static_cast<OXMTLCommandBuffer *>(cb)->getMTLCommandBuffer();
        cb->beginRenderPass(pass, framebuffer, Rect{0, 0, SIZE, SIZE}, nullptr, 1, 0, nullptr, 0);
        cb->endRenderPass();
    });
    mtl::testing::setCommandLogEnabled(false);
    const auto log = mtl::testing::commandLog(recorded.get());
    const mtl::testing::LoggedCommand *scissor = findCall(log, "setScissorRect");
    ASSERT_NE(scissor, nullptr);
    EXPECT_EQ(scissor->args, (std::vector<uint64_t>{0, 0, SIZE, SIZE}));
}

// Secondary command buffers record into sub-encoders of the primary's parallel encoder.
TEST_F(MTLDeviceTest, SecondaryCommandBuffersDrawIntoThePrimarysPass) {
    Objects objects;
    auto [target, pass, framebuffer] = clearedTarget(device, objects);
    // Two triangles that together cover the left half of the target, one per secondary.
    InputAssembler *ia = positions(device, objects, {-1, -1, 0, -1, 0, 1, -1, -1, 0, 1, -1, 1});
    PipelineState *pipeline = objects.keep(device->createPipelineState(flatPipelineInfo(flatShader(device, objects), pass)));
    CommandBuffer *secondaries[] = {
        objects.keep(device->createCommandBuffer(CommandBufferInfo{device->getQueue()})),
        objects.keep(device->createCommandBuffer(CommandBufferInfo{device->getQueue()}))};

    const Color clear{0, 0, 0, 1};
    runFrame(device, [&](CommandBuffer *cb) {
        cb->beginRenderPass(pass, framebuffer, Rect{0, 0, SIZE, SIZE}, &clear, 1, 0, secondaries, 2);
        for (uint32_t i = 0; i < 2; ++i) {
            secondaries[i]->begin();
            secondaries[i]->bindPipelineState(pipeline);
            secondaries[i]->bindInputAssembler(ia);
            secondaries[i]->draw(DrawInfo{3, 3 * i, 0, 0, 0, 1, 0});
            secondaries[i]->end();
        }
        cb->endRenderPass();
        cb->execute(secondaries, 2);
    });
    expectImage(readTexels(device, target), Rect{0, 0, SIZE / 2, SIZE}, {1, 1, 1, 1}, clear, "secondaries");
    EXPECT_EQ(device->getNumDrawCalls(), 2U);
}

// The second subpass reads what the first wrote, at its own pixel.
TEST_F(MTLDeviceTest, ALaterSubpassReadsAnEarlierOnesResult) {
    Objects objects;
    Shader *write = flatShader(device, objects, R"(
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(0.25, 0.5, 0.75, 1.0); }
)");
    // With and without a gl_FragCoord of the shader's own.
    const char *const invertSources[] = {R"(
layout(input_attachment_index = 0, set = 0, binding = 0) uniform subpassInput u_input;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(1.0) - subpassLoad(u_input); }
)",
                                         R"(
layout(input_attachment_index = 0, set = 0, binding = 0) uniform subpassInput u_input;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(1.0) - subpassLoad(u_input) + vec4(step(100.0, gl_FragCoord.x)); }
)"};
    const TextureUsageBit usage = TextureUsageBit::COLOR_ATTACHMENT | TextureUsageBit::INPUT_ATTACHMENT;
    Texture *targets[] = {makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, usage),
                          makeTexture(device, objects, Format::RGBA8, SIZE, SIZE, usage)};
    InputAssembler *ia = positions(device, objects);
    // Attachment `written` is drawn by the first subpass and read by the second, which draws the
    // other one. Written second, the attachments' draw-buffer slots differ from their indices.
    for (uint32_t written : {0U, 1U}) {
        RenderPassInfo passInfo;
        passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR),
                                     colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
        SubpassInfo draw, read;
        draw.colors = {written};
        read.inputs = {written};
        read.colors = {1 - written};
        passInfo.subpasses = {draw, read};
        RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
        Framebuffer *framebuffer = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {targets[0], targets[1]}}));
        for (const char *source : invertSources) {
            Shader *invert = flatShader(device, objects, source, {{0, 0, "u_input", 1}});
            PipelineState *pipelines[] = {objects.keep(device->createPipelineState(flatPipelineInfo(write, pass, 0))),
                                          objects.keep(device->createPipelineState(flatPipelineInfo(invert, pass, 1)))};
            const Color clear[] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
            runFrame(device, [&](CommandBuffer *cb) {
                cb->beginRenderPass(pass, framebuffer, Rect{0, 0, SIZE, SIZE}, clear, 1, 0, nullptr, 0);
                for (uint32_t s = 0; s < 2; ++s) {
                    if (s > 0) cb->nextSubpass();
                    cb->bindPipelineState(pipelines[s]);
                    cb->bindInputAssembler(ia);
                    cb->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
                }
                cb->endRenderPass();
            });
            const Rect all{0, 0, SIZE, SIZE};
            expectImage(readTexels(device, targets[written]), all, {0.25F, 0.5F, 0.75F, 1}, {}, source);
            // 1 - 128/255 is 127/255.
            expectImage(readTexels(device, targets[1 - written]), all, {191.F / 255, 127.F / 255, 64.F / 255, 0}, {},
                        source);
        }
    }
}

// Pipelines whose input state the shader cannot use are not built, and say why.
TEST_F(MTLDeviceTest, PipelinesBindVertexStreamsFromTheTopOfTheBufferTable) {
    Objects objects;
    ShaderInfo shaderInfo;
    shaderInfo.name = "two streams";
    shaderInfo.stages = {{ShaderStageFlagBit::VERTEX, R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_offset;
void main() { gl_Position = vec4(a_position + a_offset, 0.5, 1.0); }
)"},
                         {ShaderStageFlagBit::FRAGMENT, FLAT_FRAGMENT}};
    shaderInfo.attributes = {{"a_position", Format::RG32F, false, 0, false, 0},
                             {"a_offset", Format::RG32F, false, 1, true, 1}};
    Shader *shader = makeShader(device, objects, shaderInfo);
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    using Bindings = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char *name;
        std::vector<Attribute> input;
        bool ready;
        Bindings bindings;
    };
    const Case cases[] = {
        {"two streams", shaderInfo.attributes, true, {{30, 0}, {29, 1}}},
        {"one attribute missing", {shaderInfo.attributes[1]}, true, {{29, 1}}},
        {"nothing the shader reads", {{"a_other", Format::RG32F, false, 0, false, 0}}, false, {}},
        {"no input", {}, false, {}},
    };
    for (const Case &c : cases) {
        PipelineStateInfo info;
        info.shader = shader;
        info.renderPass = pass;
        info.inputState.attributes = c.input;
        auto *pipeline = static_cast<OXMTLPipelineState *>(objects.keep(device->createPipelineState(info)));
        const std::string log = ox::test::captureStdout([&] { EXPECT_EQ(pipeline->check(pass), c.ready) << c.name; });
        EXPECT_EQ(pipeline->gpuPipelineState()->vertexBufferBindings, c.bindings) << c.name;
        EXPECT_EQ(pipeline->gpuPipelineState()->mtlDepthStencilState, nullptr) << c.name; // no depth attachment
        EXPECT_EQ(log.find("please check if shader/pileinelayout match") != std::string::npos, !c.ready) << log;
    }
}

// What the recorded commands name, destroyed and let go of by its owner halfway through the
// frame, is still what the draw reads; it ends once the GPU has run the frame.
TEST_F(MTLDeviceTest, ObjectsEndedWhileRecordedEndOnceTheGPURanTheirCommands) {
    Objects objects;
    auto [target, pass, framebuffer] = clearedTarget(device, objects);
    Shader *shader = flatShader(device, objects);
    // Not kept: the test ends them mid-frame.
    const std::array<float, 6> xy{-1, -1, 3, -1, -1, 3};
    Buffer *vertices = device->createBuffer(
        BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, sizeof(xy), 8});
    vertices->update(xy.data(), sizeof(xy));
    InputAssembler *ia = device->createInputAssembler(InputAssemblerInfo{POSITION, {vertices}});
    PipelineState *pso = device->createPipelineState(flatPipelineInfo(shader, pass));
    for (RefCounted *object : std::initializer_list<RefCounted *>{vertices, ia, pso}) retain(object);
    const std::vector<std::pair<GFXObject *, ObjectType>> ended{
        {vertices, ObjectType::BUFFER}, {ia, ObjectType::INPUT_ASSEMBLER}, {pso, ObjectType::PIPELINE_STATE}};

    const Color clear{0, 0, 0, 1};
    runFrame(device, [&](CommandBuffer *cb) {
        cb->beginRenderPass(pass, framebuffer, Rect{0, 0, SIZE, SIZE}, &clear, 1, 0, nullptr, 0);
        cb->bindPipelineState(pso);
        cb->bindInputAssembler(ia);
        vertices->destroy();
        ia->destroy();
        pso->destroy();
        release(vertices);
        release(ia);
        release(pso);
        cb->draw(DrawInfo{3, 0, 0, 0, 0, 1, 0});
        cb->endRenderPass();
    });
    expectImage(readTexels(device, target), Rect{0, 0, SIZE, SIZE}, Color{1, 1, 1, 1}, clear, "the triangle");
    for (const auto &[object, type] : ended) {
        EXPECT_TRUE(eventually([&, object = object, type = type] {
            device->frameSync(); // where the device looks for completed submissions
            return !GFXObject::isLive(object, type);
        })) << toNumber(type);
    }
}

// Command buffers besides the primary one, several per frame, never wait for a present that
// would not give their fence slots back.
TEST_F(MTLDeviceTest, ExtraCommandBuffersKeepRunningPastThreeSubmissions) {
    Objects objects;
    std::vector<CommandBuffer *> extra;
    for (int i = 0; i < 4; ++i) {
        extra.push_back(objects.keep(device->createCommandBuffer(CommandBufferInfo{device->getQueue()})));
    }
    const auto start = std::chrono::steady_clock::now();
    auto frames = std::async(std::launch::async, [&] {
        for (int frame = 0; frame < 6; ++frame) {
            runFrame(device, [&](CommandBuffer *) {
                for (CommandBuffer *cb : extra) {
                    cb->begin();
                    cb->end();
                    device->getQueue()->submit(&cb, 1);
                }
            });
        }
    });
    if (frames.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "extra command buffers hang after three submissions\n");
        std::_Exit(1);
    }
    frames.get();
    // A slot that never came back would cost the 10 s fence time-out per submission.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

} // namespace
} // namespace ox::gfx::test
