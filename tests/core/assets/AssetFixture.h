#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "bindings/jswrapper/v8/SeApi.h"
#include "renderer/support/RecordingDevice.h"

namespace ox::test {

// Array buffers live in the script engine: one started engine per test that makes them.
class ScriptAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        _engine = std::make_unique<se::ScriptEngine>();
        _engine->start();
        ASSERT_TRUE(_engine->isValid());
    }
    void TearDown() override { _engine.reset(); }

private:
    std::unique_ptr<se::ScriptEngine> _engine;
};

// As above, with an initialised recording gfx device as the device instance.
class DeviceAssetTest : public ScriptAssetTest {
protected:
    void SetUp() override {
        ScriptAssetTest::SetUp();
        device = new gfx::test::RecordingDevice();
        device->caps().maxTextureSize = 4096;
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    }
    void TearDown() override {
        device->destroy();
        delete device;
        ScriptAssetTest::TearDown();
    }

    gfx::test::RecordingDevice *device{nullptr};
};

} // namespace ox::test
