// The device brought up on a thread of its own: what other threads see of it meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gfx/base/DeviceBringUp.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::gfx::test {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A bring-up thread that makes a recording device and holds it back until release() before it is
// final; what the thread itself saw of getInstance() is kept.
class BringUp {
public:
    explicit BringUp(uint32_t waitLimitMs) {
        DeviceBringUpGate::begin(waitLimitMs);
        _thread = std::thread([this] {
            DeviceBringUpGate::enterBringUpThread();
            auto *device = new RecordingDevice();
            device->initialize(DeviceInfo{});
            seenByItself = Device::getInstance();
            made = device;
            std::unique_lock<std::mutex> lock(_mutex);
            _released.wait(lock, [this] { return _release; });
            DeviceBringUpGate::end();
        });
    }
    ~BringUp() {
        release();
        _thread.join();
        if (Device *device = made.load()) {
            device->destroy();
            delete device;
        }
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _release = true;
        }
        _released.notify_all();
    }

    std::atomic<Device *> made{nullptr};
    std::atomic<Device *> seenByItself{nullptr};

private:
    std::mutex _mutex;
    std::condition_variable _released;
    bool _release{false};
    std::thread _thread;
};

TEST(DeviceBringUpTest, UntilTheDeviceIsExpectedOthersSeeNoneThenTheyWaitForIt) {
    BringUp bringUp(10000);
    while (!bringUp.made.load()) std::this_thread::yield();
    // Made, but not yet expected: as before any device was made.
    EXPECT_EQ(Device::getInstance(), nullptr);
    EXPECT_TRUE(DeviceBringUpGate::pending());

    DeviceBringUpGate::expect();
    // Expected: a caller waits for the device to be final.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bringUp.release();
    });
    EXPECT_EQ(Device::getInstance(), bringUp.made.load());
    releaser.join();
    EXPECT_FALSE(DeviceBringUpGate::pending());
    EXPECT_EQ(bringUp.seenByItself.load(), bringUp.made.load());
}

// The limit is wide against the time a call takes on a loaded machine: the first caller waits it
// out, a later one (which must not wait it again) returns in well under half of it.
TEST(DeviceBringUpTest, AWaitPastTheLimitGivesNoneOnceThenNoneAtOnceUntilTheDeviceIsFinal) {
    constexpr uint32_t LIMIT_MS = 400;
    BringUp bringUp(LIMIT_MS);
    DeviceBringUpGate::expect();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(Device::getInstance(), nullptr);
    EXPECT_GE(msSince(start), LIMIT_MS - 5.0);
    EXPECT_FALSE(DeviceBringUpGate::wait());

    // Later callers do not wait the limit again while the device is still being made.
    start = Clock::now();
    EXPECT_EQ(Device::getInstance(), nullptr);
    EXPECT_LT(msSince(start), LIMIT_MS / 2.0);
    EXPECT_TRUE(DeviceBringUpGate::pending());

    bringUp.release();
    while (DeviceBringUpGate::pending()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Device::getInstance(), bringUp.made.load());
    EXPECT_TRUE(DeviceBringUpGate::wait());
}

} // namespace
} // namespace ox::gfx::test
