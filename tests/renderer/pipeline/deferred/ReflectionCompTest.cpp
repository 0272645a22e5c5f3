// The screen-space reflection programs on the recording device: what init makes and what
// applyTexSize prepares.

#include <gmock/gmock.h>

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXShader.h"
#include "renderer/pipeline/deferred/ReflectionComp.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::test {
namespace {

class ReflectionCompTest : public testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<gfx::test::RecordingDevice>();
        device->setFeature(static_cast<gfx::Feature>(4), true);
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    void TearDown() override { device->destroy(); }
    std::unique_ptr<gfx::test::RecordingDevice> device;
};

TEST_F(ReflectionCompTest, InitMakesTheReflectorButNoEmptyDenoiseProgram) {
    ReflectionComp comp;
    comp.init(device.get(), 8, 8);
    ASSERT_EQ(comp.getDevice(), device.get());
    for (bool envmap : {false, true}) {
        ASSERT_NE(comp.getReflectorShader(envmap), nullptr);
        EXPECT_NE(comp.getReflectorPipelineState(envmap), nullptr);
        // Without a body a denoise shader would fail to compile.
        EXPECT_EQ(comp.getDenoiseShader(envmap), nullptr);
    }
    const std::string &text = comp.getReflectorShader(true)->getStages()[0].source;
    EXPECT_NE(text.find("#define OX_USE_ENVMAP 1"), std::string::npos);
    EXPECT_NE(text.find("local_size_x = 8, local_size_y = 8"), std::string::npos);
    EXPECT_NE(comp.getDenoisePipelineLayout(), nullptr);
    EXPECT_EQ(comp.getTextureBarriersBefore().size(), 2U);
    EXPECT_EQ(comp.getTextureBarriersAfter().size(), 1U);
    ASSERT_NE(comp.getConstantsBuffer(), nullptr);
    EXPECT_EQ(comp.getConstantsBuffer()->getSize(), 288U);

    gfx::test::RecordingDevice plain;
    ASSERT_TRUE(plain.initialize(gfx::DeviceInfo{}));
    ReflectionComp none;
    none.init(&plain, 8, 8);
    EXPECT_EQ(none.getDevice(), nullptr);
    EXPECT_EQ(none.getReflectorShader(false), nullptr);
    plain.destroy();
}

TEST_F(ReflectionCompTest, TexSizeSetsDispatchesAndConstants) {
    ReflectionComp comp;
    comp.init(device.get(), 8, 8);
    struct Case {
        uint32_t width, height;
        uint32_t rx, ry, dx, dy;
    };
    for (const Case c : {Case{1920, 1080, 240, 135, 120, 68}, Case{1, 1, 1, 1, 1, 1}, Case{17, 9, 3, 2, 2, 1},
                         Case{0, 0, 1, 1, 1, 1}}) {
        Mat4 view;
        view.m[12] = 1;
        Mat4 viewProj;
        viewProj.m[12] = 2;
        Mat4 viewProjInv;
        viewProjInv.m[12] = 3;
        Mat4 projInv;
        projInv.m[12] = 4;
        comp.applyTexSize(c.width, c.height, view, viewProj, viewProjInv, projInv, Vec4(5, 6, 7, 8));
        const auto &r = comp.getReflectorDispatchInfo();
        const auto &d = comp.getDenoiseDispatchInfo();
        EXPECT_EQ(r.groupCountX, c.rx) << c.width;
        EXPECT_EQ(r.groupCountY, c.ry) << c.height;
        EXPECT_EQ(r.groupCountZ, 1U);
        EXPECT_EQ(d.groupCountX, c.dx) << c.width;
        EXPECT_EQ(d.groupCountY, c.dy) << c.height;
        const auto &k = comp.getConstants();
        // Block order: view, inverse projection, view-projection, its inverse, viewport, size.
        EXPECT_EQ(k[12], 1.0F);
        EXPECT_EQ(k[16 + 12], 4.0F);
        EXPECT_EQ(k[32 + 12], 2.0F);
        EXPECT_EQ(k[48 + 12], 3.0F);
        EXPECT_EQ(k[64], 5.0F);
        EXPECT_EQ(k[68], static_cast<float>(c.width));
        EXPECT_EQ(k[69], static_cast<float>(c.height));
    }
}

} // namespace
} // namespace ox::test
