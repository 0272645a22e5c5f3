// Lifetimes of the graphics objects script can drop or end at any moment, even inside a getter of
// an argument being converted: objects that name others hold them, a call converts every argument
// before it reads its receiver and checks that every object it converted still exists, and
// getters never hand out an object that has ended. Run under the sanitizers, a fault here shows
// as a report rather than a wrong answer.
#include <gmock/gmock.h>

#include <string>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/GfxTriangleFrame.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What the lifetime cases share: collecting (twice, so that finalizers of objects freed by the
// first pass run too) from script or from native code.
constexpr const char *COLLECT = "var collect = () => { __jsb_gc__(); __jsb_gc__(); };";

// A frame drawn with objects of which script keeps only the framebuffer, the pipeline state and
// the input assembler: the texture, render pass, shader, layouts and vertex buffer are dropped by
// script and collected before the frame is recorded and run on the render thread.
const std::string DROPPED_PARTS_FRAME = std::string(TRIANGLE_PARTS) + R"(
    const S = 16;
    var kept = (() => {
        const vbuf = device.createBuffer({usage: 0x8 | 0x2, memUsage: 0x1 | 0x2, size: 24, stride: 8}, false);
        vbuf.update(new Float32Array([-1, -1, -1, 1, 0, 0]));
        const rp = device.createRenderPass({colorAttachments: [{format: 35, loadOp: 1, storeOp: 0}]});
        const ia = device.createInputAssembler({attributes: [{name: 'a_position', format: 21}], vertexBuffers: [vbuf]});
        ia.vertexCount = 3;
        return {
            fbo: device.createFramebuffer({renderPass: rp, colorTextures: [
                device.createTexture({type: 1, usage: 0x10 | 0x1, format: 35, width: S, height: S}, false)]}),
            ia,
            pso: device.createPipelineState({shader: device.createShader(triangleShader()),
                pipelineLayout: device.createPipelineLayout({setLayouts: [device.createDescriptorSetLayout({})]}),
                renderPass: rp, inputState: {attributes: [{name: 'a_position', format: 21}]}, primitive: 7,
                rasterizerState: {cullMode: 0}, depthStencilState: {depthTest: false}}),
        };
    })();
    collect();
    drawFrame(kept.fbo, cmd => {
        cmd.bindPipelineState(kept.pso);
        cmd.bindInputAssembler(kept.ia);
        cmd.draw(kept.ia);
    });
    readBack(kept.fbo.colorTextures[0]);
)";

// Twenty frames, each binding a fresh pipeline state, descriptor set and input assembler (with a
// fresh uniform and vertex buffer) inside the pass, then letting go of them before the draw:
// dropped and collected on even frames, destroyed on odd ones. The command buffer keeps them
// until its commands have run on the device.
const std::string FRESH_OBJECTS_EVERY_FRAME = std::string(TRIANGLE_PARTS) + R"(
    const S = 16;
    const target = device.createTexture({type: 1, usage: 0x10 | 0x1, format: 35, width: S, height: S}, false);
    const rp = device.createRenderPass({colorAttachments: [{format: 35, loadOp: 1, storeOp: 0}]});
    const fbo = device.createFramebuffer({renderPass: rp, colorTextures: [target]});
    const shader = device.createShader({name: 'tinted', stages: [
        {stage: 0x1, source: 'layout(location = 0) in vec2 a_position;\n'
                             + 'void main() { gl_Position = vec4(a_position, 0.0, 1.0); }'},
        {stage: 0x10, source: 'layout(location = 0) out vec4 o;\n'
                              + 'layout(set = 0, binding = 0) uniform Params { vec4 u_color; };\n'
                              + 'void main() { o = u_color; }'}],
        attributes: [{name: 'a_position', format: 21, location: 0}],
        blocks: [{set: 0, binding: 0, name: 'Params', members: [{name: 'u_color', type: 16, count: 1}], count: 1}]});
    const cmd = device.commandBuffer;
    var bindFresh = frame => {
        const setLayout = device.createDescriptorSetLayout({bindings: [
            {binding: 0, descriptorType: 1, count: 1, stageFlags: 0x10}]});
        const ds = device.createDescriptorSet({layout: setLayout});
        const ub = device.createBuffer({usage: 0x10 | 0x2, memUsage: 0x1 | 0x2, size: 16}, false);
        ub.update(new Float32Array([1, 0, 0, 1]));
        ds.bindBuffer(0, ub, 0);
        ds.update();
        const vbuf = device.createBuffer({usage: 0x8 | 0x2, memUsage: 0x1 | 0x2, size: 24, stride: 8}, false);
        vbuf.update(new Float32Array([-1, -1, -1, 1, 0, 0]));
        const ia = device.createInputAssembler({attributes: [{name: 'a_position', format: 21}], vertexBuffers: [vbuf]});
        const pso = device.createPipelineState({shader, renderPass: rp,
            pipelineLayout: device.createPipelineLayout({setLayouts: [setLayout]}),
            inputState: {attributes: [{name: 'a_position', format: 21}]}, primitive: 7,
            rasterizerState: {cullMode: 0}, depthStencilState: {depthTest: false}});
        cmd.bindPipelineState(pso);
        cmd.bindDescriptorSet(0, ds);
        cmd.bindInputAssembler(ia);
        if (frame % 2) [pso, ds, ia, ub, vbuf].forEach(o => o.destroy());
    };
    for (let frame = 0; frame < 20; ++frame) {
        drawFrame(fbo, cmd => {
            bindFresh(frame);
            collect();
            cmd.drawWithInfo({vertexCount: 3});
        });
    }
    readBack(target);
)";

// On the Metal device, straight (false) or through the device agent's render thread (true).
class GfxLifetime : public GfxScriptTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        useMetal = true;
        detach = GetParam();
        GfxScriptTest::SetUp();
        eval(COLLECT);
    }
};

TEST_P(GfxLifetime, ObjectsNamedByKeptObjectsSurviveScriptDroppingThem) {
    const auto log = logOf(DROPPED_PARTS_FRAME.c_str());
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    expectAll({
        {"pixel(1, 8)", "255,0,0,255"},  // the triangle, drawn with the collected shader and buffer
        {"pixel(12, 8)", "0,0,255,255"}, // the clear colour of the collected render pass
        // What the kept objects name reads back whole.
        {"[kept.fbo.colorTextures[0].width, kept.pso.shader.name, kept.pso.getPipelineLayout().getSetLayouts().length,"
         " kept.ia.vertexBuffers[0].size, kept.fbo.renderPass === kept.pso.renderPass].join()",
         "16,triangle,1,24,true"},
    });
}

// A pipeline state started again with another shader draws with that one, and lets go of what
// its first start made.
TEST_P(GfxLifetime, APipelineStateStartedAgainDrawsWithItsNewInfo) {
    eval(DROPPED_PARTS_FRAME);
    const auto log = logOf(R"(
        const green = triangleShader();
        green.name = 'green';
        green.stages[1].source = 'layout(location = 0) out vec4 o;\nvoid main() { o = vec4(0.0, 1.0, 0.0, 1.0); }';
        kept.pso.initialize({shader: device.createShader(green), pipelineLayout: device.createPipelineLayout({}),
            renderPass: kept.fbo.renderPass, inputState: {attributes: [{name: 'a_position', format: 21}]}, primitive: 7,
            rasterizerState: {cullMode: 0}, depthStencilState: {depthTest: false}});
        collect();
        drawFrame(kept.fbo, cmd => { cmd.bindPipelineState(kept.pso); cmd.bindInputAssembler(kept.ia); cmd.draw(kept.ia); });
        readBack(kept.fbo.colorTextures[0]);
    )");
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    expectAll({{"pixel(1, 8)", "0,255,0,255"}, {"pixel(12, 8)", "0,0,255,255"}, {"kept.pso.shader.name", "green"}});
}

// A plain texture is its own backend texture; through the render thread's proxy the answer stands
// for the texture the proxy forwards to, which script cannot reach into from its thread.
TEST_P(GfxLifetime, RawTexturesAreTheTexturesProxiesForwardTo) {
    eval("var tex = device.createTexture({usage: 0x4, format: 35, width: 4, height: 4}, false); var raw = tex.getRaw();");
    EXPECT_EQ(text("[raw instanceof gfx.Texture, raw === tex.getRaw(), raw === tex, raw.width].join()"),
              GetParam() ? "true,true,false," : "true,true,true,4");
}

TEST_P(GfxLifetime, ACommandBufferKeepsWhatItsCommandsNameUntilTheyRan) {
    const auto log = logOf(FRESH_OBJECTS_EVERY_FRAME.c_str());
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    expectAll({
        {"pixel(1, 8)", "255,0,0,255"},  // the last frame's triangle, tinted by its destroyed set
        {"pixel(12, 8)", "0,0,255,255"},
    });
}

TEST_P(GfxLifetime, DescriptorSetsHoldTheirLayoutBuffersAndTextures) {
    eval("var ds = (() => {"
         "  const set = device.createDescriptorSet({layout: device.createDescriptorSetLayout({bindings: ["
         "    {binding: 0, descriptorType: 1, count: 1, stageFlags: 0x10},"
         "    {binding: 1, descriptorType: 0x10, count: 1, stageFlags: 0x10}]})});"
         "  set.bindBuffer(0, device.createBuffer({usage: 0x4, memUsage: 0x1 | 0x2, size: 64}, false), 0);"
         "  set.bindTexture(1, device.createTexture({usage: 0x4, format: 35, width: 4, height: 4}, false), 0);"
         "  set.bindSampler(1, device.getSampler({}), 0);"
         "  set.update();"
         "  return set; })();"
         "collect();");
    expectAll({
        {"[ds.getBuffer(0, 0).size, ds.getTexture(1, 0).width, ds.layout.bindings.length,"
         " ds.getSampler(1, 0) instanceof gfx.Sampler].join()",
         "64,4,2,true"},
    });
    // The sampler belongs to the device: ended with it, it reads as null.
    eval("__endDevice(); collect();");
    EXPECT_EQ(text("[ds.getSampler(1, 0), ds.getBuffer(0, 0).size].join()"), ",64");
}

// Script run while a call converts its arguments ends the receiver or an object converted before.
// Each call is refused (or, without a receiver left, does nothing) instead of reaching native code
// with an ended object.
TEST_P(GfxLifetime, ObjectsEndedWhileArgumentsAreConvertedNeverReachTheCall) {
    // The device's own command buffer ends with the device, inside a getter of the viewport.
    logOf("var cb = device.commandBuffer;"
          "cb.setViewport({get left() { __endDevice(); collect(); return 0; }, top: 0, width: 4, height: 4});");
    EXPECT_EQ(text("__restartDevice()"), "true");

    // The same through a later element of the list given to submit: the first element has ended.
    EXPECT_THAT(logOf("var other = device.createCommandBuffer({queue: device.queue, type: 0});"
                      "var list = [device.commandBuffer];"
                      "Object.defineProperty(list, 1, {get() { __endDevice(); collect(); return other; },"
                      "  enumerable: true});"
                      "var q = device.queue; q.submit(list);"),
                HasSubstr("an object it was given ended while its arguments were converted"));
    EXPECT_EQ(text("__restartDevice()"), "true");

    // A literal whose later key empties the colour textures and collects: the texture they named
    // is held by the call, so the framebuffer is made over it and keeps it.
    eval("var rp = device.createRenderPass({colorAttachments: [{format: 35}]});"
         "var colors = [device.createTexture({usage: 0x10, format: 35, width: 4, height: 4}, false)];"
         "var fb = device.createFramebuffer({renderPass: rp, colorTextures: colors,"
         "  get depthStencilTexture() { colors.length = 0; collect(); return null; }}); collect();");
    EXPECT_EQ(text("fb.colorTextures.length + ':' + fb.colorTextures[0].width"), "1:4");
    // Without such script the same calls are taken.
    EXPECT_EQ(text("device.createFramebuffer({renderPass: rp, colorTextures: [device.createTexture("
                   "{usage: 0x10, format: 35, width: 4, height: 4}, false)]}).colorTextures.length"),
              "1");
}

INSTANTIATE_TEST_SUITE_P(MetalDevice, GfxLifetime, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "ThroughTheAgent" : "Direct"; });

} // namespace
} // namespace ox::test
