#include "gfx/device-manager/DeviceManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/base/GFXDevice.h"
#include "gfx/empty/EmptyDevice.h"
#include "support/CaptureStdout.h"

namespace ox::gfx {
namespace {

// The Vulkan loader finds no driver when it is pointed at none.
class WithoutAVulkanDriver {
public:
    WithoutAVulkanDriver() {
        setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
        setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
    }
    ~WithoutAVulkanDriver() {
        unsetenv("VK_ICD_FILENAMES");
        unsetenv("VK_DRIVER_FILES");
        Device::isSupportDetachDeviceThread = true;
    }
    WithoutAVulkanDriver(const WithoutAVulkanDriver &) = delete;
    WithoutAVulkanDriver &operator=(const WithoutAVulkanDriver &) = delete;
};

// A failure passes four layers on its way (the Metal layer, the Metal device, the device agent
// and the device manager); only the layer that decided it says so, and names the cause.
TEST(DeviceManagerWithoutADriver, OneErrorNamesTheCauseThenTheFallbackLine) {
    const WithoutAVulkanDriver noDriver;
    Device *device = nullptr;
    const std::string out = test::captureStdout([&] { device = DeviceManager::create(DeviceInfo{}); });
    ASSERT_NE(dynamic_cast<EmptyDevice *>(device), nullptr) << out;
    std::vector<std::string> reports;
    for (const std::string &line : test::splitLines(out)) {
        const std::string text = test::withoutTime(line);
        if (text.rfind("[ERROR]", 0) == 0 || text.rfind("[WARN]", 0) == 0) reports.push_back(text);
    }
    // An error site's line is its place, then its message.
    ASSERT_EQ(reports.size(), 3U) << out;
    EXPECT_EQ(reports[0].rfind("[ERROR]: [ERROR] file ", 0), 0U) << out;
    EXPECT_EQ(reports[1].rfind("[ERROR]: Metal layer: no Vulkan driver (", 0), 0U) << out;
    EXPECT_EQ(reports[2], "[WARN]: Graphics device: no-op (the Metal device could not start)");
    device->destroy();
    delete device;
}

} // namespace
} // namespace ox::gfx
