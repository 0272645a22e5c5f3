// Allocation failures and hostile sizes on the way to the render thread. This binary replaces
// aligned_alloc (where message-queue chunks come from) and the nothrow forms of new (where agents
// and their heap lists come from) with versions that fail on request.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "base/threading/MessageQueue.h"
#include "gfx/agent/AgentFixture.h"
#include "gfx/agent/BufferTextureCopy.h"
#include "support/CaptureStdout.h"
#include "support/EndsInTime.h"

namespace {
std::atomic<bool> gFailAlignedAlloc{false};
thread_local int gFailNothrowNewIn = 0; // the nth nothrow new from now fails; 0: none

bool nothrowNewFails() { return gFailNothrowNewIn > 0 && --gFailNothrowNewIn == 0; }
} // namespace

extern "C" void *aligned_alloc(size_t alignment, size_t size) {
    return gFailAlignedAlloc ? nullptr : memalign(alignment, size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (nothrowNewFails()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (nothrowNewFails()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace ox::gfx::test {
namespace {

using ox::test::captureStdout;

bool hasText(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

// No chunk can be had while this lives: the shared pool is emptied and new ones fail. The queue
// given has its current chunk filled, so its next message needs a new one.
class NoQueueMemory {
public:
    explicit NoQueueMemory(MessageQueue *queue) {
        gFailAlignedAlloc = true;
        captureStdout([&] {
            while (uint8_t *chunk = pool().request()) _held.push_back(chunk);
            while (queue->allocate<uint8_t>(16) != nullptr) {
            }
        });
    }
    ~NoQueueMemory() {
        gFailAlignedAlloc = false;
        for (uint8_t *chunk : _held) pool().free(chunk);
    }

private:
    static MessageQueue::MemoryAllocator &pool() { return MessageQueue::MemoryAllocator::getInstance(); }
    std::vector<uint8_t *> _held;
};

using AllocationFailureTest = AgentFixture;

TEST(MessageQueueFailures, KickAndWaitReportsAWaitItCouldNotPlace) {
    MessageQueue queue;
    queue.setImmediateMode(false);
    queue.runConsumerThread();
    EXPECT_TRUE(queue.kickAndWait());
    {
        NoQueueMemory none(&queue);
        bool waited = true;
        const std::string out = captureStdout([&] { waited = queue.kickAndWait(); });
        EXPECT_FALSE(waited);
        EXPECT_TRUE(hasText(out, "cannot place the wait message")) << out;
    }
    EXPECT_TRUE(queue.kickAndWait());
    queue.terminateConsumerThread();
}

// A present whose message cannot be placed is dropped and does not leave the next present
// waiting for a frame that never ran.
TEST_F(AllocationFailureTest, UnplacedPresentsDoNotWaitForever) {
    device->present(); // takes the semaphore's initial count
    sync();
    std::string out;
    {
        NoQueueMemory none(device->getMessageQueue());
        out = captureStdout([&] {
            ox::test::endsInTime("presents without queue memory", [&] {
                device->present();
                device->present();
            });
        });
    }
    EXPECT_TRUE(hasText(out, "DevicePresent dropped")) << out;
    device->present();
    sync();
    EXPECT_EQ(log().count("Device.present"), 2U);
}

TEST_F(AllocationFailureTest, AgentThatCannotBeAllocatedDeletesItsActor) {
    std::string out = captureStdout([&] {
        gFailNothrowNewIn = 1; // the recording device makes its actors with a plain new
        Buffer *buffer = device->createBuffer();
        gFailNothrowNewIn = 0;
        EXPECT_EQ(buffer, nullptr);
    });
    EXPECT_TRUE(hasText(out, "out of memory for the agent")) << out;
    EXPECT_EQ(log().count("Buffer.delete"), 1U);
}

TEST_F(AllocationFailureTest, ListThatCannotBeAllocatedDropsTheCall) {
    CommandBuffer *cmdBuff = device->createCommandBuffer(CommandBufferInfo{device->getQueue(), CommandBufferType::PRIMARY});
    // 3000 regions take the heap rather than queue memory.
    std::vector<TextureCopy> regions(3000);
    const std::string out = captureStdout([&] {
        gFailNothrowNewIn = 1;
        cmdBuff->copyTexture(nullptr, nullptr, regions.data(), static_cast<uint32_t>(regions.size()));
        gFailNothrowNewIn = 0;
    });
    EXPECT_TRUE(hasText(out, "Out of memory for a list of 3000 entries")) << out;
    flushAndSync(cmdBuff);
    EXPECT_EQ(log().count("CommandBuffer.copyTexture"), 0U);
    cmdBuff->destroy();
    delete cmdBuff;
}

// Extents from script that would overflow the staging size are refused before anything is
// allocated or copied.
TEST_F(AllocationFailureTest, StagingCopyRefusesSizesBeyondThirtyTwoBits) {
    TextureInfo info{TextureType::TEX2D, TextureUsageBit::TRANSFER_DST, Format::RGBA8, 4, 4};
    Texture *texture = device->createTexture(info);
    sync();
    log().clear();
    const uint8_t texels[64] = {};
    const uint8_t *buffers[2] = {texels, texels};
    const Extent hostile[] = {{65536, 65536, 1}, {70000, 1, 1}, {32768, 32768, 2}};
    for (const Extent &extent : hostile) {
        BufferTextureCopy region;
        region.texExtent = extent;
        region.texSubres.layerCount = 1;
        const std::string out = captureStdout([&] { device->copyBuffersToTexture(buffers, texture, &region, 1); });
        EXPECT_TRUE(hasText(out, "is too large; nothing is copied")) << extent.width << " x " << extent.height;
    }
    sync();
    EXPECT_EQ(log().count("Device.copyBuffersToTexture"), 0U);
    delete texture;
}

} // namespace
} // namespace ox::gfx::test
