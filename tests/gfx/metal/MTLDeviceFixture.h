#pragma once

#include "layers/metal/LayerValidation.h"
#include "layers/metal/MetalTesting.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/support/HeldObjects.h"
#include "support/CaptureStdout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>
#include <thread>

namespace ox::gfx::test {

// Waits for a condition that the layer's completion thread makes true; false after 10 s.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Turns the validation layer on; a test fails on any validation message or a device left alive.
class MetalLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        startLayerValidation();
    }
    void TearDown() override {
        EXPECT_TRUE(eventually([] { return mtl::testing::liveDeviceCount() == 0; })) << "something holds the device";
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }
};

// An initialised gfx device over the layer.
class MTLDeviceTest : public MetalLayerTest {
protected:
    void SetUp() override {
        MetalLayerTest::SetUp();
        if (HasFatalFailure()) return;
        device = new OXMTLDevice();
        initLog = ox::test::captureStdout([this] { ASSERT_TRUE(device->initialize(DeviceInfo{})); });
    }
    void TearDown() override {
        while (!objects.empty()) objects.pop_back(); // newest first: views before what they view
        device->destroy();
        delete device;
        MetalLayerTest::TearDown();
    }

    // Keeps a gfx object until the test ends.
    template <typename T>
    T *keep(GFXObject *object) {
        objects.emplace_back(object);
        return static_cast<T *>(object);
    }

    OXMTLDevice *device{nullptr};
    std::vector<HeldObject> objects;
    std::string initLog;
};

} // namespace ox::gfx::test
