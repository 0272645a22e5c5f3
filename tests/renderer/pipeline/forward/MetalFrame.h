#pragma once
// The Metal device as the engine makes it (sets and bindings mapped to backend slots), and one
// frame of a classic pipeline drawn on it over the lit world.

#include <gtest/gtest.h>

#include "ForwardWorld.h"
#include "gfx/metal/MTLDevice.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "support/CaptureStdout.h"

namespace ox::pipeline::test {

// Null when the device does not start.
inline gfx::OXMTLDevice *newMetalDevice() {
    auto *device = new gfx::OXMTLDevice();
    gfx::DeviceInfo info;
    info.bindingMappingInfo = bindingMappingInfo;
    if (device->initialize(info)) return device;
    delete device;
    return nullptr;
}

inline void deleteMetalDevice(gfx::OXMTLDevice *&device) {
    if (!device) return;
    device->destroy();
    delete device;
    device = nullptr;
}

// The world's camera drawn by the pipeline, waited for. The frame logs no error: the device
// reports misuse it works round (a copy inside a render pass ends the pass's encoder) only as a
// log line, not as a validation message. Returns what the frame logged.
inline std::string renderMetalFrame(gfx::OXMTLDevice *device, RenderPipeline &pipeline, ForwardWorld &world) {
    world.update(1);
    device->frameSync();
    device->acquire(nullptr, 0);
    const std::string log = ox::test::captureStdout([&] {
        pipeline.render({world.camera});
        device->present();
        device->waitForCompletedFrames(device->frameNumber());
    });
    for (const std::string &line : ox::test::splitLines(log)) {
        EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
    }
    return log;
}

} // namespace ox::pipeline::test
