#pragma once

#include <gtest/gtest.h>

#include "renderer/support/RecordingDevice.h"
#include "renderer/support/RecordingObjects.h"

namespace ox::gfx::test {

// An initialised recording device per test, torn down the way the engine does it.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = new RecordingDevice();
        device->caps().maxTextureSize = 4096;
        device->caps().max3DTextureSize = 256;
        device->caps().maxArrayTextureLayers = 256;
        ASSERT_TRUE(device->initialize(DeviceInfo{}));
    }
    void TearDown() override {
        device->destroy();
        delete device;
    }

    RecordingDevice *device{nullptr};
};

} // namespace ox::gfx::test
