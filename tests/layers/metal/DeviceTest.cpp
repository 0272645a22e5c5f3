#include "MetalFixture.h"

#include <cstdlib>

namespace {

bool isLavapipe(const mtl::Device &device) { return device.name().find("llvmpipe") != std::string::npos; }

TEST_F(MetalTest, DeviceAnswersQueriesFromTheDriver) {
    EXPECT_FALSE(device->name().empty());
    EXPECT_GE(device->maxThreadsPerThreadgroup().width, 128u);
    EXPECT_TRUE(device->supportsTextureSampleCount(1));
    for (mtl::NSUInteger count : {0u, 3u, 128u}) EXPECT_FALSE(device->supportsTextureSampleCount(count)) << count;
    // Apple families need ASTC and tile memory that no Vulkan driver here has; Common ones are universal.
    EXPECT_FALSE(device->supportsFamily(mtl::GPUFamily::Apple1));
    EXPECT_TRUE(device->supportsFamily(mtl::GPUFamily::Common1));
    EXPECT_EQ(device->supportsFamily(mtl::GPUFamily::Mac2), device->supportsBCTextureCompression());
    EXPECT_EQ(device->supportsFeatureSet(mtl::FeatureSet::macOS_GPUFamily2_v1),
              device->supportsFamily(mtl::GPUFamily::Mac2));

    using namespace mtl;
    PixelFormatCapabilities rgba = device->pixelFormatCapabilities(PixelFormat::RGBA8Unorm);
    EXPECT_EQ(rgba & (PixelFormatCapabilitySample | PixelFormatCapabilityFilter | PixelFormatCapabilityColor),
              PixelFormatCapabilitySample | PixelFormatCapabilityFilter | PixelFormatCapabilityColor);
    EXPECT_TRUE(device->pixelFormatCapabilities(PixelFormat::Depth32Float) & PixelFormatCapabilityDepthStencil);
    EXPECT_FALSE(device->pixelFormatCapabilities(PixelFormat::A8Unorm) & PixelFormatCapabilityColor);
    EXPECT_EQ(device->pixelFormatCapabilities(PixelFormat::GBGR422), 0u);
    EXPECT_EQ(device->pixelFormatCapabilities(PixelFormat::Invalid), 0u);
    PixelFormatCapabilities bc1 = device->pixelFormatCapabilities(PixelFormat::BC1_RGBA);
    EXPECT_EQ((bc1 & PixelFormatCapabilitySample) != 0, device->supportsBCTextureCompression());
    EXPECT_FALSE(bc1 & PixelFormatCapabilityColor);

    if (isLavapipe(*device)) {
        // Mesa's CPU driver: BC yes, 4× multisampling but not 2×.
        EXPECT_TRUE(device->supportsBCTextureCompression());
        EXPECT_TRUE(device->supportsFamily(mtl::GPUFamily::Mac2));
        EXPECT_TRUE(device->supportsTextureSampleCount(4));
        EXPECT_FALSE(device->supportsTextureSampleCount(2));
    }
}

TEST_F(MetalTest, InjectedFailureMakesNoDevice) {
    mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, true);
    EXPECT_FALSE(mtl::createSystemDefaultDevice());
    mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, false);
    EXPECT_TRUE(mtl::createSystemDefaultDevice());
}

TEST_F(MetalTest, EnvironmentForcesTheDeviceChoice) {
    struct Case {
        const char *value;
        bool found;
    };
    const Case cases[] = {{"0", true}, {"no-such-gpu", false}, {"99", false}};
    for (const Case &c : cases) {
        setenv("OX_VULKAN_DEVICE", c.value, 1);
        EXPECT_EQ(static_cast<bool>(mtl::createSystemDefaultDevice()), c.found) << c.value;
    }
    setenv("OX_VULKAN_DEVICE", device->name().substr(0, 4).c_str(), 1);
    mtl::Ref<mtl::Device> byName = mtl::createSystemDefaultDevice();
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->name().substr(0, 4), device->name().substr(0, 4));
    unsetenv("OX_VULKAN_DEVICE");
}

TEST(MetalNoDriver, NoVulkanDriverMeansNoDevice) {
    // The loader finds no driver when it is pointed at none.
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
    EXPECT_FALSE(mtl::createSystemDefaultDevice());
    unsetenv("VK_ICD_FILENAMES");
    unsetenv("VK_DRIVER_FILES");
}

} // namespace
