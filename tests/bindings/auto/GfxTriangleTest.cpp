// Script drives the Metal device (on lavapipe) end to end: it makes every object a frame
// needs, draws a triangle into a small texture and reads the pixels back through the device,
// straight onto the Metal device and through the device agent on its render thread.
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/GfxTriangleFrame.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/metal/MTLDevice.h"

namespace ox::test {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Straight onto the Metal device (false) or through the device agent (true).
class GfxTriangle : public GfxScriptTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        useMetal = true;
        detach = GetParam();
        mtl::testing::enableValidation();
        GfxScriptTest::SetUp();
        mtl::testing::resetValidationMessages();
    }
};

TEST_P(GfxTriangle, ScriptDrawsATriangleThatReadsBackThroughTheDevice) {
    ASSERT_EQ(text("device.deviceName"), "Metal");
    ASSERT_EQ(dynamic_cast<gfx::DeviceAgent *>(gfx::Device::getInstance()) != nullptr, GetParam());
    const auto log = logOf(TRIANGLE_FRAME.c_str());
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    const Case cases[] = {
        {"pixel(1, 8)", "255,0,0,255"},  // inside, near the left edge
        {"pixel(4, 7)", "255,0,0,255"},  // inside
        {"pixel(12, 8)", "0,0,255,255"}, // right of the tip
        {"pixel(4, 1)", "0,0,255,255"},  // above the wedge
        {"pixel(4, 14)", "0,0,255,255"}, // below the wedge
        {"pixel(15, 15)", "0,0,255,255"},
    };
    expectAll({std::begin(cases), std::end(cases)});
    EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
}

// None (null) where the frame's members take none: no descriptor set bound at a place, empty
// entries among the swapchains acquired and the command buffers flushed and submitted. The
// frame draws as before.
TEST_P(GfxTriangle, NoneWhereMembersTakeNoneDrawsAsBefore) {
    std::string frame = TRIANGLE_FRAME;
    const std::pair<std::string, std::string> nones[] = {
        {"cmd.bindInputAssembler(ia);", "cmd.bindDescriptorSet(0, null); cmd.bindInputAssembler(ia);"},
        {"device.acquire([]);", "device.acquire([null]);"},
        {"device.flushCommands([cmd]);", "device.flushCommands([null, cmd]);"},
        {"device.queue.submit([cmd]);", "device.queue.submit([null, cmd, undefined]);"},
    };
    for (const auto &[from, to] : nones) {
        const auto at = frame.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        frame.replace(at, from.size(), to);
    }
    const auto log = logOf(frame.c_str());
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    EXPECT_EQ(text("[pixel(4, 7), pixel(12, 8)].join(' ')"), "255,0,0,255 0,0,255,255");
    EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
}

// The triangle's objects `o`, and a frame drawing one input assembler with them (or with another
// pipeline state) that answers the colour of a pixel inside the triangle.
constexpr const char *DRAW_WITH =
    "var o = triangleObjects();"
    "var drawWith = (ia, pso = o.pso) => { drawFrame(o.fbo, cmd => { cmd.bindPipelineState(pso); cmd.bindInputAssembler(ia);"
    "  cmd.draw(ia); }); readBack(o.target); return pixel(4, 7); };";

// Sizes script gives a vertex buffer: those past what the device holds in one buffer are refused
// where they are given (creation, resize, an update past the buffer), the buffer keeps its size
// and storage and draws on; those that read as 0 (2^32, 2^53 and NaN wrap to 0) empty it.
TEST_P(GfxTriangle, BufferSizesPastTheDeviceAreRefusedAndTheBufferDrawsOn) {
    eval(TRIANGLE_PARTS);
    eval(DRAW_WITH);
    eval("var frame = () => drawWith(o.ia);");
    ASSERT_EQ(text("frame()"), "255,0,0,255");
    mtl::Device *mtlDevice = gfx::OXMTLDevice::getInstance()->mtlDevice();
    const size_t allocations = mtl::testing::memoryAllocationCount(mtlDevice);
    for (const char *size : {"2 ** 31", "-1", "4294967040"}) {
        const std::string log = logOf((std::string("o.vbuf.resize(") + size + ")").c_str());
        EXPECT_THAT(log, HasSubstr("refused")) << size;
        EXPECT_EQ(text("o.vbuf.size"), "24") << size;
        EXPECT_EQ(text("frame()"), "255,0,0,255") << size;
    }
    EXPECT_THAT(logOf("var big = device.createBuffer({usage: 0x8 | 0x2, memUsage: 0x3, size: 2 ** 31, stride: 8}, false);"),
                HasSubstr("refused"));
    EXPECT_EQ(text("big.size"), "0");
    EXPECT_THAT(logOf("o.vbuf.update(new Float32Array(1000))"), AnyOf(HasSubstr("out of range"), HasSubstr("does not fit")));
    EXPECT_EQ(text("frame()"), "255,0,0,255");
    EXPECT_EQ(mtl::testing::memoryAllocationCount(mtlDevice), allocations);

    for (const char *size : {"2 ** 32", "2 ** 53", "NaN"}) {
        EXPECT_EQ(text((std::string("o.vbuf.resize(") + size + "); o.vbuf.size").c_str()), "0") << size;
        EXPECT_EQ(text("frame(); o.vbuf.resize(24); o.vbuf.update(new Float32Array([-1, -1, -1, 1, 0, 0])); frame()"),
                  "255,0,0,255")
            << size;
    }
    EXPECT_EQ(text("big.resize(24); big.size"), "24");
    EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
}

// Draws that would read past their buffers are not sent: indices past the index buffer, a vertex
// buffer that never got storage, vertices or instances far past the three vertices and the one
// offset their buffers hold. The frame goes on and the next draws draw.
TEST_P(GfxTriangle, DrawsPastTheirBuffersAreNotSent) {
    eval(TRIANGLE_PARTS);
    eval(DRAW_WITH);
    eval("var ibuf = device.createBuffer({usage: 0x4 | 0x2, memUsage: 0x3, size: 6, stride: 2}, false);"
         "ibuf.update(new Uint16Array([0, 1, 2]));"
         "var indexed = device.createInputAssembler({attributes: [{name: 'a_position', format: 21}],"
         "  vertexBuffers: [o.vbuf], indexBuffer: ibuf});"
         "var empty = device.createBuffer({usage: 0x8 | 0x2, memUsage: 0x3, size: 0, stride: 8}, false);"
         "var unstored = device.createInputAssembler({attributes: [{name: 'a_position', format: 21}], vertexBuffers: [empty]});"
         "unstored.vertexCount = 3;"
         // The wedge moved by an offset per instance, read from a buffer of one.
         "var offsets = device.createBuffer({usage: 0x8 | 0x2, memUsage: 0x1 | 0x2, size: 8, stride: 8}, false);"
         "offsets.update(new Float32Array([0, 0]));"
         "var perInstance = [{name: 'a_position', format: 21}, {name: 'a_offset', format: 21, stream: 1, isInstanced: true}];"
         "var instanced = device.createInputAssembler({attributes: perInstance, vertexBuffers: [o.vbuf, offsets]});"
         "instanced.vertexCount = 3;"
         "var movedShader = device.createShader({name: 'moved', stages: [{stage: 0x1, source:"
         "  'layout(location = 0) in vec2 a_position;\\nlayout(location = 1) in vec2 a_offset;\\n'"
         "  + 'void main() { gl_Position = vec4(a_position + a_offset, 0.0, 1.0); }'}, triangleShader().stages[1]],"
         "  attributes: [{name: 'a_position', format: 21, location: 0}, {name: 'a_offset', format: 21, location: 1}]});"
         "var moved = device.createPipelineState({shader: movedShader, pipelineLayout: o.layout, renderPass: o.rp,"
         "  inputState: {attributes: perInstance}, primitive: 7, rasterizerState: {cullMode: 0},"
         "  depthStencilState: {depthTest: false}});");
    ASSERT_EQ(text("indexed.indexCount = 3; drawWith(indexed)"), "255,0,0,255");
    ASSERT_EQ(text("drawWith(instanced, moved)"), "255,0,0,255");
    const Case refused[] = {
        {"indexed.indexCount = 3000; drawWith(indexed)", "Draw of indices 0 to 3000 refused"},
        {"indexed.indexCount = 3; indexed.firstIndex = 2; drawWith(indexed)", "Draw of indices 2 to 5 refused"},
        {"drawWith(unstored)", "has no storage"},
        {"o.ia.vertexCount = 2 ** 32 - 1; drawWith(o.ia)", "draw refused: vertex 4294967294 reads past"},
        {"o.ia.vertexCount = 3; o.ia.firstVertex = 2 ** 31; drawWith(o.ia)", "draw refused: vertex 2147483650 reads past"},
        {"instanced.instanceCount = 2 ** 32 - 1; drawWith(instanced, moved)", "draw refused: instance 4294967294 reads past"},
        {"instanced.instanceCount = 1; instanced.firstInstance = 2 ** 31; drawWith(instanced, moved)",
         "draw refused: instance 2147483648 reads past"},
    };
    for (const Case &c : refused) {
        const std::string log = logOf(c.script);
        EXPECT_THAT(log, HasSubstr(c.expected)) << c.script;
        EXPECT_EQ(text("pixel(4, 7)"), "0,0,255,255") << c.script;
    }
    EXPECT_EQ(text("o.ia.firstVertex = 0; drawWith(o.ia)"), "255,0,0,255");
    EXPECT_EQ(text("instanced.firstInstance = 0; drawWith(instanced, moved)"), "255,0,0,255");
    EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
}

INSTANTIATE_TEST_SUITE_P(MetalDevice, GfxTriangle, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "ThroughTheAgent" : "Direct"; });

} // namespace
} // namespace ox::test
