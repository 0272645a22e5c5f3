#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gfx/support/RecordingDevice.h"
#include "gfx/support/RecordingObjects.h"

namespace ox::gfx::test {

// Holds one reference on a gfx object for the scope of a test.
template <typename T>
struct Released {
    void operator()(T *object) const { release(object); }
};
template <typename T>
using Held = std::unique_ptr<T, Released<T>>;

template <typename T>
Held<T> hold(T *object) {
    retain(object);
    return Held<T>(object);
}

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
