// Command buffers driven from script: each member reaches the native command buffer with what
// script gave, and the raw-count forms never let it read more than script gave.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/GfxTriangleFrame.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_gfx_conversions.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXRenderPass.h"

namespace ox::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Writes one line per call, reading every element the native contract says it may read (so
// the address sanitizer sees any read past what script gave).
class RecordingCommandBuffer final : public gfx::CommandBuffer {
public:
    std::vector<std::string> calls;

    void begin(gfx::RenderPass *rp, uint32_t subpass, gfx::Framebuffer *fbo) override {
        add("begin %d %u %d", rp != nullptr, subpass, fbo != nullptr);
    }
    void end() override { add("end"); }
    void beginRenderPass(gfx::RenderPass *rp, gfx::Framebuffer *, const gfx::Rect &area, const gfx::Color *colors,
                         float depth, uint32_t stencil, gfx::CommandBuffer *const *secondaries,
                         uint32_t count) override {
        std::string text;
        for (size_t i = 0; i < rp->getColorAttachments().size(); ++i) text += " " + std::to_string(int(colors[i].x));
        for (uint32_t i = 0; i < count; ++i) text += secondaries[i] ? " cb" : " null";
        add("beginRenderPass %d,%d,%u,%u%s %g %u", area.x, area.y, area.width, area.height, text.c_str(), depth,
            stencil);
    }
    void endRenderPass() override { add("endRenderPass"); }
    void insertMarker(const gfx::MarkerInfo &m) override { add("insertMarker %s", m.name.c_str()); }
    void beginMarker(const gfx::MarkerInfo &m) override { add("beginMarker %s", m.name.c_str()); }
    void endMarker() override { add("endMarker"); }
    void bindPipelineState(gfx::PipelineState *pso) override { add("bindPipelineState %d", pso != nullptr); }
    void bindDescriptorSet(uint32_t set, gfx::DescriptorSet *, uint32_t count, const uint32_t *offsets) override {
        std::string text;
        for (uint32_t i = 0; i < count; ++i) text += " " + std::to_string(offsets[i]);
        add("bindDescriptorSet %u%s", set, text.c_str());
    }
    void bindInputAssembler(gfx::InputAssembler *ia) override { add("bindInputAssembler %d", ia != nullptr); }
    void setViewport(const gfx::Viewport &vp) override { add("setViewport %d %u", vp.left, vp.width); }
    void setScissor(const gfx::Rect &r) override { add("setScissor %d %u", r.x, r.height); }
    void setLineWidth(float w) override { add("setLineWidth %g", w); }
    void setDepthBias(float c, float cl, float s) override { add("setDepthBias %g %g %g", c, cl, s); }
    void setBlendConstants(const gfx::Color &c) override { add("setBlendConstants %g", c.w); }
    void setDepthBound(float a, float b) override { add("setDepthBound %g %g", a, b); }
    void setStencilWriteMask(gfx::StencilFace f, uint32_t m) override { add("setStencilWriteMask %u %u", unsigned(f), m); }
    void setStencilCompareMask(gfx::StencilFace f, uint32_t r, uint32_t m) override {
        add("setStencilCompareMask %u %u %u", unsigned(f), r, m);
    }
    void nextSubpass() override { add("nextSubpass"); }
    void draw(const gfx::DrawInfo &info) override { add("draw %u", info.vertexCount); }
    void updateBuffer(gfx::Buffer *, const void *data, uint32_t size) override {
        add("updateBuffer %u %u", size, size ? unsigned(static_cast<const uint8_t *>(data)[size - 1]) : 0U);
    }
    void copyBuffersToTexture(const uint8_t *const *buffers, gfx::Texture *, const gfx::BufferTextureCopy *regions,
                              uint32_t count) override {
        add("copyBuffersToTexture %u %u", count, count ? unsigned(buffers[count - 1][regions[count - 1].buffOffset]) : 0U);
    }
    void blitTexture(gfx::Texture *, gfx::Texture *, const gfx::TextureBlit *regions, uint32_t count,
                     gfx::Filter filter) override {
        add("blitTexture %u %u %u", count, count ? regions[count - 1].srcExtent.width : 0U, unsigned(filter));
    }
    void copyTexture(gfx::Texture *, gfx::Texture *, const gfx::TextureCopy *regions, uint32_t count) override {
        add("copyTexture %u %u", count, count ? regions[count - 1].extent.width : 0U);
    }
    void resolveTexture(gfx::Texture *, gfx::Texture *, const gfx::TextureCopy *, uint32_t) override {}
    void execute(gfx::CommandBuffer *const *list, uint32_t count) override {
        add("execute %u %d", count, count ? list[count - 1]->getTypedID() > 0 : 0);
    }
    void dispatch(const gfx::DispatchInfo &info) override { add("dispatch %u %d", info.groupCountX, info.indirectBuffer != nullptr); }
    void beginQuery(gfx::QueryPool *, uint32_t id) override { add("beginQuery %u", id); }
    void endQuery(gfx::QueryPool *, uint32_t id) override { add("endQuery %u", id); }
    void resetQueryPool(gfx::QueryPool *) override { add("resetQueryPool"); }
    void completeQueryPool(gfx::QueryPool *) override { add("completeQueryPool"); }
    void customCommand(gfx::CustomCommand &&cmd) override {
        add("customCommand %d", cmd != nullptr);
        kept = std::move(cmd);
    }
    gfx::CustomCommand kept;
    void pipelineBarrier(const gfx::GeneralBarrier *barrier, const gfx::BufferBarrier *const *bb,
                         const gfx::Buffer *const *buffers, uint32_t bufferCount, const gfx::TextureBarrier *const *tb,
                         const gfx::Texture *const *textures, uint32_t textureCount) override {
        int named = 0;
        for (uint32_t i = 0; i < bufferCount; ++i) named += (bb[i] && buffers[i]) ? 1 : 0;
        for (uint32_t i = 0; i < textureCount; ++i) named += (tb[i] && textures[i]) ? 1 : 0;
        add("pipelineBarrier %d %u %u %d", barrier != nullptr, bufferCount, textureCount, named);
    }

protected:
    void doInit(const gfx::CommandBufferInfo &) override {}
    void doDestroy() override {}

private:
    template <typename... A>
    void add(const char *format, A... args) {
        char line[256];
        std::snprintf(line, sizeof line, format, args...);
        calls.emplace_back(line);
    }
};

class GfxCommandBuffer : public GfxScriptTest {
protected:
    void SetUp() override {
        GfxScriptTest::SetUp();
        recorder = new RecordingCommandBuffer();
        recorder->addRef();
        se::Value cmd;
        ASSERT_TRUE(ox::bindgen::retPtr(cmd, static_cast<gfx::CommandBuffer *>(recorder)));
        engine->getGlobalObject()->setProperty("cmd", cmd);
        eval("var rp = device.createRenderPass({colorAttachments: [{format: 35}, {format: 35}]});"
             "var tex = device.createTexture({width: 4, height: 4, format: 35, usage: 0x10}, false);"
             "var fbo = device.createFramebuffer({renderPass: rp, colorTextures: [tex, tex]});"
             "var area = {x: 1, y: 2, width: 3, height: 4};");
    }
    void TearDown() override {
        GfxScriptTest::TearDown();
        recorder->release();
    }
    // The native calls a script made.
    std::vector<std::string> callsOf(const char *script) {
        recorder->calls.clear();
        eval(script);
        return recorder->calls;
    }
    RecordingCommandBuffer *recorder{nullptr};
};

TEST_F(GfxCommandBuffer, MembersPassWhatScriptGave) {
    const char *cases[][2] = {
        {"cmd.begin()", "begin 0 0 0"},
        {"cmd.begin(rp)", "begin 1 0 0"},
        {"cmd.begin(rp, 2)", "begin 1 2 0"},
        {"cmd.begin(rp, 2, fbo)", "begin 1 2 1"},
        {"cmd.end()", "end"},
        {"cmd.insertMarker({name: 'm'})", "insertMarker m"},
        {"cmd.setViewport({left: -3, width: 9})", "setViewport -3 9"},
        {"cmd.setScissor({x: 5, y: 0, width: 1})", "setScissor 5 0"},
        {"cmd.setDepthBias(1, 2, 3)", "setDepthBias 1 2 3"},
        {"cmd.setBlendConstants({w: 0.5})", "setBlendConstants 0.5"},
        {"cmd.setStencilCompareMask(2, 7, 255)", "setStencilCompareMask 2 7 255"},
        {"cmd.drawWithInfo({vertexCount: 3})", "draw 3"},
        {"cmd.dispatch({groupCountX: 8, indirectBuffer: device.createBuffer({size: 16}, 0)})", "dispatch 8 1"},
        {"cmd.bindDescriptorSet(1, device.createDescriptorSet({layout: device.createDescriptorSetLayout({})}))",
         "bindDescriptorSet 1"},
        {"cmd.bindDescriptorSet(0, device.createDescriptorSet({layout: device.createDescriptorSetLayout({})}), [5, 6])",
         "bindDescriptorSet 0 5 6"},
        {"cmd.bindDescriptorSet(0, device.createDescriptorSet({layout: device.createDescriptorSetLayout({})}), "
         "new Uint32Array([3, 4]))",
         "bindDescriptorSet 0 3 4"},
        {"cmd.bindDescriptorSet(0, device.createDescriptorSet({layout: device.createDescriptorSetLayout({})}), 2, "
         "new Uint32Array([7, 8, 9]))",
         "bindDescriptorSet 0 7 8"},
        {"cmd.bindDescriptorSet(2, null)", "bindDescriptorSet 2"},
        // One colour for a pass of two: the second is cleared to 0, never read past the one given.
        {"cmd.beginRenderPass(rp, fbo, area, new gfx.Color(), 1, 0)", "beginRenderPass 1,2,3,4 0 0 1 0"},
        {"cmd.beginRenderPass(rp, fbo, area, [{x: 7}], 0.5, 3)", "beginRenderPass 1,2,3,4 7 0 0.5 3"},
        {"cmd.beginRenderPass(rp, fbo, area, [{x: 7}, {x: 8}, {x: 9}], 1, 0, [])", "beginRenderPass 1,2,3,4 7 8 1 0"},
        {"cmd.beginRenderPass(rp, fbo, area, [], 1, 0, [device.createCommandBuffer({type: 1})])",
         "beginRenderPass 1,2,3,4 0 0 cb 1 0"},
        {"cmd.beginRenderPass(rp, fbo, area, null, 1, 0, null, 0)", "beginRenderPass 1,2,3,4 0 0 1 0"},
        {"cmd.draw(device.createInputAssembler({attributes: []}))", "draw 0"},
        {"(() => { const r = new gfx.TextureCopy(); r.extent.width = 5; cmd.copyTexture(tex, tex, r, 1); })()",
         "copyTexture 1 5"},
        {"cmd.blitTexture(tex, tex, [{srcExtent: {width: 2}}, {srcExtent: {width: 3}}], 1)", "blitTexture 2 3 1"},
        {"cmd.blitTexture(tex, tex, null, 0, 1)", "blitTexture 0 0 1"},
        {"cmd.pipelineBarrier(null)", "pipelineBarrier 0 0 0 0"},
        {"cmd.pipelineBarrier(device.getGeneralBarrier({}), null, undefined, 0, null, null, 0)",
         "pipelineBarrier 1 0 0 0"},
        {"cmd.pipelineBarrier(null, [device.getBufferBarrier({})], [device.createBuffer({size: 4}, 0)], "
         "[device.getTextureBarrier({})], [tex])",
         "pipelineBarrier 0 1 1 2"},
        {"cmd.beginQuery(device.createQueryPool({maxQueryObjects: 4}), 3)", "beginQuery 3"},
        {"cmd.execute([device.createCommandBuffer({type: 1}), device.createCommandBuffer({type: 1})], 1)",
         "execute 1 1"},
        {"cmd.updateBuffer(device.createBuffer({size: 16}, 0), new Uint8Array([1, 2, 3]))", "updateBuffer 3 3"},
        {"cmd.copyBuffersToTexture([new Uint8Array(64).fill(6)], tex, [{texExtent: {width: 4, height: 4}}])",
         "copyBuffersToTexture 1 6"},
    };
    for (const auto &c : cases) EXPECT_THAT(callsOf(c[0]), ElementsAre(c[1])) << c[0];
    EXPECT_EQ(text("[cmd.type, cmd.queue, cmd.numDrawCalls].join()"), "0,,0");
}

// Every refusal leaves the command buffer untouched and says so in the log.
TEST_F(GfxCommandBuffer, HostileArgumentsReachNothing) {
    eval("var region = new gfx.TextureCopy(); var blit = new gfx.TextureBlit();"
         "var ds = device.createDescriptorSet({layout: device.createDescriptorSetLayout({})});");
    const char *refused[] = {
        // Counts beyond what was given.
        "cmd.copyTexture(tex, tex, region, 2)",
        "cmd.copyTexture(tex, tex, null, 1)",
        "cmd.copyTexture(tex, tex, region, 4294967295)",
        "cmd.blitTexture(tex, tex, blit, 2, 0)",
        "cmd.bindDescriptorSet(0, ds, 4, new Uint32Array(3))",
        "cmd.bindDescriptorSet(0, ds, 1, new Uint8Array(3))",
        "cmd.bindDescriptorSet(0, ds, 1, {})",
        "cmd.pipelineBarrier(null, null, null, 1, null, null, 0)",
        "cmd.pipelineBarrier(null, null, null, 0, null, null, 5)",
        "cmd.pipelineBarrier(null, [1, 2], null, 0, null, null, 0)",
        "cmd.beginRenderPass(rp, fbo, area, null, 1, 0, null, 2)",
        "cmd.beginRenderPass(rp, fbo, area, null, 1, 0, [cmd], 1)",
        "cmd.execute([cmd], 2)",
        "cmd.execute([{}, cmd], 2)",
        // Missing or foreign objects.
        "cmd.draw(null)",
        "cmd.draw({})",
        "cmd.draw(tex)",
        "cmd.draw(new gfx.DrawInfo())",
        "cmd.beginRenderPass(null, fbo, area, [], 1, 0)",
        "cmd.beginRenderPass(rp, null, area, [], 1, 0)",
        "cmd.beginRenderPass(fbo, rp, area, [], 1, 0)",
        "cmd.beginRenderPass(rp, fbo, 5, [], 1, 0)",
        "cmd.bindDescriptorSet(0, tex, [])",
        "cmd.copyTexture(tex, rp, region, 1)",
        "cmd.copyTexture(tex, tex, new gfx.TextureBlit(), 1)",
        "cmd.pipelineBarrier(null, [device.getTextureBarrier({})], [tex], [], [])",
        "cmd.pipelineBarrier(null, [null], [tex], [], [])",
        "cmd.updateBuffer(tex, new Uint8Array(4))",
        "cmd.updateBuffer(device.createBuffer({size: 4}, 0), 4096)",
        "cmd.copyBuffersToTexture([new Uint8Array(63)], tex, [{texExtent: {width: 4, height: 4}}])",
        "cmd.copyBuffersToTexture([4096], tex, [{texExtent: {width: 4, height: 4}}])",
        // Wrong counts.
        "cmd.begin(rp, 0, fbo, 1)",
        "cmd.draw()",
        "cmd.blitTexture(tex, tex, [])",
        "cmd.pipelineBarrier()",
        "cmd.setDepthBias(1, 2)",
    };
    for (const char *script : refused) {
        const auto log = logOf(script);
        EXPECT_THAT(recorder->calls, IsEmpty()) << script;
        EXPECT_THAT(log, HasSubstr("CommandBuffer")) << script;
        recorder->calls.clear();
    }
}

// A refusal the declarations name is reported once, by the member that refuses (its failure lines),
// with nothing of the native call or its glue beside them.
TEST_F(GfxCommandBuffer, ADeclaredRefusalIsReportedOnce) {
    for (const char *script : {"cmd.draw(null)", "cmd.beginRenderPass(null, fbo, area, [], 1, 0)",
                               "cmd.beginRenderPass(rp, null, area, [], 1, 0, [])",
                               "cmd.beginRenderPass(rp, null, area, null, 1, 0)"}) {
        const auto log = logOf(script);
        EXPECT_THAT(recorder->calls, IsEmpty()) << script;
        EXPECT_THAT(log, Not(HasSubstr("gfx: "))) << log;
        const auto first = log.find("Failed to invoke js_ox_gfx_CommandBuffer_");
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("Failed to invoke", first + 1), std::string::npos) << log;
    }
}

// The script function reaches native code as a function that calls it back on the script thread
// (a call from another thread is brought there) and is let go of when native code drops it.
TEST_F(GfxCommandBuffer, CustomCommandsCallScriptBack) {
    EXPECT_THAT(callsOf("var seen = []; cmd.customCommand(function (p) { seen.push(typeof p, this === cmd); })"),
                ElementsAre("customCommand 1"));
    EXPECT_EQ(gfx::bind::liveScriptCommands(), 1U);
    recorder->kept(reinterpret_cast<void *>(0x10));
    recorder->kept(nullptr);
    EXPECT_EQ(text("seen.join()"), "bigint,true,undefined,true");
    // Called off the script thread it does not touch script there: the call is brought to the
    // script thread, and runs when the engine thread runs its queue.
    std::thread([&] { recorder->kept(reinterpret_cast<void *>(0x20)); }).join();
    EXPECT_EQ(text("seen.length"), "4");
    EXPECT_TRUE(pumpUntil([&] { return text("seen.length") == "6"; })) << text("seen.join()");
    EXPECT_EQ(text("seen.slice(4).join()"), "bigint,true");
    // A throwing function leaves no exception behind.
    eval("cmd.customCommand(() => { throw new Error('x'); })");
    recorder->kept(nullptr);
    EXPECT_EQ(text("1 + 1"), "2");
    recorder->kept = nullptr;
    EXPECT_EQ(gfx::bind::liveScriptCommands(), 0U);
    EXPECT_THAT(callsOf("cmd.customCommand(undefined)"), ElementsAre("customCommand 0"));
    const auto log = logOf("cmd.customCommand(5)");
    EXPECT_THAT(log, HasSubstr("js_ox_gfx_CommandBuffer_customCommand"));
    EXPECT_THAT(recorder->calls, ElementsAre("customCommand 0"));
}

TEST_F(GfxCommandBuffer, MembersWithoutTheirCommandBufferDoNothing) {
    for (const char *script : {"gfx.CommandBuffer.prototype.draw.call({}, null)",
                               "gfx.CommandBuffer.prototype.beginRenderPass.call(tex, rp, fbo, area, [], 1, 0)",
                               "gfx.CommandBuffer.prototype.end.call(new gfx.DrawInfo())",
                               "gfx.CommandBuffer.prototype.execute.call(rp, [], 0)",
                               "gfx.CommandBuffer.prototype.updateBuffer.call({}, null, new Uint8Array(1))"}) {
        eval(script);
        EXPECT_THAT(recorder->calls, IsEmpty()) << script;
    }
}

// A whole frame from script: every object a drawing needs, one draw recorded, submitted and the
// target read back. The no-op device draws nothing; this shows the bindings carry the frame.
// On the no-op device nothing is drawn, but every call of the frame goes through.
TEST_F(GfxScriptTest, AFrameRecordedFromScriptReachesTheDevice) {
    const auto log = logOf(TRIANGLE_FRAME.c_str());
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    EXPECT_EQ(text("[pso.primitive, fbo.colorTextures[0] === target, ia.vertexBuffers[0] === vbuf].join()"),
              "7,true,true");
}

} // namespace
} // namespace ox::test
