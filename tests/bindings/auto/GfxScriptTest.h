#pragma once

#include <string>

#include "bindings/auto/ModuleScriptTest.h"
#include "layers/metal/MetalTesting.h"
#include "gfx/base/GFXDevice.h"

namespace ox::test {

// Script with the graphics device in `device`: the no-op device (Metal is made to fail to
// start), or with `UseMetal`, the Metal device the process would run.
class GfxScriptTest : public ModuleScriptTest {
protected:
    void SetUp() override {
        ModuleScriptTest::SetUp();
        savedDetach = gfx::Device::isSupportDetachDeviceThread;
        gfx::Device::isSupportDetachDeviceThread = detach;
        mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, !useMetal);
        eval(("var device = gfx.DeviceManager.create(" + deviceInfo + ");").c_str());
        mtl::testing::setFailure(mtl::testing::FailurePoint::DeviceCreation, false);
        // Script cannot end the engine's device, but the engine can while script holds its objects
        // (the window system going away): __endDevice() does, __restartDevice() starts it again.
        engine->getGlobalObject()->defineFunction("__endDevice", [](const v8::FunctionCallbackInfo<v8::Value> &) {
            if (gfx::Device *device = gfx::Device::getInstance()) device->destroy();
        });
        engine->getGlobalObject()->defineFunction("__restartDevice", [](const v8::FunctionCallbackInfo<v8::Value> &info) {
            gfx::Device *device = gfx::Device::getInstance();
            info.GetReturnValue().Set(device && device->initialize(gfx::DeviceInfo{}));
        });
    }
    void TearDown() override {
        ModuleScriptTest::TearDown();
        beforeDeviceGoes();
        // The reference the process keeps on the device made for script.
        if (auto *device = gfx::Device::getInstance()) {
            device->destroy();
            device->release();
        }
        gfx::Device::isSupportDetachDeviceThread = savedDetach;
    }
    // What a fixture made over the device goes here, after script's objects and before the device.
    virtual void beforeDeviceGoes() {}
    bool useMetal{false};
    std::string deviceInfo; // the script literal the device is made with, none when empty
    bool detach{true};
    bool savedDetach{true};
};

} // namespace ox::test
