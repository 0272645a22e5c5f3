// A pass on the Metal device (over Vulkan, lavapipe in CI): its uniform buffer on the GPU holds
// the pass's host copy byte for byte after an update.

#include <memory>

#include "../script/jswrapper/v8/SeTestSupport.h"
#include "SceneFixture.h"
#include "layers/metal/LayerValidation.h"
#include "layers/metal/MetalTesting.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDevice.h"

namespace ox::scene::test {
namespace {

class PassMetalTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        se::test::EngineTest::SetUp();
        startLayerValidation();
        if (HasFatalFailure()) return;
        device = new gfx::OXMTLDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        rig.start(device, nullptr);
    }
    void TearDown() override {
        pass = nullptr;
        rig.stop();
        if (device) {
            device->destroy();
            delete device;
        }
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
        se::test::EngineTest::TearDown();
    }

    gfx::OXMTLDevice *device{nullptr};
    SceneRig rig;
    IntrusivePtr<Pass> pass;
};

TEST_F(PassMetalTest, TheUniformBufferHoldsTheHostCopyAfterAnUpdate) {
    IPassInfoFull info = standinTechnique().passes[0];
    pass = new Pass(rig.root.get());
    ASSERT_TRUE(pass->initialize(info));
    EXPECT_NE(pass->getShader(), nullptr) << "the stand-in effect compiles on the device";
    pass->setUniform(pass->getHandle("mainColor"), MaterialProperty(Vec4(0.1F, 0.2F, 0.3F, 0.4F)));
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i) - 7.5F;
    pass->setUniform(pass->getHandle("xform"), MaterialProperty(m));
    pass->update();
    device->present();
    device->waitForCompletedFrames(device->frameNumber());

    auto *buffer = static_cast<gfx::OXMTLBuffer *>(pass->getRootBuffer());
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> gpu = mtl::testing::readBuffer(buffer->mtlBuffer());
    ArrayBuffer *host = pass->getRootBlock();
    ASSERT_GE(gpu.size(), host->byteLength());
    EXPECT_EQ(std::vector<uint8_t>(gpu.begin(), gpu.begin() + host->byteLength()),
              std::vector<uint8_t>(host->getData(), host->getData() + host->byteLength()));
    const uint32_t alignment = std::max<uint32_t>(device->getCapabilities().uboOffsetAlignment, 1);
    EXPECT_EQ(pass->getBlocks()[1].offset * 4 % alignment, 0U) << "the second block starts aligned";
}

} // namespace
} // namespace ox::scene::test
