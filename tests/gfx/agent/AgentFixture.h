#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "base/Log.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/RecordingObjects.h"

namespace ox::gfx::test {

// A threaded device agent over the recording device; the actor's call log starts empty.
class AgentFixture : public testing::Test {
protected:
    void SetUp() override {
        _logLevel = Log::slogLevel;
        Log::slogLevel = static_cast<int32_t>(LogLevel::WARN);
        actor = new RecordingDevice();
        device = new DeviceAgent(actor);
        ASSERT_TRUE(device->initialize(DeviceInfo{}));
        ASSERT_TRUE(device->isMultithreaded());
        sync();
        log().clear();
    }
    void TearDown() override {
        actor->openGate();
        device->destroy();
        device->release();
        Log::slogLevel = _logLevel;
    }

    CallLog &log() { return actor->log(); }

    // Returns once the render thread ran everything written to the device queue so far.
    void sync() { device->getMessageQueue()->kickAndWait(); }

    // Hands the command buffers' batches to the render thread and waits for their replay.
    void flushAndSync(CommandBuffer *cmdBuff) {
        device->flushCommands(&cmdBuff, 1);
        sync();
    }

    RecordingDevice *actor{nullptr};
    DeviceAgent *device{nullptr};
    const std::thread::id mainThread{std::this_thread::get_id()};

private:
    int32_t _logLevel{0};
};

} // namespace ox::gfx::test
