// Commands the Metal device refuses, given straight and behind the device agent (replayed on its
// thread, or run at once): each refusal is reported once, as the command is recorded, with the
// same line every way (naming the index buffer the caller holds, the Metal one where the agent runs
// commands at once), and nothing more is said of it when the recording runs.

#include "MTLDrawFixture.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ox::gfx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

size_t occurrences(const std::string &text, const std::string &line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}

enum class Front { Straight, Agent, AgentRunningAtOnce };

// What a recording draws into, and a draw of `count` indices from `first` in a pass of it.
struct Frame {
    RenderPass *pass;
    Framebuffer *fbo;
    InputAssembler *ia;
    InputAssembler *empty; // its vertex buffer was made of 0 bytes
};
const Rect AREA{0, 0, 4, 4};
const std::vector<Color> CLEAR(1);
void drawIndices(CommandBuffer *cb, const Frame &frame, uint32_t first, uint32_t count, bool empty = false) {
    cb->beginRenderPass(frame.pass, frame.fbo, AREA, CLEAR, 1.F, 0);
    cb->bindInputAssembler(empty ? frame.empty : frame.ia);
    DrawInfo draw;
    draw.firstIndex = first;
    draw.indexCount = count;
    cb->draw(draw);
    cb->endRenderPass();
}

class MTLCommandChecksTest : public MetalLayerTest, public ::testing::WithParamInterface<Front> {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        metal = new OXMTLDevice();
        agent = GetParam() == Front::Straight ? nullptr : new DeviceAgent(metal);
        device = agent ? static_cast<Device *>(agent) : metal;
        ox::test::captureStdout([this] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
        if (GetParam() == Front::AgentRunningAtOnce) agent->setMultithreaded(false);
    }
    void TearDown() override {
        objects.clear();
        device->destroy();
        agent ? agent->release() : delete metal;
        MetalLayerTest::TearDown();
    }

    // What `record` logs as it is recorded, and what the recording logs once it is flushed,
    // submitted and has run.
    template <typename Record> std::pair<std::string, std::string> logsOf(Record record) {
        CommandBuffer *cb = device->getCommandBuffer();
        std::pair<std::string, std::string> logs;
        logs.first = ox::test::captureStdout([&] {
            device->frameSync();
            cb->begin();
            record(cb);
        });
        logs.second = ox::test::captureStdout([&] {
            cb->end();
            device->flushCommands(&cb, 1);
            device->getQueue()->submit(&cb, 1);
            drainRenderThread(device);
        });
        return logs;
    }

    OXMTLDevice *metal{nullptr};
    DeviceAgent *agent{nullptr};
    Device *device{nullptr};
    Objects objects;
};

TEST_P(MTLCommandChecksTest, ARefusedCommandIsReportedOnceAsItIsRecorded) {
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    Texture *target = makeTexture(device, objects, Format::RGBA8, 4, 4, TextureUsageBit::COLOR_ATTACHMENT);
    Framebuffer *fbo = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {target}}));
    const std::vector<float> corners{-1, -1, 3, -1, -1, 3};
    const std::vector<uint16_t> indices{0, 1, 2};
    Buffer *vertices = hostBuffer(device, objects, BufferUsageBit::VERTEX, 24, 8, corners.data());
    Buffer *indexBuffer = hostBuffer(device, objects, BufferUsageBit::INDEX, 6, 2, indices.data());
    InputAssembler *ia = objects.keep(device->createInputAssembler(
        InputAssemblerInfo{{{"a_position", Format::RG32F, false, 0, false, 0}}, {vertices}, indexBuffer}));
    // Run at once behind the agent, the Metal command buffer checks what it is given: its own buffer.
    const Buffer *checked = GetParam() == Front::AgentRunningAtOnce ? actorOf(indexBuffer) : indexBuffer;
    const std::string indexBufferID = std::to_string(checked->getObjectID());
    Buffer *emptyVertices = objects.keep(
        device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, 0, 8}));
    InputAssembler *empty = objects.keep(device->createInputAssembler(
        InputAssemblerInfo{{{"a_position", Format::RG32F, false, 0, false, 0}}, {emptyVertices}}));
    const Frame frame{pass, fbo, ia, empty};

    struct Refusal {
        const char *command;
        std::string line;
        void (*record)(CommandBuffer *cb, const Frame &frame);
    };
    const Refusal refusals[] = {
        {"a render pass without a framebuffer", "a render pass needs a render pass, a framebuffer and clear colours",
         [](CommandBuffer *cb, const Frame &f) { cb->beginRenderPass(f.pass, nullptr, AREA, CLEAR, 1.F, 0); }},
        {"a render pass without a pass", "a render pass needs a render pass, a framebuffer and clear colours",
         [](CommandBuffer *cb, const Frame &f) { cb->beginRenderPass(nullptr, f.fbo, AREA, CLEAR, 1.F, 0); }},
        {"a descriptor set past the sets", "OXMTLCommandBuffer: descriptor set index 1000 is beyond the",
         [](CommandBuffer *cb, const Frame &) { cb->bindDescriptorSet(1000, nullptr); }},
        {"indices past the index buffer", "Draw of indices 0 to 3000 refused: index buffer " + indexBufferID + " holds 3",
         [](CommandBuffer *cb, const Frame &f) { drawIndices(cb, f, 0, 3000); }},
        {"indices starting inside and ending past it",
         "Draw of indices 2 to 5 refused: index buffer " + indexBufferID + " holds 3",
         [](CommandBuffer *cb, const Frame &f) { drawIndices(cb, f, 2, 3); }},
        {"a vertex buffer made empty", "(0 bytes) has no storage",
         [](CommandBuffer *cb, const Frame &f) { drawIndices(cb, f, 0, 0, true); }},
        {"a line width", "Metal doesn't support setting line width.",
         [](CommandBuffer *cb, const Frame &) { cb->setLineWidth(2.F); }},
        {"depth bounds", "Metal doesn't support setting depth bound.",
         [](CommandBuffer *cb, const Frame &) { cb->setDepthBound(0.F, 1.F); }},
        {"a stencil write mask", "Don't support change stencil write mask here.",
         [](CommandBuffer *cb, const Frame &) { cb->setStencilWriteMask(StencilFace{}, 1); }},
        {"a stencil compare mask", "Don't support change stencil compare mask here.",
         [](CommandBuffer *cb, const Frame &) { cb->setStencilCompareMask(StencilFace{}, 1, 1); }},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.command);
        const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) { refusal.record(cb, frame); });
        EXPECT_EQ(occurrences(recorded, refusal.line), 1U) << recorded;
        EXPECT_THAT(ran, Not(HasSubstr("ERROR"))) << ran;
        EXPECT_THAT(ran, Not(HasSubstr("WARN"))) << ran;
        EXPECT_THAT(ran, Not(HasSubstr(refusal.line))) << ran;
    }

    // A draw inside the index buffer is admitted, and nothing is said of it.
    const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) { drawIndices(cb, frame, 1, 2); });
    EXPECT_EQ(recorded + ran, "");
}

// Attachments missing, or more than the pass has, are refused where the framebuffer is made, with one line;
// a pass begun on it later is refused without another (and never reaches the Metal encoder, where
// a missing texture would be read).
TEST_P(MTLCommandChecksTest, AFramebufferMissingAttachmentsIsRefusedOnce) {
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    passInfo.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    Texture *color = makeTexture(device, objects, Format::RGBA8, 4, 4, TextureUsageBit::COLOR_ATTACHMENT);
    Texture *depth =
        makeTexture(device, objects, Format::DEPTH_STENCIL, 4, 4, TextureUsageBit::DEPTH_STENCIL_ATTACHMENT);
    struct Case {
        const char *name;
        FramebufferInfo info;
        std::string line;
    } cases[] = {
        {"a null colour texture", {pass, {nullptr}, depth}, "Framebuffer refused: colour texture 0 is missing"},
        {"no colour texture", {pass, {}, depth}, "Framebuffer refused: 0 colour textures for a render pass of 1 colour"},
        {"a colour texture too many", {pass, {color, color}, depth}, "Framebuffer refused: 2 colour textures"},
        {"a null colour texture and no render pass", {nullptr, {nullptr}}, "Framebuffer refused: colour texture 0 is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer *fbo = nullptr;
        const std::string made = ox::test::captureStdout([&] { fbo = objects.keep(device->createFramebuffer(c.info)); });
        EXPECT_EQ(occurrences(made, c.line), 1U) << made;
        ASSERT_NE(fbo, nullptr);
        for (int frame = 0; frame < 2; ++frame) {
            const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) {
                cb->beginRenderPass(pass, fbo, AREA, CLEAR, 1.F, 0);
                cb->endRenderPass();
            });
            EXPECT_THAT(recorded + ran, Not(HasSubstr("ERROR"))) << recorded + ran;
            EXPECT_THAT(recorded + ran, Not(HasSubstr("WARN"))) << recorded + ran;
        }
    }

    // Attachments that fit are taken, and their pass runs without a word.
    Framebuffer *fbo = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {color}, depth}));
    const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) {
        cb->beginRenderPass(pass, fbo, AREA, CLEAR, 1.F, 0);
        cb->endRenderPass();
    });
    EXPECT_EQ(recorded + ran, "");
}

// A framebuffer destroyed while a pass still names it begins no more passes: said once.
TEST_P(MTLCommandChecksTest, APassBegunOnADestroyedFramebufferIsRefusedOnce) {
    RenderPassInfo passInfo;
    passInfo.colorAttachments = {colorAttachment(Format::RGBA8, LoadOp::CLEAR)};
    RenderPass *pass = objects.keep(device->createRenderPass(passInfo));
    Texture *color = makeTexture(device, objects, Format::RGBA8, 4, 4, TextureUsageBit::COLOR_ATTACHMENT);
    Framebuffer *fbo = objects.keep(device->createFramebuffer(FramebufferInfo{pass, {color}}));
    fbo->destroy();
    std::string logs;
    for (int frame = 0; frame < 2; ++frame) {
        const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) {
            cb->beginRenderPass(pass, fbo, AREA, CLEAR, 1.F, 0);
            cb->endRenderPass();
        });
        logs += recorded + ran;
    }
    // Run at once behind the agent, the Metal command buffer checks its own framebuffer.
    const Framebuffer *checked = GetParam() == Front::AgentRunningAtOnce ? actorOf(fbo) : fbo;
    EXPECT_EQ(occurrences(logs, "render pass refused: framebuffer " + std::to_string(checked->getObjectID()) +
                                    " has no attachments"),
              1U)
        << logs;
}

std::string frontName(const ::testing::TestParamInfo<Front> &info) {
    switch (info.param) {
    case Front::Straight: return "Straight";
    case Front::Agent: return "ThroughTheAgent";
    case Front::AgentRunningAtOnce: return "ThroughTheAgentRunningAtOnce";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(MetalDevice, MTLCommandChecksTest,
                         ::testing::Values(Front::Straight, Front::Agent, Front::AgentRunningAtOnce), frontName);

} // namespace
} // namespace ox::gfx::test
