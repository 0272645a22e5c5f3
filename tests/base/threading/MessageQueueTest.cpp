#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/threading/MessageQueue.h"

namespace {

using ox::MessageQueue;

template <typename F>
class CallMessage final : public ox::Message {
public:
    explicit CallMessage(F &&f) : _f(std::move(f)) {}
    void execute() override { _f(); }
    const char *getName() const noexcept override { return "Call"; }

private:
    F _f;
};

template <typename F>
CallMessage<F> *post(MessageQueue &q, F &&f) {
    return q.enqueue<CallMessage<F>>(std::forward<F>(f));
}

// A message whose slot is exactly `Size` bytes.
template <size_t Size>
class SizedMessage final : public ox::Message {
public:
    explicit SizedMessage(std::vector<int> *log, int id) : _log(log), _id(id) {}
    void execute() override { _log->push_back(_id); }
    const char *getName() const noexcept override { return "Sized"; }

private:
    std::vector<int> *_log;
    int _id;
    char _pad[Size - sizeof(ox::Message) - sizeof(std::vector<int> *) - sizeof(int)]{};
};

// A threaded queue with its consumer running for the test's lifetime.
struct ThreadedQueue {
    MessageQueue queue;
    ThreadedQueue() {
        queue.setImmediateMode(false);
        queue.runConsumerThread();
    }
    ~ThreadedQueue() {
        queue.terminateConsumerThread();
        queue.setImmediateMode(true);
        MessageQueue::freeChunksInFreeQueue(&queue);
    }
};

TEST(MessageQueue, ImmediateModeSkipsControlMessages) {
    MessageQueue q;
    ASSERT_TRUE(q.isImmediateMode());
    q.terminateConsumerThread(); // no consumer: returns at once
    q.runConsumerThread();       // immediate: starts nothing
    q.finishWriting();
    q.kickAndWait(); // signalled directly, no consumer needed
    q.terminateConsumerThread();
}

TEST(MessageQueue, ConsumerRunsMessagesOnceInOrder) {
    std::vector<int> order;
    std::thread::id consumerId;
    {
        ThreadedQueue t;
        t.queue.runConsumerThread(); // a second call starts nothing more
        for (int i = 0; i < 1000; ++i) {
            post(t.queue, [&order, &consumerId, i] {
                order.push_back(i);
                consumerId = std::this_thread::get_id();
            });
            if (i % 100 == 99) {
                t.queue.finishWriting();
            }
        }
        t.queue.kickAndWait();
        EXPECT_EQ(order.size(), 1000U);
        EXPECT_NE(consumerId, std::this_thread::get_id());
    }
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
    }
}

TEST(MessageQueue, KickAndWaitWithNothingPublishedStillWaitsForTheConsumer) {
    ThreadedQueue t;
    t.queue.kickAndWait();
    bool ran = false;
    post(t.queue, [&ran] { ran = true; });
    t.queue.kickAndWait();
    EXPECT_TRUE(ran);
}

TEST(MessageQueue, ChunkSwitchAtTheLimit) {
    std::vector<int> log;
    MessageQueue q;
    q.setImmediateMode(false);
    // The head message takes offset 0..16; the first slot starts behind it.
    auto *first = q.enqueue<SizedMessage<32>>(&log, 0);
    uint8_t *chunk = reinterpret_cast<uint8_t *>(first) - 16;
    // Fill up to offset 65456 with a data block.
    auto *block = q.allocate<uint8_t>(65456 - 48);
    EXPECT_EQ(block, chunk + 48);
    // 65456 + 32 = 65488 stays below 65497: same chunk.
    auto *fits = q.enqueue<SizedMessage<32>>(&log, 1);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(fits), chunk + 65456);
    // 65488 + 32 would reach 65520: the next slot goes behind the dummy of a new chunk.
    auto *moved = q.enqueue<SizedMessage<32>>(&log, 2);
    uint8_t *movedAt = reinterpret_cast<uint8_t *>(moved);
    EXPECT_TRUE(movedAt < chunk || movedAt >= chunk + MessageQueue::MEMORY_CHUNK_SIZE);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(movedAt) % 64, 16U) << "one dummy message before it";

    // The reader walks through the data block, the switch message and the dummy.
    auto &allocator = MessageQueue::MemoryAllocator::getInstance();
    const size_t parkedBefore = allocator.byUserQueue().size_approx();
    q.finishWriting();
    q.flushMessages();
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(allocator.byUserQueue().size_approx(), parkedBefore + 1) << "old chunk parked for the user";

    // Releasing parked chunks runs on the consumer, here this thread.
    MessageQueue::freeChunksInFreeQueue(&q);
    q.finishWriting();
    q.flushMessages();
    EXPECT_EQ(allocator.byUserQueue().size_approx(), 0U);
}

TEST(MessageQueue, ImmediateModeConsumesChunkSwitchesOnTheSpot) {
    std::vector<int> log;
    MessageQueue q;
    auto &allocator = MessageQueue::MemoryAllocator::getInstance();
    const size_t parkedBefore = allocator.byUserQueue().size_approx();
    q.allocate<uint8_t>(65000);
    q.allocate<uint8_t>(1000); // switches chunks; the switch runs at once
    EXPECT_EQ(allocator.byUserQueue().size_approx(), parkedBefore + 1);
    MessageQueue::freeChunksInFreeQueue(&q);
    EXPECT_EQ(allocator.byUserQueue().size_approx(), 0U);
}

TEST(MessageQueue, FlushMessagesStopsAtEachBatchEnd) {
    std::vector<int> log;
    MessageQueue q;
    q.setImmediateMode(false);
    q.enqueue<SizedMessage<32>>(&log, 1);
    q.enqueue<SizedMessage<32>>(&log, 2);
    q.finishWriting();
    q.enqueue<SizedMessage<32>>(&log, 3);
    q.finishWriting();
    q.flushMessages();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    q.flushMessages();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

// A dropped batch runs none of its messages but destroys each, across chunk switches; the batch
// behind it runs as usual.
TEST(MessageQueue, DropMessagesDestroysABatchUnrunAndTheNextOneRuns) {
    std::vector<int> ran;
    int destroyed = 0;
    MessageQueue q;
    q.setImmediateMode(false);
    constexpr int DROPPED = 5000; // 48-byte slots: several chunks
    for (int i = 0; i < DROPPED; ++i) {
        std::shared_ptr<void> carried(nullptr, [&destroyed](void *) { ++destroyed; });
        post(q, [&ran, i, carried = std::move(carried)] { ran.push_back(i); });
    }
    q.finishWriting();
    post(q, [&ran] { ran.push_back(-1); });
    q.finishWriting();
    q.dropMessages();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(destroyed, DROPPED);
    q.flushMessages();
    EXPECT_EQ(ran, std::vector<int>{-1});
    MessageQueue::freeChunksInFreeQueue(&q);
    q.finishWriting();
    q.flushMessages();
}

TEST(MessageQueue, OversizedSlotsAreRefused) {
    MessageQueue q;
    q.setImmediateMode(false);
    EXPECT_EQ(q.allocate<uint8_t>(65536), nullptr);
    EXPECT_EQ(q.allocate<uint64_t>(UINT32_MAX), nullptr);
    EXPECT_NE(q.allocate<uint8_t>(65472 - 16), nullptr) << "largest slot behind a dummy";
}

TEST(MessageQueueAllocator, PoolKeepsAtMost64Chunks) {
    auto &allocator = MessageQueue::MemoryAllocator::getInstance();
    std::vector<uint8_t *> taken;
    while (allocator.freeChunkCount() > 0) {
        taken.push_back(allocator.request());
    }
    for (int i = 0; i < 70; ++i) {
        allocator.free(static_cast<uint8_t *>(std::aligned_alloc(64, MessageQueue::MEMORY_CHUNK_SIZE)));
    }
    EXPECT_EQ(allocator.freeChunkCount(), MessageQueue::MemoryAllocator::MAX_FREE_CHUNKS);
    for (uint8_t *chunk : taken) {
        allocator.free(chunk);
    }
    EXPECT_EQ(allocator.freeChunkCount(), MessageQueue::MemoryAllocator::MAX_FREE_CHUNKS);
}

// Producer and consumer race over many chunks with data blocks behind messages.
TEST(MessageQueue, ProducerConsumerStress) {
    constexpr int MESSAGES = 200000;
    uint64_t sum = 0;
    uint64_t expected = 0;
    {
        ThreadedQueue t;
        for (int i = 0; i < MESSAGES; ++i) {
            const uint32_t words = static_cast<uint32_t>(i % 7);
            uint32_t *data = t.queue.allocate<uint32_t>(words);
            for (uint32_t w = 0; w < words; ++w) {
                data[w] = static_cast<uint32_t>(i) + w;
                expected += data[w];
            }
            post(t.queue, [&sum, data, words] {
                for (uint32_t w = 0; w < words; ++w) {
                    sum += data[w];
                }
            });
            if (i % 64 == 0) {
                t.queue.kick();
            }
            if (i % 1000 == 999) {
                t.queue.finishWriting();
                MessageQueue::freeChunksInFreeQueue(&t.queue);
            }
        }
        t.queue.kickAndWait();
        EXPECT_EQ(sum, expected);
    }
}

} // namespace
