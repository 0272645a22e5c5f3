// Commands the Metal device refuses, given straight and behind the device agent: each refusal is
// reported once, as the command is recorded, with the same line either way (naming the object the
// caller holds), and nothing more is said of it when the recording runs.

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

class MTLCommandChecksTest : public MetalLayerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        metal = new OXMTLDevice();
        device = GetParam() ? static_cast<Device *>(new DeviceAgent(metal)) : metal;
        ox::test::captureStdout([this] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    }
    void TearDown() override {
        objects.clear();
        device->destroy();
        GetParam() ? device->release() : delete device;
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
    const std::vector<Color> clear(1);
    const std::string indexBufferID = std::to_string(indexBuffer->getObjectID());

    struct Refusal {
        const char *command;
        std::string line;
        void (*record)(CommandBuffer *cb, RenderPass *pass, Framebuffer *fbo, InputAssembler *ia);
    };
    const Refusal refusals[] = {
        {"a render pass without a framebuffer", "a render pass needs a render pass, a framebuffer and clear colours",
         [](CommandBuffer *cb, RenderPass *pass, Framebuffer *, InputAssembler *) {
             cb->beginRenderPass(pass, nullptr, {0, 0, 4, 4}, std::vector<Color>(1), 1.F, 0);
         }},
        {"a render pass without a pass", "a render pass needs a render pass, a framebuffer and clear colours",
         [](CommandBuffer *cb, RenderPass *, Framebuffer *fbo, InputAssembler *) {
             cb->beginRenderPass(nullptr, fbo, {0, 0, 4, 4}, std::vector<Color>(1), 1.F, 0);
         }},
        {"a descriptor set past the sets", "OXMTLCommandBuffer: descriptor set index 1000 is beyond the",
         [](CommandBuffer *cb, RenderPass *, Framebuffer *, InputAssembler *) { cb->bindDescriptorSet(1000, nullptr); }},
        {"indices past the index buffer", "Draw of indices 0 to 3000 refused: index buffer " + indexBufferID + " holds 3",
         [](CommandBuffer *cb, RenderPass *pass, Framebuffer *fbo, InputAssembler *ia) {
             cb->beginRenderPass(pass, fbo, {0, 0, 4, 4}, std::vector<Color>(1), 1.F, 0);
             cb->bindInputAssembler(ia);
             DrawInfo draw;
             draw.indexCount = 3000;
             cb->draw(draw);
             cb->endRenderPass();
         }},
        {"indices starting inside and ending past it", "Draw of indices 2 to 5 refused: index buffer " + indexBufferID + " holds 3",
         [](CommandBuffer *cb, RenderPass *pass, Framebuffer *fbo, InputAssembler *ia) {
             cb->beginRenderPass(pass, fbo, {0, 0, 4, 4}, std::vector<Color>(1), 1.F, 0);
             cb->bindInputAssembler(ia);
             DrawInfo draw;
             draw.firstIndex = 2;
             draw.indexCount = 3;
             cb->draw(draw);
             cb->endRenderPass();
         }},
        {"a line width", "Metal doesn't support setting line width.",
         [](CommandBuffer *cb, RenderPass *, Framebuffer *, InputAssembler *) { cb->setLineWidth(2.F); }},
        {"depth bounds", "Metal doesn't support setting depth bound.",
         [](CommandBuffer *cb, RenderPass *, Framebuffer *, InputAssembler *) { cb->setDepthBound(0.F, 1.F); }},
        {"a stencil write mask", "Don't support change stencil write mask here.",
         [](CommandBuffer *cb, RenderPass *, Framebuffer *, InputAssembler *) {
             cb->setStencilWriteMask(StencilFace{}, 1);
         }},
        {"a stencil compare mask", "Don't support change stencil compare mask here.",
         [](CommandBuffer *cb, RenderPass *, Framebuffer *, InputAssembler *) {
             cb->setStencilCompareMask(StencilFace{}, 1, 1);
         }},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.command);
        const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) { refusal.record(cb, pass, fbo, ia); });
        EXPECT_EQ(occurrences(recorded, refusal.line), 1U) << recorded;
        EXPECT_THAT(ran, Not(HasSubstr("ERROR"))) << ran;
        EXPECT_THAT(ran, Not(HasSubstr("WARN"))) << ran;
        EXPECT_THAT(ran, Not(HasSubstr(refusal.line))) << ran;
    }

    // A draw inside the index buffer is admitted, and nothing is said of it.
    const auto [recorded, ran] = logsOf([&](CommandBuffer *cb) {
        cb->beginRenderPass(pass, fbo, {0, 0, 4, 4}, clear, 1.F, 0);
        cb->bindInputAssembler(ia);
        DrawInfo draw;
        draw.firstIndex = 1;
        draw.indexCount = 2;
        cb->draw(draw);
        cb->endRenderPass();
    });
    EXPECT_EQ(recorded + ran, "");
}

INSTANTIATE_TEST_SUITE_P(MetalDevice, MTLCommandChecksTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "ThroughTheAgent" : "Straight"; });

} // namespace
} // namespace ox::gfx::test
