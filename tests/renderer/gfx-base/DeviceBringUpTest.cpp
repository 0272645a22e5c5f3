// The device brought up on a thread of its own: what other threads see of it meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "renderer/gfx-base/DeviceBringUp.h"
#include "renderer/support/RecordingDevice.h"

namespace ox::gfx::test {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A bring-up thread that makes a recording device and holds it back for `holdMs` before it is
// final; what the thread itself saw of getInstance() is kept.
class BringUp {
public:
    BringUp(uint32_t waitLimitMs, int holdMs) {
        DeviceBringUpGate::begin(waitLimitMs);
        _thread = std::thread([this, holdMs] {
            DeviceBringUpGate::enterBringUpThread();
            auto *device = new RecordingDevice();
            device->initialize(DeviceInfo{});
            seenByItself = Device::getInstance();
            made = device;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            DeviceBringUpGate::end();
        });
    }
    ~BringUp() {
        _thread.join();
        if (Device *device = made.load()) {
            device->destroy();
            delete device;
        }
    }

    std::atomic<Device *> made{nullptr};
    std::atomic<Device *> seenByItself{nullptr};

private:
    std::thread _thread;
};

TEST(DeviceBringUpTest, UntilTheDeviceIsExpectedOthersSeeNoneThenTheyWaitForIt) {
    BringUp bringUp(10000, 300);
    while (!bringUp.made.load()) std::this_thread::yield();
    // Made, but not yet expected: as before any device was made.
    EXPECT_EQ(Device::getInstance(), nullptr);
    EXPECT_TRUE(DeviceBringUpGate::pending());

    DeviceBringUpGate::expect();
    EXPECT_EQ(Device::getInstance(), bringUp.made.load());
    EXPECT_FALSE(DeviceBringUpGate::pending());
    EXPECT_EQ(bringUp.seenByItself.load(), bringUp.made.load());
}

TEST(DeviceBringUpTest, AWaitPastTheLimitGivesNoneOnceThenNoneAtOnceUntilTheDeviceIsFinal) {
    BringUp bringUp(50, 600);
    DeviceBringUpGate::expect();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Device::getInstance(), nullptr);
    EXPECT_GE(msSince(start), 45.0);
    EXPECT_FALSE(DeviceBringUpGate::wait());

    // Later callers do not wait the limit again while the device is still being made.
    start = Clock::now();
    EXPECT_EQ(Device::getInstance(), nullptr);
    EXPECT_LT(msSince(start), 45.0);

    while (DeviceBringUpGate::pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Device::getInstance(), bringUp.made.load());
    EXPECT_TRUE(DeviceBringUpGate::wait());
}

} // namespace
} // namespace ox::gfx::test
