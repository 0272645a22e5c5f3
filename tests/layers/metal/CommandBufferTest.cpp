#include "MetalFixture.h"

#include "layers/metal/DispatchSemaphore.h"
#include "layers/metal/HeldRelease.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A command buffer with a little real work, so completion is not immediate.
mtl::Ref<mtl::CommandBuffer> busyCommandBuffer(mtl::CommandQueue *queue, mtl::Buffer *a, mtl::Buffer *b) {
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
    blit->copyFromBuffer(a, 0, b, 0, a->length());
    blit->endEncoding();
    return cb;
}

struct Completions {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    void add(int index) {
        std::lock_guard lock(mutex);
        order.push_back(index);
        threads.push_back(std::this_thread::get_id());
    }
};

TEST_F(MetalTest, HandlersRunInSubmissionOrderOnOneCompletionThread) {
    mtl::Ref<mtl::Buffer> a = sharedBuffer(patternBytes(1 << 20)), b = sharedBuffer(std::vector<uint8_t>(1 << 20));
    Completions completions;
    std::vector<mtl::Ref<mtl::CommandBuffer>> buffers;
    for (int i = 0; i < 6; ++i) {
        buffers.push_back(busyCommandBuffer(queue.get(), a.get(), b.get()));
        buffers.back()->addCompletedHandler([&, i](mtl::CommandBuffer &cb) {
            EXPECT_EQ(cb.status(), mtl::CommandBufferStatus::Completed);
            completions.add(i);
        });
        EXPECT_EQ(buffers.back()->status(), mtl::CommandBufferStatus::NotEnqueued);
        buffers.back()->commit();
    }
    for (auto &cb : buffers) cb->waitUntilCompleted();
    std::lock_guard lock(completions.mutex);
    EXPECT_EQ(completions.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (auto id : completions.threads) {
        EXPECT_EQ(id, completions.threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    for (auto &cb : buffers) EXPECT_EQ(cb->error(), mtl::CommandBufferError::None);
}

TEST_F(MetalTest, EnqueueOrderHoldsWhateverTheCommitOrder) {
    mtl::Ref<mtl::Buffer> a = sharedBuffer(patternBytes(4096)), b = sharedBuffer(std::vector<uint8_t>(4096));
    Completions completions;
    mtl::Ref<mtl::CommandBuffer> first = busyCommandBuffer(queue.get(), a.get(), b.get());
    mtl::Ref<mtl::CommandBuffer> second = busyCommandBuffer(queue.get(), a.get(), b.get());
    first->addCompletedHandler([&](mtl::CommandBuffer &) { completions.add(1); });
    second->addCompletedHandler([&](mtl::CommandBuffer &) { completions.add(2); });
    first->enqueue();
    second->enqueue();
    EXPECT_EQ(first->status(), mtl::CommandBufferStatus::Enqueued);
    second->commit();
    // Held back until the command buffer enqueued before it is committed.
    EXPECT_EQ(second->status(), mtl::CommandBufferStatus::Committed);
    first->commit();
    second->waitUntilCompleted();
    first->waitUntilCompleted();
    EXPECT_EQ(completions.order, (std::vector<int>{1, 2}));
}

TEST_F(MetalTest, MisuseOfACommandBufferNeitherHangsNorRunsTwice) {
    mtl::Ref<mtl::Buffer> a = sharedBuffer(patternBytes(64)), b = sharedBuffer(std::vector<uint8_t>(64));
    mtl::Ref<mtl::CommandBuffer> cb = busyCommandBuffer(queue.get(), a.get(), b.get());
    cb->waitUntilCompleted(); // not committed: returns at once
    int handled = 0;
    bool waitedInHandler = false;
    cb->addCompletedHandler([&](mtl::CommandBuffer &self) {
        ++handled;
        self.waitUntilCompleted(); // from the completion thread: refused instead of waiting forever
        waitedInHandler = true;
    });
    run(cb.get());
    cb->addCompletedHandler([&](mtl::CommandBuffer &) { ++handled; }); // after commit: refused
    cb->commit();                                                     // twice: refused
    EXPECT_FALSE(cb->blitCommandEncoder());
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(waitedInHandler);
}

TEST_F(MetalTest, CommandBuffersKeepWhatTheyUseAlive) {
    mtl::Ref<mtl::Buffer> target = sharedBuffer(std::vector<uint8_t>(256, 0));
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    {
        mtl::Ref<mtl::Buffer> source = sharedBuffer(std::vector<uint8_t>(256, 42));
        mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
        blit->copyFromBuffer(source.get(), 0, target.get(), 0, 256);
        // The open encoder is ended by commit, with an error logged.
    }
    run(cb.get());
    EXPECT_EQ(mtl::testing::readBuffer(target.get()), std::vector<uint8_t>(256, 42));
}

// Whoever waited for a command buffer and then lets go of it and of the device holds them last:
// the completion thread is done with the command buffer before the wait returns, so the device
// goes on the waiting thread, and that thread's teardown knows it is gone.
TEST_F(MetalTest, AfterTheWaitTheLayerHoldsNothingOfTheCommandBuffer) {
    using ox::test::HeldRelease;
    mtl::DispatchSemaphore releasing(0), letGo(0);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    {
        auto held = std::make_shared<HeldRelease>(releasing, letGo);
        cb->addCompletedHandler([held](mtl::CommandBuffer &) {});
    }
    queue = nullptr;
    device = nullptr; // the command buffer holds the device now
    cb->commit();
    releasing.wait(); // the completion thread is finishing the command buffer
    letGo.signal();
    cb->waitUntilCompleted();
    cb = nullptr;
    EXPECT_EQ(mtl::testing::liveDeviceCount(), 0u) << "the completion thread still held the command buffer";
}

TEST_F(MetalTest, TheLastReleaseMayHappenOnTheCompletionThread) {
    mtl::Ref<mtl::Buffer> a = sharedBuffer(patternBytes(64)), b = sharedBuffer(std::vector<uint8_t>(64));
    mtl::DispatchSemaphore done(0);
    {
        mtl::Ref<mtl::CommandBuffer> cb = busyCommandBuffer(queue.get(), a.get(), b.get());
        cb->addCompletedHandler([&](mtl::CommandBuffer &) { done.signal(); });
        cb->commit();
    }
    a = b = nullptr;
    queue = nullptr;
    device = nullptr; // the pending command buffer now holds the device's last reference
    EXPECT_TRUE(done.wait(std::chrono::seconds(10)));
    // TearDown waits for the completion thread to finish the teardown and checks nothing leaked.
}

// A device whose last reference goes on the completion thread while the process ends is torn
// down completely before the Vulkan driver's own exit-time teardown runs.
TEST(MetalDeviceExit, ADeviceGoingOnTheCompletionThreadIsGoneBeforeTheProcessEnds) {
    // A fresh process: the exit order below assumes its first device is made here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static mtl::DispatchSemaphore *gate = new mtl::DispatchSemaphore(0);
            (void)mtl::testing::liveDeviceCount(); // its counter outlives the check below
            // Registered first, so it runs last, after the driver's exit-time teardown.
            std::atexit([] {
                if (mtl::testing::liveDeviceCount() != 0) _exit(3);
            });
            {
                mtl::Ref<mtl::Device> device = mtl::createSystemDefaultDevice();
                if (!device) _exit(4);
                mtl::Ref<mtl::CommandBuffer> cb = device->newCommandQueue()->commandBuffer();
                cb->addCompletedHandler([](mtl::CommandBuffer &) { gate->wait(); });
                cb->commit();
            } // the pending command buffer holds the device's last reference
            // Registered last, so it runs first: the device goes once the process is ending.
            std::atexit([] { gate->signal(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DispatchSemaphore, CountsAcrossThreads) {
    mtl::DispatchSemaphore semaphore(1);
    semaphore.wait();
    EXPECT_FALSE(semaphore.wait(std::chrono::milliseconds(1)));
    std::thread signaller([&] { semaphore.signal(); });
    semaphore.wait();
    signaller.join();
    semaphore.signal();
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(std::chrono::milliseconds(0)));
    EXPECT_TRUE(semaphore.wait(std::chrono::milliseconds(0)));
    EXPECT_FALSE(semaphore.wait(std::chrono::milliseconds(0)));
}

} // namespace
