// Script drives the Metal device (on lavapipe) end to end: it makes every object a frame
// needs, draws a triangle into a small texture and reads the pixels back through the device,
// straight onto the Metal device and through the device agent on its render thread.
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/GfxTriangleFrame.h"
#include "gfx/agent/DeviceAgent.h"

namespace ox::test {
namespace {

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

INSTANTIATE_TEST_SUITE_P(MetalDevice, GfxTriangle, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "ThroughTheAgent" : "Direct"; });

} // namespace
} // namespace ox::test
