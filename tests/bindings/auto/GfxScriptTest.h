#pragma once

#include "bindings/auto/ModuleScriptTest.h"
#include "renderer/gfx-base/GFXDevice.h"

namespace ox::test {

// Script with the graphics device in `device` (the no-op device).
class GfxScriptTest : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        eval("var device = gfx.DeviceManager.create();");
    }
    void TearDown() override {
        ModuleScriptTest::TearDown();
        // The reference the process keeps on the device made for script.
        if (auto *device = gfx::Device::getInstance()) {
            device->destroy();
            device->release();
        }
    }
};

} // namespace ox::test
